#include "NDocumentPane.h"

#include <QTimer>

#include "CPortComm.h"
#include "NEncrypt.h"

NDocumentPane::NDocumentPane() = default;

NDocumentPane::~NDocumentPane()
{
    // Messages still on their way to this pane are dropped; a question put
    // to it ends with the answer 2.
    CPortComm::RemoveLiveObject(this);
    delete iEnc.data(); // cancels and waits for its worker
    if (iFtp) {
        iFtp->Disconnect(true);
        iFtp.reset();
    }
}

void NDocumentPane::MergeRow(void*, CFileInfoList&& listing)
{
    iListing = std::move(listing);
}

bool NDocumentPane::EncryptionRunning() const
{
    return iEnc && iEnc->Running();
}
