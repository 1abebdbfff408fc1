# The window folders, one static library each, stacked in one order (highest
# first): app > window > document, addressbook > browser > transfers, viewers
# > services > platformui > clients > engine > foundation. A library links
# only the ones below it and sees only their folders (cmake/Expose.cmake), so
# an include or a call that climbs fails to build. Each library takes every
# source of its folder; forms (resources/layouts/*.ui) are compiled by
# AUTOUIC for the library whose source includes their ui_*.h.
function(tarvo_ui_library target folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  list(FILTER sources EXCLUDE REGEX "/app/main\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/app/relaunch/")
  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON
    AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/resources/layouts)
  tarvo_expose(${target} ${folder})
  # The forms' generated headers, so that tests can reach a window's widgets.
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/include)
  target_link_libraries(${target} PUBLIC ${ARGN})
  target_compile_definitions(${target} PRIVATE TARVO_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
endfunction()

tarvo_ui_library(platformui platform/ui foundation Qt6::Widgets Threads::Threads)
tarvo_ui_library(services services platformui clients engine Qt6::DBus)
tarvo_ui_library(transfers transfers services)
tarvo_ui_library(viewers viewers services)
tarvo_ui_library(browser browser transfers)
tarvo_ui_library(document document browser viewers)
tarvo_ui_library(addressbook addressbook browser)
tarvo_ui_library(window window document addressbook)
tarvo_ui_library(app app window Qt6::DBus)

if(EXISTS ${PROJECT_SOURCE_DIR}/app/main.cpp)
  add_executable(tarvo-ftp ${PROJECT_SOURCE_DIR}/app/main.cpp)
  target_link_libraries(tarvo-ftp PRIVATE app)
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
  file(GLOB lock_images ${PROJECT_SOURCE_DIR}/resources/icons/lock_btn*.png)
  install(FILES ${lock_images} DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvo-ftp/resources/icons)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/tarvo-ftp.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tarvo-ftp.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tarvo-ftp.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
endif()
