// What follows a finished transfer, change or size command of a pane's
// client: the failure sheet of a delete or move, and the listing again so
// that the pane shows what changed.
#include <QPointer>

#include "CString.h"
#include "Localization.h"
#include "NDocument.h"
#include "NFindFile.h"
#include "QuestionRules.h"

namespace {

// Routes the end of a transfer, change or size command to what the pane needs next.
// TransferCompletion lets the web link and info handlers claim the command first, then treats
// find, folder size and rename apart. The commands that IsChangeCommand accepts go on to a
// possible failure sheet and a new listing of the pane; the rest only get their controls back.
bool IsChangeCommand(int32_t c)
{
    switch (c) {
    case WENX_CMD_GET:
    case WENX_CMD_PUT:
    case WENX_CMD_REMOVE:
    case WENX_CMD_MOVE:
    case WENX_CMD_PUT_EDITED:
    case WENX_CMD_SYNCHRO:
    case WENX_CMD_SERVER_COPY:
    case WENX_CMD_SERVER_COPY_SOURCE:
        return true;
    default:
        return false;
    }
}

} // namespace

void NDocument::TransferCompletion(NDocumentPane* brws, int32_t c, int32_t e)
{
    if (WebLinkCompletion(brws, c, e)) return;
    if (GetInfoCompletion(brws, c, e)) return;
    if (c == WENX_CMD_GET_TO_OPEN) brws->iActionAfterBBE = 0;
    if (c == WENX_CMD_FIND) {
        UpdateControlItems(brws);
        if (NFindFile* window = brws->iFindWindow)
            window->EndOfSearching(
                brws->iFtp ? std::string(brws->iFtp->iResultText.Value ? brws->iFtp->iResultText.Value : "")
                           : "0 0");
        return;
    }
    if (c == WENX_CMD_FOLDER_SIZE) {
        FolderSizeCompletion(brws, e);
        return;
    }
    if (c == WENX_CMD_RENAME) {
        // The rows take their new names from a fresh listing.
        brws->iNeedRefresh = false;
        UpdateControlItems(brws);
        RefreshBrowser(brws);
        return;
    }
    if (!IsChangeCommand(c)) {
        UpdateControlItems(brws);
        return;
    }
    // FtpUserErr gets no sheet. The detail joins the client's error text and the server's reply on
    // separate lines, or is the reply alone when the error text is empty.
    if ((c == WENX_CMD_REMOVE || c == WENX_CMD_MOVE) && e != FtpNoErr && e != FtpUserErr &&
        iSheets != nullptr && brws->iFtp) {
        CString errorText;
        brws->iFtp->GetErrorText(errorText);
        std::string detail = PStringToUTF8(errorText.Get());
        if (brws->iFtp->iReply.HasText() && *brws->iFtp->iReply.Text() != '\0')
            detail +=
                detail.empty() ? brws->iFtp->iReply.Text() : std::string("\n") + brws->iFtp->iReply.Text();
        iSheets->ShowQuestion(FormatWithArguments(PLocalization::LookupUTF8("MsgCantRmFD"), detail), 1, 0,
                              [](int) {});
    }
    if (c == WENX_CMD_SYNCHRO && brws->iOppositeBrowser != nullptr &&
        brws->iOppositeBrowser->Type() == BT_LOCAL)
        RefreshBrowser(brws->iOppositeBrowser, true);
    UpdateControlItems(brws);
    brws->iConnectInfo.iAcct = "";
    // iNeedRefresh must be read here, before it is cleared below: a server copy lists again only
    // when the flag was set, and the source side of a copy does not list at all. Both have had
    // their controls restored by now.
    if (c == WENX_CMD_SERVER_COPY_SOURCE || (c == WENX_CMD_SERVER_COPY && !brws->iNeedRefresh)) return;
    brws->iUseOfflineBrowsing = false;
    brws->iNeedRefresh = false;
    RefreshBrowser(brws);
}
