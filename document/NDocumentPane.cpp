/*
 * Keeps track of which panes exist and ends a pane's helpers in a fixed order when it goes. The
 * constructor enters the pane in a set of live addresses and the destructor takes it out first, so
 * a holder of a bare pointer can ask IsLive before using it. Get Info and find windows are held by
 * QPointer, which turns null when a window is deleted, and closing the pane tells those still
 * open.
 */
#include "NDocumentPane.h"

#include <QTimer>

#include <unistd.h>

#include <set>

#include "CPortComm.h"
#include "IGetInfoHost.h"
#include <utility>

#include "NFindFile.h"
#include "NFtpTask.h"
#include "NGetInfo.h"
#include "NEncrypt.h"
#include "NZIP.h"
#include "viewers/BBEditInfo.h"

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
    if (iFtpPV) iFtpPV->DropClient();
    iZip.reset(); // stops and waits for its worker
    // The member list goes only after the archive handler has ended its worker.
    if (!iTmpZipFile.empty()) ::unlink(iTmpZipFile.c_str());
    // Messages still on their way to this pane are dropped; a question put
    // to it ends with the answer 2.
    CPortComm::RemoveLiveObject(this);
    CloseGetInfoWindows();
    delete iEnc.data(); // cancels and waits for its worker
    if (iFtp) {
        iFtp->Disconnect(true);
        iFtp.reset();
    }
}

void NDocumentPane::CloseGetInfoWindows()
{
    // Each window forgets the pane (and so unregisters no more).
    const std::vector<QPointer<NGetInfo>> windows = std::move(iGetInfoWindows);
    iGetInfoWindows.clear();
    iPermReceiver = nullptr;
    iInfoReceiver = nullptr;
    iSizeRequests.clear();
    // The walk is over the local list, so a change to iGetInfoWindows during a call cannot disturb
    // it.
    for (const QPointer<NGetInfo>& window : windows)
        if (window) window->CloseGetInfo();
    if (const QPointer<NFindFile> find = std::exchange(iFindWindow, nullptr)) find->CloseGetInfo();
}

void NDocumentPane::RegisterForFind(NFindFile* window)
{
    iFindWindow = window;
}

void NDocumentPane::UnregisterForFind(NFindFile* window)
{
    // A window that has since been replaced by another leaves the newer registration alone.
    if (iFindWindow == window) iFindWindow = nullptr;
}

void NDocumentPane::RegisterForGetInfo(NGetInfo* window)
{
    if (window == nullptr) return;
    for (const QPointer<NGetInfo>& known : iGetInfoWindows)
        if (known == window) return;
    iGetInfoWindows.emplace_back(window);
}

void NDocumentPane::UnregisterForGetInfo(NGetInfo* window)
{
    std::erase_if(iGetInfoWindows,
                  [window](const QPointer<NGetInfo>& known) { return !known || known == window; });
    if (iPermReceiver == window) iPermReceiver = nullptr;
    if (iInfoReceiver == window) iInfoReceiver = nullptr;
    // The request keeps its place in the queue and only loses its receiver.
    for (SSizeRequest& request : iSizeRequests)
        if (request.window == window) request.window = nullptr;
}

void NDocumentPane::MergeRow(void*, CFileInfoList&& listing)
{
    // Without a view there are no rows to merge into, so the new listing replaces the old one
    // whole.
    iListing = std::move(listing);
}

bool NDocumentPane::EncryptionRunning() const
{
    return iEnc && iEnc->Running();
}
