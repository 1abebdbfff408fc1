# Unity builds: a target's sources are compiled TARVO_UNITY_BATCH at a time,
# each batch one compiler run that reads the shared headers once.
# TARVO_UNITY=OFF compiles file by file, a quicker rebuild after editing one
# source.
option(TARVO_UNITY "Compile each target's sources in batches (unity build)" ON)
set(TARVO_UNITY_BATCH 8 CACHE STRING "Sources per batch of a unity build")
if(TARVO_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TARVO_UNITY_BATCH})
endif()

# Sources compiled alone: each defines, in its anonymous namespace or as a
# static, a helper (named after the #) that another source of one of its
# programs, or a header it reads, defines as well; in one batch the two would
# clash. A source with compile definitions of its own, or one that reads GLib
# before Qt (cmake/TarvoUi.cmake), is compiled alone anyway.
set(TARVO_UNITY_ALONE
  addressbook/NBonjour.cpp # AvahiType
  addressbook/NFavorites.cpp # Q Text
  addressbook/NImportAB.cpp # L
  addressbook/NNewAddrBook.cpp # kSchema
  app/NCrashLog.cpp # Localized gCurrent
  app/NMain.cpp # IsFolder Localized kSecondsFrom1970To2001
  app/NMainUrls.cpp # kAnonymous
  app/NUpgrade.cpp # Loc gCurrent
  bench/compare/BenchMerge.cpp # FillRandom Median kTime
  clients/cloud/CBaseClient.cpp # TextOf
  clients/cloud/CLoopbackListener.cpp # HexValue Now Unescape
  clients/cloud/COAuthSignIn.cpp # Now
  clients/cloud/CRestQueue.cpp # Lower Now Trim
  clients/dropbox/CDropboxClient.cpp # LastComponent Lower TextOf kMarkerThreshold
  clients/google/CGDrive.cpp # Text WallSeconds
  clients/google/CGDriveTransfers.cpp # Text kMarkerThreshold
  clients/google/GoogleBatch.cpp # Lower Trim
  clients/google/GoogleJson.cpp # Parse ReadFile Text
  clients/google/NYouTube.cpp # Trimmed
  clients/s3/CAmazonS3.cpp # IsAscii ParentOf TextOf Trimmed
  clients/s3/CAmazonS3Buckets.cpp # TextOf
  clients/s3/CAmazonS3Transfers.cpp # TextOf kMarkerThreshold
  clients/sftp/SCFtpClientCommands.cpp # JoinForHistory LengthOf TextOf
  clients/sftp/SCFtpClientTransfer.cpp # LengthOf TextOf kMarkerThreshold
  clients/webdav/WebDavText.cpp # HexValue Lower
  document/NDocumentGoTo.cpp # IsFolder
  document/NDocumentNavigation.cpp # LastComponent
  document/NDocumentOffline.cpp # TextOf WithoutTrailingSeparator
  document/NDocumentSync.cpp # IsFolder LastComponent
  document/NDocumentZip.cpp # L
  document/NUnsentCopies.cpp # L TextOf kCopyFolderPrefix
  engine/CMacFSFinder.cpp # Folded IsDotOrDotDot
  engine/CReply.cpp # Text
  engine/CString.cpp # Text WithoutTrailingSlashes
  engine/CUpdateFetch.cpp # Hex Progress WriteAll
  engine/DBOfflineBrowser.cpp # HexValue NowSeconds SleepMs Unescape
  engine/GDriveExtension.cpp # Contains LastComponent Make Split Text TextOf
  engine/ListingDateReader.cpp # AllDigits IsDigit
  engine/ListingParser.cpp # IsAscii IsDigit NextToken
  engine/ListingParserOtherForms.cpp # AllDigits IsDigit
  engine/ftp/ROzoClientConnect.cpp # TextOf Trimmed
  engine/ftp/ROzoClientDownload.cpp # DisplayNameOf WriteAll kMarkerThreshold
  engine/ftp/ROzoClientListing.cpp # Contains Seconds TextOf
  engine/ftp/ROzoClientUpload.cpp # DisplayNameOf kRemoteNameSize
  engine/ftp/ROzoConnection.cpp # IgnoreBrokenPipeOnce Seconds
  engine/ftp/ROzoConnectionData.cpp # NextToken Seconds
  engine/ServerURL.cpp # HexValue
  localtools/CEncryptJob.cpp # Exists IsFolder Join NameOf SFd
  localtools/LocalTree.cpp # Fail Join SFd
  localtools/NEncrypt.cpp # Exists Format Localized
  localtools/NGetInfo.cpp # kPollMs
  localtools/NGetInfoRemote.cpp # LastComponent
  localtools/NLocalCopier.cpp # Exists Format PathJoin
  localtools/NZIPUnpack.cpp # Localized PathJoin StripSlash
  pallon/NItem.cpp # DateOf Fd Join
  pallon/PallonModule.cpp # LastComponent
  pallon/PallonModuleActions.cpp # IsFolder
  platform/foundation/Clock.cpp # gInstalled
  platform/foundation/DesktopApps.cpp # Describe Taken
  platform/foundation/KeyedArchive.cpp # Find Node NodeFree
  platform/foundation/MainDispatcher.cpp # gInstalled
  services/NPrefs.cpp # Localized
  services/NQuestionDesk.cpp # Localized
  tests/addressbook/PABPublishingTest.cpp # Names
  tests/app/MenuBarTest.cpp # FakeTransferManager Text
  tests/app/NMainTest.cpp # FakeTransferManager k2001
  tests/app/PreferencesTest.cpp # Text
  tests/browser/MergeRowTest.cpp # Entry Fill
  tests/browser/MergeSignalsTest.cpp # Fill Item
  tests/clients/CloudNamesTest.cpp # CaseName PrintTo kAnn kFile kFolder kInner
  tests/clients/GDrivePeerTest.cpp # Upload kAnn
  tests/clients/S3ClientPeerTest.cpp # Collect RandomBytes Text moto why
  tests/clients/S3CommandPeerTest.cpp # PrintTo moto why
  tests/clients/SftpHostilePeerTest.cpp # NowSeconds kTypeBinary
  tests/clients/SftpNamesPeerTest.cpp # kFile kFolder kInner kTypeBinary
  tests/clients/WebdavParserTest.cpp # Date Parse kFolder
  tests/document/DeleteRenameTest.cpp # Read
  tests/document/EnablingRulesTest.cpp # Local Remote kFile kFolder kUp
  tests/document/QueueHandOffTest.cpp # RowNamed
  tests/document/TransfersTest.cpp # Names RecordingQueue
  tests/document/ZipPaneTest.cpp # Members RowNamed RowNames fs kFolder
  tests/document/ZipServerTest.cpp # Members RowNamed RowNames fs kFolder
  tests/engine/BridgesTest.cpp # Utf8
  tests/engine/CStringTest.cpp # P T
  tests/engine/ConnectionPeerTest.cpp # CaseName PeerCase
  tests/engine/ConnectionReplyTest.cpp # After
  tests/engine/FileSystemFinderTest.cpp # Collect Text
  tests/engine/FileSystemTextConversionTest.cpp # Text
  tests/engine/FtpCommandsFakeTest.cpp # After
  tests/engine/FtpConnectFaultTest.cpp # After
  tests/engine/FtpFinishTransferTest.cpp # After PrintTo
  tests/engine/FtpLoginFakeTest.cpp # After
  tests/engine/FtpLoginPeerTest.cpp # CaseName PeerCase
  tests/engine/FtpNamesPeerTest.cpp # CaseName PrintTo
  tests/engine/FtpUploadPeerTest.cpp # kTypeBinary
  tests/engine/ListingOtherFormsTest.cpp # Date LocalSeconds
  tests/engine/MaskTest.cpp # S
  tests/engine/NetTlsTest.cpp # Collect
  tests/engine/NetTransportTest.cpp # Clock
  tests/engine/PortCommTest.cpp # Progress RecordingTarget Text
  tests/engine/ScramblerTest.cpp # S
  tests/engine/SharedEntryTextTest.cpp # Entries
  tests/localtools/AuthorizeLockTest.cpp # Helper
  tests/localtools/GetInfoRemoteTest.cpp # EnsureApplication
  tests/localtools/GetInfoTest.cpp # EnsureApplication
  tests/localtools/NEncryptTest.cpp # EnsureApplication
  tests/pallon/controls/MessageFieldTest.cpp # PrintTo
  tests/pallon/controls/ProgressBarTest.cpp # Near
  tests/peers/FtpPeer.cpp # KindName Password User
  tests/peers/WebDavPeer.cpp # Hex KindName
  tests/services/QuestionDeskTest.cpp # RouteCase
  tests/transfers/ClientPoolTest.cpp # Record
  tests/transfers/GroupingTest.cpp # Server
  tests/transfers/ObservedPeerTest.cpp # Server
  tests/transfers/ObservedWatchersTest.cpp # Heard
  tests/viewers/hexcore/ByteRangeAttributeTest.cpp # Bytes
  tests/viewers/hexview/HexCloseQuestionTest.cpp # Contents
  tests/viewers/hexview/HexCloseWorkTest.cpp # Contents
  tests/viewers/inspector/DataInspectorTest.cpp # Bytes Row
  tests/window/BrowseFolderTest.cpp # Names
  tests/window/CtxMenuTest.cpp # FileManagerStandIn Text
  tests/window/WindowCommandsTest.cpp # FileManagerStandIn Peer Text
  transfers/NMTM.cpp # EntryAt
  transfers/NObsFolder.cpp # IsDirectory
  viewers/BaseDataDocumentWindow.cpp # Defaults Localized
  viewers/hexcore/CByteArrayFile.cpp # Fail kChunk
  viewers/hexview/NStatusBarRepresenter.cpp # Bytes
  viewers/hexview/TextDividerRepresenter.cpp # DarkAppearance
  window/NPaneButtonMenus.cpp # Title
  window/NWindowDroplets.cpp # JoinRemote Localized
  window/NWindowTransferCommands.cpp # Chosen JoinRemote Localized
  window/WndController.cpp # Key
  window/WndControllerBB.cpp # L
)

# Marks those sources in every folder that compiles them: the sanitizers'
# programs compile the engine's sources again from tests/. The fuzz targets'
# project (tests/fuzz) reads this file too.
set(TARVO_UNITY_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
function(tarvo_unity_alone)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    list(APPEND pending ${subdirs})
  endwhile()
  list(TRANSFORM TARVO_UNITY_ALONE PREPEND ${TARVO_UNITY_ROOT}/ OUTPUT_VARIABLE files)
  set_source_files_properties(${files} DIRECTORY ${dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
