/*
 * Turns an engine error code into a text key, and the key into the text to show. GetFtpErrorText
 * hands back the server's reply for FtpReplyErr; for every other code it loads the localised text
 * of the key that GetFtpErrorKey picks, then fills in the host name where that text has a "%". The
 * key table is constant, so calls share no changing state here.
 */
#include "EFtpErrors.h"

// The position is the code, so a key inserted in the middle would shift every later one. Too few
// entries would still compile and leave null pointers at the end.
const char* const kFtpErrorKeys[kFtpErrorKeyCount] = {
    "FtpNoErr",          // 0
    "FtpMemErr",         // 1
    "FtpSockErr",        // 2
    "FtpSendErr",        // 3
    "FtpRecvErr",        // 4
    "FtpConnErr",        // 5
    "FtpConn0Err",       // 6
    "FtpLogin4Err",      // 7
    "FtpLogin5Err",      // 8
    "FtpSendDataErr",    // 9
    "FtpRecvDataErr",    // 10
    "FtpLogErr",         // 11
    "FtpListErr",        // 12
    "FtpInitErr",        // 13
    "FtpClosedErr",      // 14
    "FtpDiscErr",        // 15
    "FtpReplyErr",       // 16
    "FtpTimeoutErr",     // 17
    "FtpHostNameErr",    // 18
    "FtpUserNameErr",    // 19
    "FtpUserPassErr",    // 20
    "FtpUserAcctErr",    // 21
    "FtpUserPassSshErr", // 22
    "FtpSrvErr",         // 23
    "FtpPxSrvErr",       // 24
    "FtpAuthErr",        // 25
    "FtpUnknownErr",     // 26
    "FtpUserErr",        // 27
    "FtpListLineErr",    // 28
    "FtpFileCreateErr",  // 29
    "FtpFileWriteErr",   // 30
    "FtpDiskFullErr",    // 31
    "FtpResumeDiffErr",  // 32
    "FtpFileReadErr",    // 33
    "FtpDirCreateErr",   // 34
    "FtpCdListErr",      // 35
    "FtpCdMakeErr",      // 36
    "FtpDirExistErr",    // 37
    "FtpFileExistErr",   // 38
    "FtpDirOverErr",     // 39
    "FtpDirOpenErr",     // 40
    "FtpFileFound",      // 41
    "FtpSetSize",        // 42
    "FtpSetSize",        // 43 shares the text of 42
    "FtpCmdTooLong",     // 44
    "FtpBBEReady",       // 45
    "MsgFileOverDir",    // 46
    "MsgDirOverFile",    // 47
    "MsgDirSubDir",      // 48
    "FtpRESTNotSupp",    // 49
    "FtpCantSegment",    // 50
    "FtpSetInfo",        // 51
    "FtpDelErr",         // 52
    "FtpFileIncompl",    // 53
    "FtpAbortErr",       // 54
    "FtpAbortErr",       // 55 shares the text of 54
    "FtpGetCLT",         // 56
    "FtpSftpIntro",      // 57
    "FtpSavePxM",        // 58
    "FtpRmvFiles",       // 59
    "FtpZipPass",        // 60
    "FtpAborArr",        // 61
};

const char* GetFtpErrorKey(int32_t code)
{
    // Codes such as FtpNoAnswer (66) are defined but lie past the table, so the upper bound
    // matters as much as the negative check.
    if (code < 0 || code >= kFtpErrorKeyCount) return "FtpUnknownErr";
    return kFtpErrorKeys[code];
}

CString GetFtpErrorText(int32_t code, const CString& replyText, const char* hostName)
{
    if (code == FtpReplyErr) return replyText.HasString() ? replyText : CString(PStringCreate(u""));

    CString text;
    text.LoadLocalized(GetFtpErrorKey(code));
    if (text.Find(PStringCreate(u"%")) >= 0) {
        // An empty host name becomes null, so FormatWithText meets a single form of "no host".
        const char* host = (hostName && *hostName) ? hostName : nullptr;
        // A text that is no usable format is shown as it stands.
        text.FormatWithText(host);
    }
    return text;
}
