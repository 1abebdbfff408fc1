# The engine, the protocol clients and the client pool's deletion once more
# under AddressSanitizer and UndefinedBehaviorSanitizer: the engine,
# foundation, clients and test peers built again instrumented (-Og, line tables only) into one
# program with the fake-server, loopback-server and stub tests. Any report
# ends the run and fails the ctest entry engine_asan. Off by default;
# scripts/test.sh switches it on (-DTARVO_ASAN=ON).
option(TARVO_ASAN "Also build and run the engine and client tests under AddressSanitizer and UBSan" OFF)
if(NOT TARVO_ASAN)
  return()
endif()

set(ASAN_ENGINE_TESTS
  FtpClientFixture.cpp
  CFileInfoListTest.cpp
  CStringTest.cpp
  FileSystemTextConversionTest.cpp
  ListingParserTest.cpp
  ReplyTest.cpp
  ConnectionReplyTest.cpp
  PortCommTest.cpp
  ThreadTest.cpp
  NetTransportTest.cpp
  NetTlsTest.cpp
  FtpCommandsFakeTest.cpp
  FtpDownloadFakeTest.cpp
  FtpLoginFakeTest.cpp
  FtpToolsFakeTest.cpp
  FtpConnectFaultTest.cpp
  ListingFakeTest.cpp
  FtpLoginPeerTest.cpp
  FtpCommandsPeerTest.cpp
  FtpDownloadPeerTest.cpp
  FtpUploadPeerTest.cpp
  FtpWalkPeerTest.cpp
  ListingPeerTest.cpp
  ServerCopyTest.cpp
  ServerCopyFaultTest.cpp
  OfflineCacheTest.cpp)
list(TRANSFORM ASAN_ENGINE_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/engine/)
set(ASAN_CLIENT_TESTS
  SftpClientFixture.cpp
  SftpSessionPeerTest.cpp
  SftpCommandsPeerTest.cpp
  SftpTransferPeerTest.cpp
  WebdavFixture.cpp
  WebdavParserTest.cpp
  WebdavSessionTest.cpp
  WebdavStubTest.cpp
  WebdavPeerTest.cpp
  CloudFixture.cpp
  S3ServiceTest.cpp
  S3ClientPeerTest.cpp
  DropboxClientTest.cpp)
list(TRANSFORM ASAN_CLIENT_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/clients/)
# The pool's deletion of its clients, without the windows of the queue.
set(ASAN_POOL_SOURCES
  ${PROJECT_SOURCE_DIR}/transfers/NClientDeletion.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/transfers/ClientDeletionTest.cpp)

# The plain cores of the archive handler: an extraction's bounds and the
# gzip check (the handler itself needs Qt).
set(ASAN_ARCHIVE_SOURCES
  ${PROJECT_SOURCE_DIR}/localtools/ExtractBudget.cpp
  ${PROJECT_SOURCE_DIR}/localtools/GzipCheck.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/localtools/ExtractBudgetTest.cpp)

get_target_property(ASAN_ENGINE_SOURCES engine SOURCES)
get_target_property(ASAN_FOUNDATION_SOURCES foundation SOURCES)
get_target_property(ASAN_CLIENT_SOURCES clients SOURCES)
add_executable(test_engine_asan ${ASAN_ENGINE_TESTS} ${ASAN_CLIENT_TESTS} ${ASAN_POOL_SOURCES} ${ASAN_ARCHIVE_SOURCES}
  ${ASAN_ENGINE_SOURCES} ${ASAN_FOUNDATION_SOURCES} ${ASAN_CLIENT_SOURCES} ${PEER_SOURCES})
set(ASAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
# GCC 12 warns of uninitialised members inside libstdc++'s std::regex when
# instrumented; the plain build keeps the warning for our own code.
target_compile_options(test_engine_asan PRIVATE ${ASAN_FLAGS} -g1 -Wno-maybe-uninitialized)
target_link_options(test_engine_asan PRIVATE ${ASAN_FLAGS})
# Compiled as the other test programs (-Og); the program's own sources
# without the precompiled GoogleTest headers.
tarvo_test_compile(test_engine_asan)
set_source_files_properties(${ASAN_ENGINE_SOURCES} ${ASAN_FOUNDATION_SOURCES} ${ASAN_CLIENT_SOURCES}
  ${PROJECT_SOURCE_DIR}/transfers/NClientDeletion.cpp ${PROJECT_SOURCE_DIR}/localtools/ExtractBudget.cpp
  ${PROJECT_SOURCE_DIR}/localtools/GzipCheck.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
target_include_directories(test_engine_asan PRIVATE
  ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/clients ${PROJECT_SOURCE_DIR}/platform
  ${PROJECT_SOURCE_DIR}/platform/foundation ${PROJECT_SOURCE_DIR}/transfers ${CMAKE_CURRENT_SOURCE_DIR}/peers)
target_compile_definitions(test_engine_asan PRIVATE
  TARVO_VERSION="4.0"
  TARVO_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources"
  TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TARVO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
# The foundation's own packages (its imported targets are its folder's).
pkg_check_modules(ASAN_GIO REQUIRED IMPORTED_TARGET gio-2.0)
target_link_libraries(test_engine_asan PRIVATE OpenSSL::SSL OpenSSL::Crypto SQLite::SQLite3 PkgConfig::CURL
  PkgConfig::SSH2 PkgConfig::XML2 PkgConfig::PLIST PkgConfig::SECRET PkgConfig::ASAN_GIO PkgConfig::ZLIB nlohmann_json::nlohmann_json
  Threads::Threads GTest::gtest GTest::gmock GTest::gtest_main)
# One ctest entry for the whole program; any report, a leak at the end
# included, ends it with exit code 66. asan.supp names the leaks of the
# libraries we call (none of ours).
add_test(NAME engine_asan COMMAND test_engine_asan)
# The longest entry: started first (COST) where ctest has no times of an
# earlier run, so that it does not end the run alone on a small machine.
set_tests_properties(engine_asan PROPERTIES TIMEOUT 1500 COST 1000 ENVIRONMENT
  "ASAN_OPTIONS=halt_on_error=1:exitcode=66:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/asan.supp:exitcode=66;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=66")
