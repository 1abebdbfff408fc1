/*
 * Decides from a question's code and button mask how it is handled, which text it shows and what
 * the end of its sheet answers. RouteQuestion is the central table, and QuestionMessage goes back
 * to it for the localisation key. ReplyErrorButtons, QuestionSuffix and DiskFullSuffixAndIcon
 * prepare the mask, suffix and icon, while AnswerForReturnCode, IsAnswerForAll and IsCancelCode
 * read the code a sheet ended with. The functions keep no state between calls.
 */
#include "QuestionRules.h"

#include <cctype>

#include "EFtpErrors.h"
#include "EngineQuestion.h"
#include "Localization.h"

namespace {

std::string Localized(const char* key)
{
    return PLocalization::LookupUTF8(key);
}

// The defaults describe the common route: answer 2, no fixed key, the default icon and a plain
// field. The arguments are positional, so a route without a key that needs an icon or a secure
// field must pass nullptr for the key.
SQuestionRoute Make(EQuestionAction action, uint32_t answer = 2, const char* key = nullptr, int icon = -1,
                    bool secure = false)
{
    SQuestionRoute route;
    route.action = action;
    route.answer = answer;
    route.key = key;
    route.icon = icon;
    route.secure = secure;
    return route;
}

} // namespace

// A route without a key means that the text is not fixed here; the default branch of
// QuestionMessage then returns the question's detail as it stands. A code that gets a key here is
// formatted there with name and suffix, unless it has a case of its own.
SQuestionRoute RouteQuestion(uint32_t code)
{
    switch (code) {
    case FtpNoErr:
        return Make(EQuestionAction::AnswerNow, 1);
    case FtpReplyErr:
        return Make(EQuestionAction::Message, 2, "MsgReplyErr2");
    case FtpHostNameErr:
        return Make(EQuestionAction::ValuePrompt, 2, "MsgHost");
    case FtpUserNameErr:
        return Make(EQuestionAction::LoginSheet);
    case FtpUserPassErr:
        return Make(EQuestionAction::ValuePrompt, 2, "MsgPass", -1, true);
    case FtpUserAcctErr:
        return Make(EQuestionAction::ValuePrompt, 2, "MsgAcct");
    case FtpUserPassSshErr:
        return Make(EQuestionAction::ValuePrompt, 2, nullptr, -1, true);
    case FtpAuthErr:
        // Asked by the TLS layer with the host, port, reason and
        // fingerprint of a certificate that failed the check.
        return Make(EQuestionAction::Certificate, 2, nullptr, 2);
    case FtpFileCreateErr:
        return Make(EQuestionAction::Message, 2, "MsgCrErr");
    case FtpDirCreateErr:
        return Make(EQuestionAction::Message, 2, "MsgLDCrErr");
    case FtpFileWriteErr:
        return Make(EQuestionAction::Message, 2, "MsgWrErr");
    case FtpFileReadErr:
        return Make(EQuestionAction::Message, 2, "MsgRdErr");
    case FtpDiskFullErr:
        return Make(EQuestionAction::Message, 2, "MsgDiskFull");
    case FtpResumeDiffErr:
        return Make(EQuestionAction::Message, 2, "MsgResDiff");
    case FtpCdListErr:
        return Make(EQuestionAction::Message, 2, "MsgListErr");
    case FtpCdMakeErr:
        return Make(EQuestionAction::Message, 2);
    case FtpDirExistErr:
        return Make(EQuestionAction::Exists, 4, "MsgDExistErr");
    case FtpFileExistErr:
        return Make(EQuestionAction::Exists, 4, "MsgFExistErr");
    case FtpDirOverErr:
        return Make(EQuestionAction::Message, 2, "MsgDOverErr");
    case FtpDirOpenErr:
        return Make(EQuestionAction::Message, 2, "MsgDOpenErr");
    case FtpFileFound:
        return Make(EQuestionAction::FoundFile, 2);
    // The size questions carry data rather than ask the user, and are answered 1.
    case FtpSetSize:
        return Make(EQuestionAction::SetSize, 1);
    case FtpSetSize2:
        return Make(EQuestionAction::SetSizeOpposite, 1);
    case FtpBBEReady:
        // The file fetched for an editor or viewer: nothing here opens it
        // yet, so the worker hears that it was not taken.
        return Make(EQuestionAction::FileReady, 2);
    case MsgFileOverDir:
        return Make(EQuestionAction::Message, 2, "MsgFileOverDir");
    case MsgDirOverFile:
        return Make(EQuestionAction::Message, 2, "MsgDirOverFile");
    case MsgDirSubDir:
        return Make(EQuestionAction::Message, 2, "MsgDirSubDir");
    case FtpSetInfo:
        return Make(EQuestionAction::Message, 2, "MsgSetInfo");
    case FtpDelErr:
        return Make(EQuestionAction::Message, 2, "MsgDelErr");
    case FtpFileIncompl:
        return Make(EQuestionAction::Message, 2, "FtpFileIncompl");
    case FtpSftpIntro:
        return Make(EQuestionAction::Message, 2, nullptr, 1);
    case FtpSavePxM:
        return Make(EQuestionAction::SaveFirewall, 1);
    case FtpZipPass:
        return Make(EQuestionAction::ValuePrompt, 2, nullptr, -1, true);
    case FtpAborArr:
    case FtpServerText:
        return Make(EQuestionAction::Message, 2);
    case FtpSetUserName:
        return Make(EQuestionAction::AccountName, 1);
    case FtpNoAnswer:
        return Make(EQuestionAction::AnswerNow, 1);
    case FtpFileRemoved:
        return Make(EQuestionAction::FileRemoved, 2);
    default:
        // 1-15, 17, 23, 24, 26-28, 44, 49, 50, 54-56, 59, 63, 64 (a cloud
        // sign-in without its partner; with one the document runs the
        // partner's sign-in first), 67 and every code above 68.
        return Make(EQuestionAction::AnswerNow, 2);
    }
}

