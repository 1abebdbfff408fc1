#pragma once
// The server editor: the panel of the address book that edits one server
// entry (name, protocol, address, user, password or SSH key, folders,
// connection options, favourite folders). The protocol rules switch labels,
// defaults and enabled controls; the options are found by their tag.
//
// The editor works on a copy of the entry; Accept writes it to the store
// (the password and the proxy text through the secret store), Discard
// forgets it.
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "addressbook/AddrBookModel.h"

class NNewAddrBook;
struct SEditorTraits;

// The protocols an editor offers, as (protocol number, title).
const std::vector<std::pair<int, const char*>>& EditorProtocols();
class QComboBox;
// Fills an editor's protocol menu. A service that signs in through the
// browser is offered greyed, its tool tip saying why and where its client id
// is set.
void FillProtocolMenu(QComboBox* menu);
class QDBusConnection;
class QMenu;
class QWidget;
namespace Ui {
class NewAddrBook;
}

class NServerEditor : public QObject {
public:
    NServerEditor(NNewAddrBook& book, Ui::NewAddrBook& ui, QWidget* root);

    // Starts editing the entry (of the group with that sortIndex).
    void Load(const NServerNode& server, int groupSortIndex);
    // Writes the edits; false with the store's error when it refused them.
    bool Accept(std::string* error = nullptr);
    bool IsEditing() const { return iServer.id != 0; }
    const NServerNode& Server() const { return iServer; }
    ABObjectID ServerId() const { return iServer.id; }

    // The protocol rules; fromPopup when the user chose the protocol.
    void SetProtocol(bool fromPopup);
    void ShowSshKey(bool show);
    // The SSH key button: drops the key in use, or answers the key menu.
    QMenu* SshKeyMenu();
    void SshKeyChosen(long id);
    void setILastAddress(const std::string& address);
    const std::string& iLastAddress() const { return iLastAddr; }

    // The permission value shown and stored (octal text, "755").
    static QString ChModText(int mode);
    static int ChModValue(const QString& text);

    // Raised after an edit wrote a server.
    std::function<void(ABObjectID)> iChanged;
    // Opens the SSH key preferences (the key menu's first item).
    std::function<void()> iEditKeys;
    // The bus on which polkit answers whether the session owner may see a
    // stored password.
    std::function<QDBusConnection()> iAuthorityBus;

    // The show-password button: the stored password in an alert, once the
    // session owner has given their own password.
    void ShowPassword();

private:
    void Wire();
    QWidget* Tagged(int tag) const;
    void ReadFields();
    void EnableOptions(int protocol);
    void SetPerm();
    void SetNOOP();
    // The clear-text box: FTPS's clear data channel, or WebDAV's Basic log-in on http.
    void SetClearTextBox(const SEditorTraits& traits);
    void EditProxy();
    void ChooseLocal();
    void ChooseChmod();
    void Anonymous();
    void ReloadPaths();
    void AddPath();
    void RemovePath();
    // The remote folder's browse button.
    void GetRemote();

    NNewAddrBook& iBook;
    Ui::NewAddrBook& iUi;
    QPointer<QWidget> iRoot;
    NServerNode iServer;
    int iGroupSortIndex = 0;
    std::string iPassword;  // the text (or key reference) being edited
    std::string iProxyText; // host@user:password
    std::string iLastAddr;
    bool iLoading = false;
};
