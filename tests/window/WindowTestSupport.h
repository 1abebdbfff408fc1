#pragma once
// What the offscreen tests of the address book's windows share: the Qt
// dispatcher that carries the clients' messages to the main thread,
// connection windows made the program's way, a known-hosts file that knows
// the SSH peer, and bounded waits that keep the event loop running.
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QStringList>
#include <QTest>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MainDispatcher.h"
#include "MyDocumentController.h"
#include "FtpPeer.h"
#include "PeerUtil.h"
#include "UserDefaults.h"
#include "browser/NBrowserModel.h"
#include "browser/NBrowserView.h"
#include "browser/NTypeHeadOutline.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "clients/sftp/SCFtpClient.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "platform/ui/PQtDispatcher.h"
#include "window/NTabs.h"
#include "window/NWindowDocument.h"
#include "window/WndController.h"

namespace tarvo::test {

class WindowTestSupport {
public:
    WindowTestSupport()
    {
        iPrevious = foundation::MainDispatcher::Installed();
        foundation::MainDispatcher::Install(&iDispatcher);
        MyDocumentController::Shared().SetUntitledDocumentMaker(MakeConnectionWindowDocument);
        // As the application does at start-up: the address book reaches the windows.
        NWindowDocument::InstallConnectionHooks();
        SCFtpClient::SetKnownHostsPath(iHome.File("known_hosts"));
        ForgetTabs();
    }
    ~WindowTestSupport()
    {
        for (MyDocument* document : MyDocumentController::Shared().documents())
            if (QWidget* window = document->Window()) window->close();
        PumpFor(200);
        // The closed windows stored their drawers for the next window of
        // their number: the next test starts with its drawers closed.
        ForgetDrawers();
        SCFtpClient::SetKnownHostsPath("");
        foundation::MainDispatcher::Install(iPrevious);
    }

    // The tabs an earlier test's windows left in the user defaults: a new
    // window would bring their servers back and connect them.
    static void ForgetTabs()
    {
        foundation::UserDefaults& defaults = foundation::UserDefaults::Standard();
        std::vector<std::string> keys;
        for (const auto& [key, value] : defaults.Stored())
            if (key.rfind("TabL", 0) == 0 || key.rfind("TabR", 0) == 0 || key.rfind("LastWindowTemp", 0) == 0)
                keys.push_back(key);
        for (const std::string& key : keys)
            defaults.Remove(key);
    }

    // The SSH peer's host key becomes known, as after the user said yes once.
    void KnowHost(int port, const std::string& publicKey)
    {
        std::ofstream(iHome.File("known_hosts"), std::ios::app)
            << "[127.0.0.1]:" << port << " " << publicKey << "\n";
    }

    // The address-book record of a running FTP peer: its address, login
    // and passive mode, named by its host.
    static CServerInfo FtpServer(const FtpPeer& peer)
    {
        CServerInfo server;
        const std::string address = peer.Host() + ":" + std::to_string(peer.Port());
        server.iAddr = address.c_str();
        server.iName = CString(peer.Host().c_str(), kPStringEncodingUTF8);
        server.iUser = peer.User().c_str();
        server.iPass = peer.Password().c_str();
        server.iProtocol = PROTOCOL_FTP;
        server.iPassive = true;
        return server;
    }

    // A window opens with the drawers its number had open when it last
    // closed (the user defaults keep them): a test that needs its drawers
    // closed at the start forgets what earlier windows left.
    static void ForgetDrawers()
    {
        foundation::UserDefaults& defaults = foundation::UserDefaults::Standard();
        for (const auto& [key, value] : defaults.Stored())
            for (const char* drawer : {"PVDrawer", "ABDrawer", "MTMDrawer"})
                if (key.rfind(drawer, 0) == 0) defaults.Remove(key);
    }

    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(5);
        }
        return true;
    }
    static void PumpFor(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // The pane shown on the right of the front connection window.
    static NFileBrowser* RightPane()
    {
        NWindowDocument* front = NWindowDocument::FrontWindow();
        if (!front || !front->WC() || !front->WC()->iLTab()->SelectedTab()) return nullptr;
        return front->WC()->iLTab()->SelectedTab()->FBrowser();
    }
    static std::vector<std::string> Names(NFileBrowser* pane)
    {
        std::vector<std::string> names;
        if (pane)
            for (const NRowPtr& row : pane->Nodes())
                names.push_back(row->iName.toStdString());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Exactly the named rows of the pane are selected.
    static void SelectOnly(NFileBrowser* pane, const QStringList& names)
    {
        pane->UnselectAll();
        for (const QString& name : names) {
            NFileBrowserRow* row = pane->GetRowNamed(name);
            ASSERT_NE(row, nullptr) << name.toStdString();
            pane->Browser()->selectionModel()->select(
                pane->Model()->IndexForRow(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // The document's pane behind a side of its window.
    static NDocumentPane* DocumentPaneOf(NDocument* document, NFileBrowser* view)
    {
        for (NDocumentPane* pane : {document->LeftBrowser(), document->RightBrowser()})
            if (auto* bound = dynamic_cast<NFileBrowserPane*>(pane); bound && bound->View() == view)
                return pane;
        return nullptr;
    }
    static bool Lists(const std::string& name)
    {
        NFileBrowser* pane = RightPane();
        if (!pane || pane->Type() != BT_REMOTE) return false;
        const auto names = Names(pane);
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    TempDir iHome{"tarvo-abwin"};

private:
    PQtDispatcher iDispatcher;
    foundation::MainDispatcher* iPrevious = nullptr;
};

} // namespace tarvo::test
