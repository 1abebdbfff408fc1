// The DOS-drive button of a pane on a server with drive paths.
#include "NDocument.h"

void NDocument::ShowDosDrive(NDocumentPane* brws)
{
    ROzoClient* client = brws != nullptr ? brws->iFtp.get() : nullptr;
    if (client == nullptr || client->iPathType != WENX_PATH_WINDOWS) {
        if (brws != nullptr) brws->EnableDosDrive(false, QString());
        return;
    }
    const QString path = brws->iRemotePath;
    // isLetter() accepts letters of other scripts too, hence the ASCII bound; "c:/pub" shows as
    // "C".
    if (path.size() >= 2 && path[0].isLetter() && path[0].unicode() < 0x80 && path[1] == ':') {
        brws->EnableDosDrive(true, path.left(1).toUpper());
        return;
    }
    // Without a drive the client loses its Windows path type, so later calls end at the first
    // check until it is set again.
    client->iPathType = path.startsWith('/') ? WENX_PATH_UNIX : WENX_PATH_GUESS;
    brws->EnableDosDrive(false, QString());
}
