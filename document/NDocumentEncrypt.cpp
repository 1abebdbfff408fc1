// A local pane's encryption: the sheet's start and end in the pane.
#include <QPointer>

#include "NFormat.h"
#include "NDocument.h"
#include "NEncrypt.h"
#include "NStatusRecords.h"

// Runs encryption or decryption for a local pane and shows its progress there. The pane's NEncrypt
// is made on first use with three handlers: the start locks the pane, each name updates the
// status, and the end goes to EncProcessFinished, which unlocks and refreshes. Handlers hold the
// document through a QPointer, since it may be gone when they run.
void NDocument::Encrypt(NDocumentPane* brws, bool encrypt, const std::vector<SEncItem>& items,
                        QWidget* window)
{
    if (brws == nullptr || brws->Type() != BT_LOCAL) return;
    if (!brws->iEnc) {
        brws->iEnc = new NEncrypt(window);
        QPointer<NDocument> doc(this);
        brws->iEnc->iOnStart = [doc, brws](bool encrypting) {
            if (!doc) return;
            brws->TransferStartedFromTM(false, true);
            brws->LockForLocal();
            brws->SetStatus(L(encrypting ? "EncFiles" : "DecFiles"));
        };
        brws->iEnc->iOnName = [doc, brws](const QString& name) {
            if (doc && brws->iEnc)
                brws->SetStatus(L(brws->iEnc->iEncrypt ? "EncFiles" : "DecFiles") + ' ' + name);
        };
        brws->iEnc->iOnFinished = [doc, brws](bool canceled) {
            if (doc) doc->EncProcessFinished(brws, canceled);
        };
    }
    brws->iEnc->Encrypt(encrypt, items, brws->iCurrentPathString);
}

void NDocument::EncProcessFinished(NDocumentPane* brws, bool canceled)
{
    if (brws == nullptr) return;
    brws->UnlockForLocal();
    brws->SetStatus(QString());
    if (canceled) {
        brws->TransferFromBrwsFinished();
    } else {
        const NStatusForObject zero{};
        brws->TransferFinishedFromTM(false, &zero);
    }
    // Refreshed after a cancel too, as some items may already have been processed.
    RefreshBrowser(brws, true);
}
