# The threaded engine tests once more under ThreadSanitizer: the fake-server,
# port, thread, server-copy and transport tests, with the engine, foundation
# and test peers built again instrumented into one program. A report fails
# the run. Off by default; scripts/test.sh switches it on (-DTARVO_TSAN=ON).
set(TSAN_TEST_FILES
  FtpClientFixture.cpp
  FtpCommandsFakeTest.cpp
  FtpDownloadFakeTest.cpp
  FtpLoginFakeTest.cpp
  FtpToolsFakeTest.cpp
  FtpConnectFaultTest.cpp
  ListingFakeTest.cpp
  SharedEntryTextTest.cpp
  ConnectionReplyTest.cpp
  PortCommTest.cpp
  ThreadTest.cpp
  ServerCopyTest.cpp
  ServerCopyFaultTest.cpp
  NetTransportTest.cpp)
list(TRANSFORM TSAN_TEST_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/engine/)

# The peers that use the cloud clients (the cloud services' stubs) are left
# out: this program builds no clients.
set(TSAN_PEER_SOURCES)
foreach(peer ${PEER_SOURCES})
  get_filename_component(peerHeader ${peer} NAME_WLE)
  get_filename_component(peerDir ${peer} DIRECTORY)
  set(peerFiles ${peer})
  if(EXISTS ${peerDir}/${peerHeader}.h)
    list(APPEND peerFiles ${peerDir}/${peerHeader}.h)
  endif()
  set(usesClients FALSE)
  foreach(file ${peerFiles})
    file(STRINGS ${file} clientIncludes REGEX "#include \"(cloud|sftp|webdav|s3)/")
    if(clientIncludes)
      set(usesClients TRUE)
    endif()
  endforeach()
  if(NOT usesClients)
    list(APPEND TSAN_PEER_SOURCES ${peer})
  endif()
endforeach()
get_target_property(TSAN_ENGINE_SOURCES engine SOURCES)
get_target_property(TSAN_FOUNDATION_SOURCES foundation SOURCES)
add_executable(test_engine_tsan ${TARVO_TEST_MAIN} ${TSAN_TEST_FILES} ${TSAN_ENGINE_SOURCES} ${TSAN_FOUNDATION_SOURCES} ${TSAN_PEER_SOURCES})
target_compile_options(test_engine_tsan PRIVATE -fsanitize=thread -g1)
target_link_options(test_engine_tsan PRIVATE -fsanitize=thread)
# Compiled as the other test programs (-Og); the program's own sources
# without the precompiled GoogleTest headers.
tarvo_test_compile_own(test_engine_tsan)
set_source_files_properties(${TSAN_ENGINE_SOURCES} ${TSAN_FOUNDATION_SOURCES} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
target_include_directories(test_engine_tsan PRIVATE
  ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/platform/foundation
  ${CMAKE_CURRENT_SOURCE_DIR}/peers)
target_compile_definitions(test_engine_tsan PRIVATE
  TARVO_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources"
  TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TARVO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
# The foundation's own packages (its imported targets are its folder's).
pkg_check_modules(TSAN_GIO REQUIRED IMPORTED_TARGET gio-2.0)
target_link_libraries(test_engine_tsan PRIVATE OpenSSL::SSL OpenSSL::Crypto SQLite::SQLite3 PkgConfig::CURL
  PkgConfig::PLIST PkgConfig::SECRET PkgConfig::TSAN_GIO Threads::Threads GTest::gtest GTest::gmock)
# One ctest entry for the whole program: TSan's start-up cost is paid once.
add_test(NAME engine_tsan COMMAND test_engine_tsan)
set_tests_properties(engine_tsan PROPERTIES TIMEOUT 1500 COST 300
  ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1")
