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
  TransferTypeChoiceTest.cpp
  FtpWalkPeerTest.cpp
  ListingPeerTest.cpp
  ServerCopyTest.cpp
  ServerCopyFaultTest.cpp
  OfflineCacheTest.cpp
  UpdateFilesTest.cpp)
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
add_executable(test_engine_asan ${TARVO_TEST_MAIN} ${ASAN_ENGINE_TESTS} ${ASAN_CLIENT_TESTS} ${ASAN_POOL_SOURCES} ${ASAN_ARCHIVE_SOURCES}
  ${ASAN_ENGINE_SOURCES} ${ASAN_FOUNDATION_SOURCES} ${ASAN_CLIENT_SOURCES} ${PEER_SOURCES})
set(ASAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
# GCC 12 warns of uninitialised members inside libstdc++'s std::regex when
# instrumented; the plain build keeps the warning for our own code.
target_compile_options(test_engine_asan PRIVATE ${ASAN_FLAGS} -g1 -Wno-maybe-uninitialized)
target_link_options(test_engine_asan PRIVATE ${ASAN_FLAGS})
# Compiled as the other test programs (-Og); the program's own sources
# without the precompiled GoogleTest headers.
tarvo_test_compile_own(test_engine_asan)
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
  Threads::Threads GTest::gtest GTest::gmock)
# Any report, a leak at the end included, ends the program with exit code
# 66. asan.supp names the leaks of the libraries we call (none of ours). The
# program runs as four ctest entries, each a quarter of its tests
# (GoogleTest's shards), so that a small machine runs them beside each other
# and beside the other entries while their servers answer.
set(ASAN_OPTIONS_ENV
  "ASAN_OPTIONS=halt_on_error=1:exitcode=66:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/asan.supp:exitcode=66"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=66")
set(ASAN_SHARDS 4)
math(EXPR lastShard "${ASAN_SHARDS} - 1")
foreach(shard RANGE ${lastShard})
  add_test(NAME engine_asan_${shard} COMMAND test_engine_asan)
  # The longest entries: started first (COST) where ctest has no times of
  # an earlier run, so that they do not end the run alone on a small machine.
  set_tests_properties(engine_asan_${shard} PROPERTIES TIMEOUT 1500 COST 1000 ENVIRONMENT
    "${ASAN_OPTIONS_ENV};GTEST_TOTAL_SHARDS=${ASAN_SHARDS};GTEST_SHARD_INDEX=${shard}")
endforeach()

# The hex document closed while a find, a replace-all or a save runs behind
# its window: the document's own sources instrumented, with the test that
# closes it mid-work, over the uninstrumented window layer and Qt.
file(GLOB ASAN_HEX_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/viewers/BaseDataDocument*.cpp ${PROJECT_SOURCE_DIR}/viewers/HF*.cpp
  ${PROJECT_SOURCE_DIR}/viewers/hexview/*.cpp ${PROJECT_SOURCE_DIR}/viewers/hexcore/*.cpp)
list(APPEND ASAN_HEX_SOURCES
  ${PROJECT_SOURCE_DIR}/viewers/FileDataDocument.cpp ${PROJECT_SOURCE_DIR}/viewers/BannerForms.cpp
  ${PROJECT_SOURCE_DIR}/viewers/MyDocumentWindowController.cpp
  ${PROJECT_SOURCE_DIR}/viewers/MyDocumentWindowViewMenus.cpp ${PROJECT_SOURCE_DIR}/services/NFormat.cpp)
add_executable(test_hexdoc_asan ${TARVO_TEST_MAIN} ${ASAN_HEX_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/viewers/hexview/HexCloseWorkTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/viewers/UiTestEnvironment.cpp)
set_target_properties(test_hexdoc_asan PROPERTIES AUTOMOC ON AUTOUIC ON
  AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/resources/layouts)
target_compile_options(test_hexdoc_asan PRIVATE ${ASAN_FLAGS} -g1 -Og)
target_link_options(test_hexdoc_asan PRIVATE ${ASAN_FLAGS})
target_include_directories(test_hexdoc_asan PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/viewers
  ${PROJECT_SOURCE_DIR}/services
  ${CMAKE_BINARY_DIR}/inc/viewers ${PROJECT_SOURCE_DIR}/viewers/hexcore ${TARVO_TEST_INC})
target_link_libraries(test_hexdoc_asan PRIVATE platformui Qt6::Test GTest::gtest GTest::gmock)
add_test(NAME hexdoc_asan COMMAND test_hexdoc_asan)
set_tests_properties(hexdoc_asan PROPERTIES TIMEOUT 300 ENVIRONMENT "${ASAN_OPTIONS_ENV};QT_QPA_PLATFORM=offscreen")
