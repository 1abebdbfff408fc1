#pragma once
// Quick connect ("QConnect" form): a sheet on a connection window in which
// the user types or picks a server and connects without opening the
// address book. Its entries are the servers of the quick-connect group,
// edited in place; a protocol with a fixed host fills the host in, a
// button picks an SSH key, another the earlier entries.
//
//     auto* sheet = new NQuickConn(store, window);
//     sheet->Open([sheet](int code) { if (code == 1) connect(*sheet->ServerInfo()); });
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CServerInfo.h"
#include "ProtocolTable.h"
#include "addressbook/AddrBookModel.h"

class NNewAddrBook;
class QMenu;
namespace Ui {
class QConnect;
}

class NQuickConn : public QDialog {
public:
    NQuickConn(NNewAddrBook& book, QWidget* parent);
    ~NQuickConn() override;

    // Opens the sheet on the front connection window and connects with its result.
    static NQuickConn* OpenForFrontWindow(NNewAddrBook& book,
                                          std::function<void(const CServerInfo&, bool createNew)> connect);

    void Open(std::function<void(int)> done);
    // Starts an entry of the protocol of an address scheme (SFTP unless
    // told) for the address (a Bonjour host, a typed address).
    void SetAddr(const QString& address, const char* scheme = "sftp");
    // A new entry; the one never filled in is taken again.
    ABObjectID NewServer(const QString& address = {});
    void SelectEntry(ABObjectID id);
    void ProtocolSet();
    void ShowSshKey(bool show);
    QMenu* SshKeyMenu();
    void SshKeyChosen(long id);
    QMenu* RecentMenu();
    // 1 connects (kept open when the entry has no address), any other code cancels.
    void ButtonPressed(int tag, bool commandKey = false);

    const CServerInfo* ServerInfo() const { return &iServerInfo; }
    bool iOK = false;
    bool iNewTab = false;
    const std::vector<NServerNode>& Entries() const { return iEntries; }
    ABObjectID SelectedId() const { return iSelected; }
    Ui::QConnect& Form() { return *iUi; }

private:
    void Reload();
    void ReadFields();
    void ShowEntry();
    void SetProxy();
    std::optional<NServerNode> Selected() const;

    NNewAddrBook& iBook;
    std::unique_ptr<Ui::QConnect> iUi;
    std::vector<NServerNode> iEntries;
    std::vector<ABObjectID> iCreated;
    ABObjectID iSelected = 0;
    ABObjectID iGroup = 0;
    std::string iPassword;
    std::string iProxyText;
    std::string iLastAddress;
    bool iLoading = false;
    CServerInfo iServerInfo;
    std::function<void(int)> iDone;
};
