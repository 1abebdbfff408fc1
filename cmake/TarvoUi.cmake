# The window folders, one static library each, stacked in one order (highest
# first): app > window > document, addressbook > browser > transfers,
# viewers, localtools, compare > services > platformui > clients > engine >
# foundation; compare (the comparison window) also links PallonF. A library links
# only the ones below it and sees only their folders (cmake/Expose.cmake), so
# an include or a call that climbs fails to build. Each library takes every
# source of its folder; forms (resources/layouts/*.ui) are compiled by
# AUTOUIC for the library whose source includes their ui_*.h.
function(tarvo_ui_library target folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  list(FILTER sources EXCLUDE REGEX "/app/main\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/app/relaunch/")
  list(FILTER sources EXCLUDE REGEX "/app/authorize/")
  list(FILTER sources EXCLUDE REGEX "/app/script/")
  # The byte core is a library of its own (viewers/hexcore/CMakeLists.txt).
  list(FILTER sources EXCLUDE REGEX "/viewers/hexcore/")
  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON
    AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/resources/layouts)
  tarvo_expose(${target} ${folder})
  # The forms' generated headers, so that tests can reach a window's widgets.
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/include)
  target_link_libraries(${target} PUBLIC ${ARGN})
  target_compile_definitions(${target} PRIVATE TARVO_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
  # Qt's widget headers are read once, not once per source: the first
  # library compiles them, the others reuse that header (their flags are the
  # same). A source that includes GLib's headers reads Qt after them (Qt's
  # "signals" keyword would rename a GLib field), so it is compiled alone.
  get_property(pchOwner GLOBAL PROPERTY TARVO_UI_PCH)
  if(pchOwner)
    target_precompile_headers(${target} REUSE_FROM ${pchOwner})
  else()
    target_precompile_headers(${target} PRIVATE <QtWidgets/QtWidgets>)
    set_property(GLOBAL PROPERTY TARVO_UI_PCH ${target})
  endif()
  foreach(source ${sources})
    file(STRINGS ${source} glib REGEX "#include <(gio|glib|avahi|canberra)" LIMIT_COUNT 1)
    if(glib)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
        SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

tarvo_ui_library(platformui platform/ui foundation Qt6::Widgets Qt6::Pdf Qt6::Multimedia Threads::Threads
  PkgConfig::CANBERRA)
tarvo_ui_library(services services platformui clients engine Qt6::DBus)
# The program's name, desktop id and version (NAppHelp::BoundleInfoFor); the
# build level is major * 10000 + minor * 100 + patch.
set(tarvo_minor ${PROJECT_VERSION_MINOR})
set(tarvo_patch ${PROJECT_VERSION_PATCH})
foreach(part tarvo_minor tarvo_patch)
  if("${${part}}" STREQUAL "")
    set(${part} 0)
  endif()
endforeach()
math(EXPR TARVO_BUILD_LEVEL "${PROJECT_VERSION_MAJOR} * 10000 + ${tarvo_minor} * 100 + ${tarvo_patch}")
configure_file(${PROJECT_SOURCE_DIR}/services/BundleInfoTable.h.in
  ${CMAKE_BINARY_DIR}/generated/BundleInfoTable.h @ONLY)
target_include_directories(services PRIVATE ${CMAKE_BINARY_DIR}/generated)
tarvo_ui_library(transfers transfers services)
tarvo_ui_library(viewers viewers services hexcore PkgConfig::TCL)
tarvo_ui_library(localtools localtools services Qt6::DBus PkgConfig::ARCHIVE PkgConfig::ZLIB)
tarvo_ui_library(compare compare services PallonF)
tarvo_ui_library(browser browser transfers localtools)
tarvo_ui_library(document document browser viewers compare)
tarvo_ui_library(addressbook addressbook browser PkgConfig::AVAHI)
tarvo_ui_library(window window document addressbook)
tarvo_ui_library(app app window PallonF Qt6::DBus)

if(EXISTS ${PROJECT_SOURCE_DIR}/app/main.cpp)
  add_executable(tarvo-ftp ${PROJECT_SOURCE_DIR}/app/main.cpp)
  target_link_libraries(tarvo-ftp PRIVATE app)
  include(GNUInstallDirs)
  # libPallonF.so is found beside the program: in the build tree by CMake's
  # own path, installed through ../lib; as RPATH, not RUNPATH.
  set_target_properties(tarvo-ftp PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  target_link_options(tarvo-ftp PRIVATE -Wl,--disable-new-dtags)
endif()
# The owner and group changer that pkexec runs with administrator rights
# (NAppRights::PerformSuperCommand); the tests run it directly.
add_executable(tarvo-authorize ${PROJECT_SOURCE_DIR}/app/authorize/Authorize.cpp
  ${PROJECT_SOURCE_DIR}/localtools/LocalTree.cpp ${PROJECT_SOURCE_DIR}/localtools/ImmutableFlag.cpp)
target_include_directories(tarvo-authorize PRIVATE ${PROJECT_SOURCE_DIR}/localtools)
set_target_properties(tarvo-authorize PROPERTIES OUTPUT_NAME Authorize)
# The helper that restarts the program after an update, and the installation
# the freedesktop way: program, helpers, string tables, desktop entry, icon,
# the polkit action of the session owner's own password.
if(TARGET tarvo-ftp)
  include(GNUInstallDirs)
  add_executable(tarvo-relaunch ${PROJECT_SOURCE_DIR}/app/relaunch/relaunch.cpp)
  add_executable(tarvo-ftp-script ${PROJECT_SOURCE_DIR}/app/script/ScriptClient.cpp)
  set_target_properties(tarvo-ftp-script PROPERTIES AUTOMOC ON)
  target_link_libraries(tarvo-ftp-script PRIVATE foundation Qt6::DBus)
  add_dependencies(tarvo-ftp tarvo-relaunch tarvo-authorize tarvo-ftp-script)
  install(TARGETS tarvo-ftp tarvo-relaunch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The command-line client of scripts and droplets, and what it speaks.
  install(TARGETS tarvo-ftp-script RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${PROJECT_SOURCE_DIR}/resources/Tarvo FTP Alias.desktop"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvo-ftp/resources)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/dbus/org.tarvo.ftp.Script.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/interfaces)
  install(TARGETS tarvo-authorize RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tarvo-ftp)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/polkit/com.tolvek.dts.authforuser.policy
    DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvo-ftp)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/Copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvo-ftp/resources)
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
