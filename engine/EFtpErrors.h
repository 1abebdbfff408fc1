#pragma once
// The engine's error codes. A client keeps its last error as one of these;
// the same numbers are the question codes of port message 1 and the index of
// the remembered answers of a connection.
#include <cstdint>

#include "CString.h"

enum EFtpErrors : int32_t {
    FtpNoErr = 0,
    FtpMemErr = 1,
    FtpSockErr = 2,
    FtpSendErr = 3,
    FtpRecvErr = 4,
    FtpConnErr = 5,
    FtpConn0Err = 6,
    FtpLogin4Err = 7,
    FtpLogin5Err = 8,
    FtpSendDataErr = 9,
    FtpRecvDataErr = 10,
    FtpLogErr = 11,
    FtpListErr = 12,
    FtpInitErr = 13,
    FtpClosedErr = 14,
    FtpDiscErr = 15,
    FtpReplyErr = 16,
    FtpTimeoutErr = 17,
    FtpHostNameErr = 18,
    FtpUserNameErr = 19,
    FtpUserPassErr = 20,
    FtpUserAcctErr = 21,
    FtpUserPassSshErr = 22,
    FtpSrvErr = 23,
    FtpPxSrvErr = 24,
    FtpAuthErr = 25,
    FtpUnknownErr = 26,
    FtpUserErr = 27,
    FtpListLineErr = 28,
    FtpFileCreateErr = 29,
    FtpFileWriteErr = 30,
    FtpDiskFullErr = 31,
    FtpResumeDiffErr = 32,
    FtpFileReadErr = 33,
    FtpDirCreateErr = 34,
    FtpCdListErr = 35,
    FtpCdMakeErr = 36,
    FtpDirExistErr = 37,
    FtpFileExistErr = 38,
    FtpDirOverErr = 39,
    FtpDirOpenErr = 40,
    FtpFileFound = 41,
    FtpSetSize = 42,
    FtpSetSize2 = 43,
    FtpCmdTooLong = 44,
    FtpBBEReady = 45,
    MsgFileOverDir = 46,
    MsgDirOverFile = 47,
    MsgDirSubDir = 48,
    FtpRESTNotSupp = 49,
    FtpCantSegment = 50,
    FtpSetInfo = 51,
    FtpDelErr = 52,
    FtpFileIncompl = 53,
    FtpAbortErr = 54,
    FtpAbortErr2 = 55,
    FtpGetCLT = 56,
    FtpSftpIntro = 57,
    FtpSavePxM = 58,
    FtpRmvFiles = 59,
    FtpZipPass = 60,
    FtpAborArr = 61,
    FtpServerText = 62,
    FtpGoogleSignIn = 63,
    FtpDropboxSignIn = 64,
    FtpSetUserName = 65,
    FtpNoAnswer = 66,
    FtpUploadConflict = 67,
    FtpFileRemoved = 68,
};

// Number of defined codes (0 to 68): the size of a per-code answer table.
constexpr int32_t kFtpErrorCount = 69;
// Codes 0 to 61 have a text key; higher codes show the text of "FtpUnknownErr".
constexpr int32_t kFtpErrorKeyCount = 62;

// The text keys of codes 0 to 61, indexed by code.
extern const char* const kFtpErrorKeys[kFtpErrorKeyCount];

// The key of a code's text: its own key for 0 to 61, "FtpUnknownErr" for
// every other number.
const char* GetFtpErrorKey(int32_t code);

// The text shown for a code:
// - FtpReplyErr (16): replyText, the server's own reply already converted
//   from the server's encoding (an empty reply gives an empty text);
// - every other code: the localised text of its key (codes outside 0-61 use
//   "FtpUnknownErr"); a text holding "%" takes the host name in place of its
//   "%s", or else of its first "%@"; a missing or empty host shows as "?".
CString GetFtpErrorText(int32_t code, const CString& replyText, const char* hostName);
