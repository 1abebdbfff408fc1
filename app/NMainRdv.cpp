// NMain: this copy's announcement on the local network, the publishing of
// its address book and the (never started) sharing server's state.
#include <QTimer>

#include "NCtCTable.h"
#include "NMain.h"
#include "NPreferences.h"
#include "NPrefs.h"
#include "UserDefaults.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "addressbook/NPABPublisher.h"
#include "addressbook/NRendezvous.h"
#include "addressbook/NRdvService.h"
#include "addressbook/NRdvText.h"

namespace {

// Serves twice: as the announced port when the text names neither an address book nor a sharing
// port, and as the publisher's port when there are no preferences.
constexpr int kDefaultRdvPort = 3823;

} // namespace

struct NMainRdv {
    explicit NMainRdv(const std::string& bindAddress) : publisher(NPABPublisher::Options{bindAddress}) {}

    NRdvText text;
    NRdvService service;
    NPABPublisher publisher;
    bool registered = false;
    // Set while the address book's store holds our change hook, so that the hook is installed once
    // and StopRdv knows to remove it.
    bool hooked = false;
    // Set from the first change until the queued refresh runs; further changes in between add no
    // second refresh.
    bool refreshPending = false;
    int ctc1Port = 0;
    int ctcPid = -1; // the sharing server's process: none
};

// The state is made on first use, so even a plain query creates it. StopRdv tests iRdv itself for
// that reason.
NMainRdv& NMain::Rdv()
{
    if (!iRdv) {
        // "PABBindAddress": empty publishes on every interface.
        iRdv = std::make_shared<NMainRdv>(iDefaults.String("PABBindAddress"));
        // Read once, when the state is made; a port changed in the preferences later does not show
        // here.
        if (NPrefs* prefs = NPrefs::Shared()) iRdv->ctc1Port = prefs->CtC1Port();
    }
    return *iRdv;
}

void NMain::RegisterInRdv()
{
    NMainRdv& rdv = Rdv();
    if (rdv.registered) return;
    rdv.registered = true;
    NCtCTable::WatchSignal(this);
    rdv.text.Reset();
    NPrefs* prefs = NPrefs::Shared();
    // The false arguments here and in the next call just collect values in the text. The last call
    // passes true, so a single announcement can carry them all.
    if (prefs && prefs->PAB()) StartPublishingAB(false);
    SetRdvParam(RDV_PARAM_CTC_PORT, 0, false);
    SetRdvParam(RDV_PARAM_AUTH, prefs && !prefs->CtCUser().value_or("").empty() ? 1 : 0, true);
}

void NMain::SetRdvParam(int param, int value, bool start)
{
    NMainRdv& rdv = Rdv();
    // Set runs before start is looked at, so the text takes the value even when nothing is to be
    // announced yet.
    if (!rdv.text.Set(param, value) || !start) return;
    // The address book's port goes before the sharing port: with 3900 and 0 the service is
    // announced on 3900, with 0 and 0 on 3823.
    int port = NRdvText::Get(rdv.text.Text(), RDV_PARAM_PAB_PORT);
    if (!port) port = NRdvText::Get(rdv.text.Text(), RDV_PARAM_CTC_PORT);
    rdv.service.Publish(GetMyRdvName(), port ? port : kDefaultRdvPort, rdv.text.Text());
}

int NMain::GetRdvParam(const std::string& text, int param)
{
    return NRdvText::Get(text, param);
}

std::string NMain::GetMyRdvName()
{
    return NRdvText::MyRdvName();
}

const std::string& NMain::RdvText()
{
    return Rdv().text.Text();
}

void NMain::StartPublishingAB(bool start)
{
    NMainRdv& rdv = Rdv();
    if (rdv.publisher.Started()) return;
    // Another kind of address book gives null here; the publisher then starts with an empty list
    // and no change hook.
    auto* book = dynamic_cast<NNewAddrBookWindow*>(&AddressBook());
    // The publisher sends a snapshot; it is renewed after every change of
    // the store, on the main thread.
    auto refresh = [this, book] {
        if (!iRdv) return;
        // Cleared before the store is read, so that a change arriving from here on can queue a new
        // refresh.
        iRdv->refreshPending = false;
        std::vector<CServerInfo> records;
        if (book)
            for (ABObjectID id : book->Store().AllServerIds())
                if (book->Store().GetEntryForObjectID(id))
                    records.push_back(book->Store().CServerInfoOfOryginal(id));
        iRdv->publisher.SetRecords(records);
    };
    if (book && !rdv.hooked) {
        rdv.hooked = true;
        book->Store().SetChangeHook([this, refresh] {
            if (!iRdv || iRdv->refreshPending) return;
            iRdv->refreshPending = true;
            // The zero timer waits for the event loop, so ten changes made in one go lead to one
            // snapshot. With this as its context, the call is dropped if the controller is
            // destroyed first.
            QTimer::singleShot(0, this, refresh);
        });
    }
    // The records are filled in before the start, so the publisher does not begin with an empty
    // book.
    refresh();
    NPrefs* prefs = NPrefs::Shared();
    const int port = rdv.publisher.Start(prefs ? prefs->PABPort() : kDefaultRdvPort);
    // A negative port means that the start failed; it is announced as 0, the same value as for a
    // stopped publisher.
    SetRdvParam(RDV_PARAM_PAB_PORT, port < 0 ? 0 : port, start);
}

void NMain::StopPublishingAB(bool start)
{
    NMainRdv& rdv = Rdv();
    if (!rdv.publisher.Started()) return;
    rdv.publisher.Stop();
    SetRdvParam(RDV_PARAM_PAB_PORT, 0, start);
}

int NMain::CurrentPABPort()
{
    return Rdv().publisher.CurrentPort();
}

void NMain::StopRdv()
{
    if (!iRdv) return;
    // The announcement goes first. The false in the next call then keeps the cleared port from
    // publishing the service again.
    iRdv->service.Stop();
    StopPublishingAB(false);
    // The hook captures this controller, so it must not stay behind in the store.
    if (auto* book = dynamic_cast<NNewAddrBookWindow*>(&AddressBook()); book && iRdv->hooked)
        book->Store().SetChangeHook({});
    iRdv->hooked = false;
}

bool NMain::CtCStarted()
{
    // The process id starts as -1 and no method here changes it, so the answer is false.
    return Rdv().ctcPid != -1;
}

int NMain::CurrentCtCPort()
{
    return -1;
}

int NMain::CurrentCtC1Port()
{
    return Rdv().ctc1Port;
}

void NMain::RestartCtCServer()
{
    if (CtCStarted()) StopCtCServer(true);
    SenseStartCtCServer();
}

void NMain::Rendezvous(bool own)
{
    NRendezvous::Show(own);
}

// The preferences window shows the controller's ports.
int NPreferences::CurrentCtCPort()
{
    // Without a controller the result is -1, as for a port that is not in use.
    NMain* main = NMain::Shared();
    return main ? main->CurrentCtCPort() : -1;
}

int NPreferences::CurrentCtC1Port()
{
    NMain* main = NMain::Shared();
    return main ? main->CurrentCtC1Port() : -1;
}

int NPreferences::CurrentPABPort()
{
    NMain* main = NMain::Shared();
    return main ? main->CurrentPABPort() : -1;
}