uint32_t ReplyErrorButtons(uint32_t mask, bool downloadToOpen)
{
    if (downloadToOpen) return mask == 0 ? 1 : mask;
    // Mask 3 becomes 0x103, for which both alert forms title the first button Continue while it
    // still answers 1. Mask 0 becomes 0x100.
    return mask == 1 ? 1 : (mask | 0x100);
}

std::string QuestionSuffix(uint32_t code, int32_t ownerKind, uint32_t buttons, bool videoServer)
{
    // Tested first, so on a video server a reply error gets no suffix even when the owner kind and
    // the mask would ask for "ContOther".
    if (code == FtpReplyErr && videoServer) return "";
    if (ownerKind == 2 && (buttons & 4) != 0) return Localized("ContOther");
    return " ";
}

// Both outputs are set on either path. TryStandardAlert gives icons 2 and 0 alike the critical
// style.
void DiskFullSuffixAndIcon(uint32_t buttons, std::string& suffix, int& icon)
{
    if ((buttons & 8) != 0) {
        suffix = Localized("Continue");
        icon = 2;
    } else {
        suffix = " ";
        icon = 0;
    }
}

// Copies the pattern and fills placeholders by order of appearance: the first gets a, the second
// b, further ones nothing. A position such as "2$" is skipped and does not change that order, so
// "%2$@ in %1$@" still starts with a. Arguments go straight to the output and are not scanned
// again.
std::string FormatWithArguments(const std::string& pattern, const std::string& a, const std::string& b)
{
    std::string out;
    int used = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        size_t j = i + 1;
        if (pattern[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        // Skip a position, flags and width ("1$", "-", digits, 'l').
        while (j < pattern.size() &&
               (std::isdigit(static_cast<unsigned char>(pattern[j])) || pattern[j] == '$' ||
                pattern[j] == '-' || pattern[j] == 'l' || pattern[j] == '.'))
            ++j;
        if (j < pattern.size() &&
            (pattern[j] == '@' || pattern[j] == 's' || pattern[j] == 'd' || pattern[j] == 'u')) {
            out += used == 0 ? a : (used == 1 ? b : std::string());
            ++used;
            i = j;
            continue;
        }
        // No known conversion follows, so only the percent sign is copied and the scan goes on
        // with the next character: "50% off" comes out unchanged.
        out += c;
    }
    return out;
}

std::string QuestionMessage(uint32_t code, const std::string& name, const std::string& suffix,
                            uint32_t buttons, int32_t ownerKind)
{
    switch (code) {
    case FtpFileWriteErr:
    case FtpFileReadErr:
        return Localized(code == FtpFileWriteErr ? "MsgWrErr" : "MsgRdErr") + " " + name;
    case FtpCdMakeErr: {
        // The detail is the whole text with one placeholder for the suffix.
        std::string text = name;
        // Only the first "%@" is replaced, and other percent signs in the detail stay as they are,
        // which FormatWithArguments would not guarantee. Without a placeholder the suffix is
        // dropped.
        const size_t at = text.find("%@");
        if (at != std::string::npos) text.replace(at, 2, suffix);
        return text;
    }
    case FtpResumeDiffErr:
        return Localized("MsgResDiff");
    case FtpFileIncompl:
        // An owner of kind 2 whose mask has bit 0x20 gets the text of its own,
        // "FtpDiscFileIncompl".
        return FormatWithArguments(
            Localized(ownerKind == 2 && (buttons & 0x20) != 0 ? "FtpDiscFileIncompl" : "FtpFileIncompl"),
            name);
    case FtpDirOverErr:
    case FtpDirOpenErr:
    case MsgDirSubDir:
    case FtpSetInfo:
    case FtpDelErr: {
        // These messages take the name but no suffix. The key is used without a null test, so a
        // code added to this group needs a key in RouteQuestion.
        const SQuestionRoute route = RouteQuestion(code);
        return FormatWithArguments(Localized(route.key), name);
    }
    case FtpSftpIntro:
    case FtpAborArr:
    case FtpServerText:
        return name;
    default: {
        const SQuestionRoute route = RouteQuestion(code);
        if (route.key == nullptr) return name;
        // A pattern with a single placeholder shows the name and leaves the suffix out.
        return FormatWithArguments(Localized(route.key), name, suffix);
    }
    }
}

uint32_t AnswerForReturnCode(int returnCode, bool hasNewName)
{
    // The rename test needs both conditions; a 0 without a new name goes on to the tests below.
    // Ending codes are then folded into the one cancel answer, and others, such as 8, pass through
    // unchanged.
    if (returnCode == 0 && hasNewName) return WENX_ANSWER_RENAME;
    if (IsCancelCode(returnCode)) return WENX_ANSWER_CANCEL;
    return static_cast<uint32_t>(returnCode);
}

// A code missing from the list gives false, so a new local error has to be added here as well as
// in RouteQuestion. The two Exists questions are not in it.
bool IsLocalItemError(uint32_t code)
{
    switch (code) {
    case FtpFileCreateErr:
    case FtpFileWriteErr:
    case FtpDiskFullErr:
    case FtpFileReadErr:
    case FtpDirCreateErr:
    case FtpCdListErr:
    case FtpCdMakeErr:
    case FtpDirOverErr:
    case FtpDirOpenErr:
    case MsgFileOverDir:
    case MsgDirOverFile:
    case FtpDelErr:
    case FtpServerText:
        return true;
    default:
        return false;
    }
}

// Cancel codes are left to IsCancelCode: an operation that ends has no further items to remember
// an answer for.
bool IsAnswerForAll(int returnCode)
{
    return returnCode == static_cast<int>(WENX_ANSWER_REPLACE_ALL) ||
           returnCode == static_cast<int>(WENX_ANSWER_SKIP_ALL) ||
           returnCode == static_cast<int>(WENX_ANSWER_RESUME_ALL);
}

// Which codes end an operation is decided in IsEndingAnswer alone; AnswerForReturnCode relies on
// the same test through this function.
bool IsCancelCode(int returnCode)
{
    return IsEndingAnswer(returnCode);
}
