# The program: every user-interface folder builds into one library, tarvoui,
# so that the folders may call one another; app/main.cpp alone makes the
# program tarvo-ftp. Forms (resources/layouts/*.ui) are compiled by AUTOUIC.
set(TARVO_UI_FOLDERS app platform/ui document browser window transfers addressbook localtools viewers)
set(UI_SOURCES "")
foreach(folder ${TARVO_UI_FOLDERS})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  list(APPEND UI_SOURCES ${found})
endforeach()
list(FILTER UI_SOURCES EXCLUDE REGEX "/app/main\\.cpp$")
file(GLOB UI_FORMS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/layouts/*.ui)
file(GLOB UI_QRC CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.qrc)

add_library(tarvoui STATIC ${UI_SOURCES} ${UI_FORMS} ${UI_QRC})
set_target_properties(tarvoui PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON
  AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/resources/layouts)
target_include_directories(tarvoui PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/app)
target_link_libraries(tarvoui PUBLIC clients engine foundation Qt6::Widgets Qt6::DBus Threads::Threads)
target_compile_definitions(tarvoui PRIVATE TARVO_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")

if(EXISTS ${PROJECT_SOURCE_DIR}/app/main.cpp)
  add_executable(tarvo-ftp ${PROJECT_SOURCE_DIR}/app/main.cpp)
  target_link_libraries(tarvo-ftp PRIVATE tarvoui)
endif()
