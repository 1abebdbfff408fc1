# The program: every user-interface folder builds into one library, tarvoui,
# so that the folders may call one another; app/main.cpp alone makes the
# program tarvo-ftp. Forms (resources/layouts/*.ui) are compiled by AUTOUIC.
set(TARVO_UI_FOLDERS app services platform/ui document browser window transfers addressbook localtools viewers)
set(UI_SOURCES "")
foreach(folder ${TARVO_UI_FOLDERS})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  list(APPEND UI_SOURCES ${found})
endforeach()
list(FILTER UI_SOURCES EXCLUDE REGEX "/app/main\\.cpp$")
list(FILTER UI_SOURCES EXCLUDE REGEX "/app/relaunch/")
file(GLOB UI_FORMS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/layouts/*.ui)
file(GLOB UI_QRC CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.qrc)

add_library(tarvoui STATIC ${UI_SOURCES} ${UI_FORMS} ${UI_QRC})
set_target_properties(tarvoui PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON
  AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/resources/layouts)
target_include_directories(tarvoui PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/app
  ${PROJECT_SOURCE_DIR}/services ${PROJECT_SOURCE_DIR}/platform/ui ${PROJECT_SOURCE_DIR}/document)
# The forms' generated headers, so that tests can reach a window's widgets.
target_include_directories(tarvoui PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/tarvoui_autogen/include)
target_link_libraries(tarvoui PUBLIC clients engine foundation Qt6::Widgets Qt6::DBus Threads::Threads)
target_compile_definitions(tarvoui PRIVATE TARVO_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")

if(EXISTS ${PROJECT_SOURCE_DIR}/app/main.cpp)
  add_executable(tarvo-ftp ${PROJECT_SOURCE_DIR}/app/main.cpp)
  target_link_libraries(tarvo-ftp PRIVATE tarvoui)
endif()

# The helper that restarts the program after an update, and the installation
# the freedesktop way: program, helper, string tables, desktop entry, icon.
if(TARGET tarvo-ftp)
  include(GNUInstallDirs)
  add_executable(tarvo-relaunch ${PROJECT_SOURCE_DIR}/app/relaunch/relaunch.cpp)
  add_dependencies(tarvo-ftp tarvo-relaunch)
  install(TARGETS tarvo-ftp tarvo-relaunch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/strings
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvo-ftp/resources)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/tarvo-ftp.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tarvo-ftp.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tarvo-ftp.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
endif()
