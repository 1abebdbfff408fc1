#include "NDocumentPane.h"

#include <QTimer>

#include <unistd.h>

#include <set>

#include "CPortComm.h"
#include "NEncrypt.h"
#include "NZIP.h"

namespace {

std::set<const NDocumentPane*>& LivePanes()
{
    static std::set<const NDocumentPane*> panes;
    return panes;
}

} // namespace

NDocumentPane::NDocumentPane()
{
    LivePanes().insert(this);
}

bool NDocumentPane::IsLive(const NDocumentPane* pane)
{
    return pane != nullptr && LivePanes().count(pane) != 0;
}

NDocumentPane::~NDocumentPane()
{
    LivePanes().erase(this);
    iZip.reset(); // stops and waits for its worker
    if (!iTmpZipFile.empty()) ::unlink(iTmpZipFile.c_str());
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
