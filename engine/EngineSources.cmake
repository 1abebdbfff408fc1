# The engine's sources, one list for every build that compiles the engine:
# the engine library itself and the fuzz targets' instrumented copy.
file(GLOB TARVO_ENGINE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/ftp/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net/*.cpp)
