/*
 * Runs the quick connect sheet: the user picks or creates an entry, edits it, and gets a
 * connection record on OK. iEntries holds working copies of the group's entries in date order, and
 * iSelected names the one on the form. ShowEntry moves an entry to the form, ReadFields moves the
 * form back to the copy, and ProtocolSet adapts the controls to the protocol. Password and proxy
 * text live beside the copies in iPassword and iProxyText. Edits reach the book only in
 * ButtonPressed, but new entries are inserted at once and listed in iCreated so that Cancel can
 * remove them.
 */
#include "addressbook/NQuickConn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>

#include "Localization.h"
#include "ProtocolTable.h"
#include "UserDefaults.h"
#include "addressbook/NABModels.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NPasswordTransformer.h"
#include "addressbook/NProxy.h"
#include "addressbook/NServerEditor.h"
#include "addressbook/NServiceHosts.h"
#include "clients/sftp/NSshKeys.h"
#include "ui_QConnect.h"
#include "addressbook/NConnectionHooks.h"
#include "NFormat.h"

using tarvo::foundation::UserDefaults;

NQuickConn::NQuickConn(NNewAddrBook& book, QWidget* parent)
    : QDialog(parent), iBook(book), iUi(std::make_unique<Ui::QConnect>())
{
    iUi->setupUi(this);
    setObjectName(QStringLiteral("QuickConnect"));
    setWindowModality(Qt::WindowModal);
    FillProtocolMenu(iUi->iProtocolCombo);
    iUi->iRdv->hide(); // no SSH hosts are browsed on the local network here
    iUi->iSshKeyField->hide();
    iUi->iSshKeyBtn->setCheckable(true);
    iUi->iOKBtn->setDefault(true);
    if (auto group = iBook.GetEntryFromTable(AB_GROUP_QUICK_CONNECT)) iGroup = group->id;
    Reload();
    // activated comes only from the user's choice, so ShowEntry can set the combo without starting
    // this. The fields are read first because ProtocolSet takes the protocol from the entry, not
    // from the combo.
    connect(iUi->iProtocolCombo, qOverload<int>(&QComboBox::activated), this, [this] {
        ReadFields();
        ProtocolSet();
    });
    connect(iUi->iAddButton, &QToolButton::clicked, this, [this] { NewServer(); });
    connect(iUi->iRecentBtn, &QToolButton::clicked, this, [this] {
        if (QMenu* menu = RecentMenu())
            menu->popup(iUi->iRecentBtn->mapToGlobal(QPoint(0, iUi->iRecentBtn->height())));
    });
    connect(iUi->iSshKeyBtn, &QToolButton::clicked, this, [this] {
        if (QMenu* menu = SshKeyMenu()) {
            // The click itself has checked the button; it stays unchecked until SshKeyChosen
            // really sets a key.
            iUi->iSshKeyBtn->setChecked(false);
            menu->popup(iUi->iSshKeyBtn->mapToGlobal(QPoint(0, iUi->iSshKeyBtn->height())));
        }
    });
    // clicked is not sent by setChecked, so showing an entry that has a proxy doesn't open the
    // proxy sheet.
    connect(iUi->iProxy, &QCheckBox::clicked, this, [this](bool on) {
        if (on) SetProxy();
    });
    // textEdited ignores setText, so a key reference in iPassword survives when ShowEntry empties
    // the field.
    connect(iUi->iPassword, &QLineEdit::textEdited, this,
            [this](const QString& t) { iPassword = t.toStdString(); });
    connect(iUi->iHost2, &QLineEdit::textChanged, this, [this](const QString& text) {
        iUi->iOKBtn->setEnabled(!iSelected || !text.trimmed().isEmpty());
    });
    connect(iUi->iOKBtn, &QPushButton::clicked, this,
            [this] { ButtonPressed(1, QGuiApplication::keyboardModifiers() & Qt::ControlModifier); });
    connect(iUi->iCancelBtn, &QPushButton::clicked, this, [this] { ButtonPressed(2); });
    connect(this, &QDialog::rejected, this, [this] {
        if (iDone) ButtonPressed(2);
    });
    // The entry of the last connection comes first; a sheet without entries starts one.
    const int64_t last = UserDefaults::Standard().Integer("QuickSelection", 0);
    // QuickSelection is a position in the date-sorted list, not an id. When it no longer fits, the
    // entry with the latest date is taken.
    if (last >= 0 && last < int64_t(iEntries.size()))
        SelectEntry(iEntries[size_t(last)].id);
    else if (!iEntries.empty())
        SelectEntry(iEntries.back().id);
    else
        NewServer();
    iUi->iHost2->setFocus();
}

NQuickConn::~NQuickConn() = default;

NQuickConn* NQuickConn::OpenForFrontWindow(NNewAddrBook& book,
                                           std::function<void(const CServerInfo&, bool createNew)> connectTo)
{
    const auto& front = NConnectionHooks::Shared().frontWindow;
    QWidget* parent = front ? front() : nullptr;
    auto* sheet = new NQuickConn(book, parent);
    sheet->Open([sheet, connectTo](int code) {
        if (code == 1 && sheet->ServerInfo()->iAddr.GetLength() > 0 && connectTo) {
            // The record and the flag are copied because the sheet is deleted soon after this
            // callback, while connectTo runs from a later turn of the event loop, when the sheet
            // is already hidden.
            CServerInfo record = *sheet->ServerInfo();
            record.iLocalSet = false;
            const bool newTab = sheet->iNewTab;
            QTimer::singleShot(0, [record, connectTo, newTab] { connectTo(record, newTab); });
        }
    });
    return sheet;
}

void NQuickConn::Open(std::function<void(int)> done)
{
    iDone = std::move(done);
    open();
}

void NQuickConn::Reload()
{
    iEntries = iGroup ? iBook.GetServersFromGroup(iGroup) : std::vector<NServerNode>{};
    // Entries with equal dates keep the book's order.
    std::stable_sort(iEntries.begin(), iEntries.end(),
                     [](const NServerNode& a, const NServerNode& b) { return a.date < b.date; });
}

// Returns a copy: a change has to be made in iEntries, as ReadFields and SetProxy do, or it is
// lost.
std::optional<NServerNode> NQuickConn::Selected() const
{
    for (const NServerNode& s : iEntries)
        if (s.id == iSelected) return s;
    return std::nullopt;
}

// Selects an entry with neither name nor address if there is one, so repeated clicks don't pile up
// blank entries; otherwise it inserts a new one. Returns 0 when the book refuses the insert.
ABObjectID NQuickConn::NewServer(const QString& address)
{
    // Text typed so far must be in the copy before the search, or an entry just being filled in
    // would pass for a blank one.
    ReadFields();
    for (const NServerNode& s : iEntries)
        if (s.name.empty() && s.address.empty()) {
            SelectEntry(s.id);
            if (!address.isEmpty()) iUi->iHost2->setText(address);
            iUi->iHost2->setFocus();
            return s.id;
        }
    NServerNode entry;
    entry.address = address.trimmed().toStdString();
    const ABObjectID id = iBook.InsertQuickConnectEntry(entry);
    if (!id) return 0;
    iCreated.push_back(id);
    // This replaces the copies with the book's state. SelectEntry then reads the form, which still
    // shows the previous entry, back into that entry's fresh copy.
    Reload();
    SelectEntry(id);
    iUi->iHost2->setFocus();
    return id;
}

void NQuickConn::SetAddr(const QString& address, const char* scheme)
{
    NewServer(address);
    // Setting the combo from code does not send activated, so the two steps of that handler follow
    // by hand.
    iUi->iProtocolCombo->setCurrentIndex(iUi->iProtocolCombo->findData(ProtocolOfScheme(scheme)));
    ReadFields();
    ProtocolSet();
    iUi->iUser->setFocus();
}

void NQuickConn::SelectEntry(ABObjectID id)
{
    // Has to run before iSelected changes, as ReadFields writes to whichever entry iSelected
    // names.
    if (iSelected && iSelected != id) ReadFields();
    iSelected = id;
    // The remembered address belongs to the entry being left.
    iLastAddress.clear();
    ShowEntry();
}

void NQuickConn::ShowEntry()
{
    auto s = Selected();
    if (!s) return;
    // While this is set ReadFields does nothing, so a half-filled form can't overwrite the entry.
    iLoading = true;
    iPassword = iBook.Password(s->id);
    iProxyText = iBook.ProxyVal(s->id);
    iUi->iProtocolCombo->setCurrentIndex(std::max(0, iUi->iProtocolCombo->findData(s->protocol)));
    iUi->iHost2->setText(QString::fromStdString(s->address));
    iUi->iUser->setText(QString::fromStdString(s->user));
    // A key reference is never shown as password text; the field stays empty and ProtocolSet shows
    // the key's name instead.
    iUi->iPassword->setText(NSshKeyPassword::PasswordIsSshKey(iPassword) ? QString()
                                                                         : QString::fromStdString(iPassword));
    iUi->iRemote->setText(QString::fromStdString(s->rfolder));
    iUi->iPassive->setChecked(s->passive);
    iUi->iProxy->setChecked(s->proxySet);
    iLoading = false;
    // Comes after iLoading is cleared, because ProtocolSet ends by reading the fields back.
    ProtocolSet();
}

void NQuickConn::ReadFields()
{
    if (iLoading || !iSelected) return;
    for (NServerNode& s : iEntries) {
        if (s.id != iSelected) continue;
        s.protocol = iUi->iProtocolCombo->currentData().toInt();
        s.address = iUi->iHost2->text().trimmed().toStdString();
        s.user = iUi->iUser->text().trimmed().toStdString();
        s.rfolder = iUi->iRemote->text().trimmed().toStdString();
        s.passive = iUi->iPassive->isChecked();
        s.proxySet = iUi->iProxy->isChecked();
        // With a key chosen the password field is hidden and tells nothing, so the reference
        // stays.
        if (!NSshKeyPassword::PasswordIsSshKey(iPassword)) iPassword = iUi->iPassword->text().toStdString();
    }
}

// Fits the form to the selected entry's protocol: which controls work, whether a key still
// applies, which host is shown and what the labels say. It works from a copy of the entry, so
// callers read the fields first.
void NQuickConn::ProtocolSet()
{
    auto s = Selected();
    if (!s) return;
    const int p = s->protocol;
    const SEditorTraits& traits = ProtocolRow(p).editor;
    iUi->iPassive->setEnabled(traits.passive);
    iUi->iProxy->setEnabled(traits.quickConnectProxy);
    bool key = false;
    // A key reference is kept only if the protocol takes keys and the key still exists; otherwise
    // the password becomes empty.
    if (NSshKeyPassword::PasswordIsSshKey(iPassword)) {
        auto name =
            traits.sshKey ? NSshKeys::NameForId(NSshKeyPassword::DecodedSshKeyId(iPassword)) : std::nullopt;
        if (name) {
            key = true;
            iUi->iSshKeyField->setText(QString::fromStdString(*name));
        } else {
            iPassword.clear(); // the key is gone
        }
    }
    ShowSshKey(key);
    iUi->iSshKeyBtn->setVisible(traits.sshKey);
    iUi->iUser->setEnabled(!traits.signIn);
    iUi->iPassword->setEnabled(!traits.signIn);
    iUi->iRemote->setEnabled(traits.folders);
    const std::string preset = NServiceHosts::PresetHost(p);
    const std::string current = iUi->iHost2->text().trimmed().toStdString();
    // A protocol with a preset host replaces the typed one, which waits in iLastAddress. Typing
    // "files", switching to such a protocol and then to one without a preset brings "files" back.
    // Preset and remembered hosts are not saved there, so passing through several services keeps
    // the typed host.
    if (!preset.empty()) {
        if (!NServiceHosts::IsPresetHost(current) && !NServiceHosts::IsRememberedHost(current))
            iLastAddress = current;
        iUi->iHost2->setText(QString::fromStdString(preset));
        if (!traits.folders) iUi->iRemote->clear();
    } else if (NServiceHosts::IsPresetHost(current) || NServiceHosts::IsRememberedHost(current)) {
        iUi->iHost2->setText(QString::fromStdString(iLastAddress));
    }
    if (traits.accessKeys) {
        iUi->iPasswordLabel->setText(L("PasswordS3Label", "Secret key:"));
        iUi->iRemoteLabel->setText(L("BucketS3Label", "Bucket:"));
    } else {
        // With a key shown, ShowSshKey has already set the label for it.
        if (!key) iUi->iPasswordLabel->setText(L("PasswordLabel", "Password:"));
        iUi->iRemoteLabel->setText(L("RemoteS3Label", "Remote folder:"));
    }
    iUi->iHost2->setReadOnly(traits.fixedAddress);
    // Puts the host and folder changed above into the entry as well.
    ReadFields();
}

// Changes only what is visible; callers set iPassword themselves.
void NQuickConn::ShowSshKey(bool show)
{
    iUi->iPassword->setVisible(!show);
    iUi->iSshKeyField->setVisible(show);
    iUi->iSshKeyBtn->setChecked(show);
    iUi->iSshKeyBtn->setText(show ? QStringLiteral("No Key") : QStringLiteral("SSH Key"));
    iUi->iPasswordLabel->setText(show ? L("PasswordKey", "SSH key:") : L("PasswordLabel", "Password:"));
}

// The button has two uses. With a key set, the click removes it and null tells the caller there is
// no menu to show; otherwise the result is a menu of the stored keys, which deletes itself on
// closing.
QMenu* NQuickConn::SshKeyMenu()
{
    if (NSshKeyPassword::PasswordIsSshKey(iPassword)) {
        iPassword.clear();
        iUi->iPassword->clear();
        ShowSshKey(false);
        return nullptr;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sshKeyMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(L("EditKeys", "Edit Keys…"))->setEnabled(false);
    const auto keys = NSshKeys::Keys();
    if (!keys.empty()) menu->addSeparator();
    for (const auto& key : keys) {
        const long id = key.id;
        menu->addAction(QString::fromStdString(key.name), this, [this, id] { SshKeyChosen(id); });
    }
    return menu;
}

void NQuickConn::SshKeyChosen(long id)
{
    // The key may have gone since the menu was built; then the password stays as it was.
    auto name = NSshKeys::NameForId(id);
    if (!name) return;
    iPassword = NSshKeyPassword::SshKeyWithId(id);
    iUi->iSshKeyField->setText(QString::fromStdString(*name));
    ShowSshKey(true);
}

QMenu* NQuickConn::RecentMenu()
{
    // Lets the titles show what has just been typed.
    ReadFields();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qConnectMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Walks the date order backwards, so the newest entry is on top. User "anna" with display name
    // "files" gives "anna@files".
    for (auto it = iEntries.rbegin(); it != iEntries.rend(); ++it) {
        const QString title =
            it->DisplayName().empty()
                ? QStringLiteral("<new entry>")
                : QString::fromStdString(it->user.empty() ? it->DisplayName()
                                                          : it->user + "@" + it->DisplayName());
        QAction* item = menu->addAction(NABIcons::IconForProtocol(it->protocol), title);
        item->setCheckable(true);
        item->setChecked(it->id == iSelected);
        const ABObjectID id = it->id;
        connect(item, &QAction::triggered, this, [this, id] { SelectEntry(id); });
    }
    return menu;
}

void NQuickConn::SetProxy()
{
    if (!iSelected || !iUi->iProxy->isChecked()) return;
    auto s = Selected();
    // CServerInfo serves as the converter here: it splits the stored proxy text into host, user
    // and password, and below it joins them again.
    CServerInfo record;
    record.iProxy = iProxyText.c_str();
    record.SetFire(static_cast<uint16_t>(s ? s->proxy : 0));
    XString host, user, pass;
    record.GetProxy(host, user, pass);
    auto* sheet = new NProxy(this);
    sheet->SetHostUserPassMethod(host.Value ? host.Value : "", user.Value ? user.Value : "",
                                 pass.Value ? pass.Value : "", record.GetFirewall());
    sheet->Open([this, sheet](int code) {
        if (code != 1) {
            // Cancel leaves the old proxy text in place but turns the proxy off for this entry.
            iUi->iProxy->setChecked(false);
            return;
        }
        CServerInfo result;
        result.SetProxy(sheet->iSHost.c_str(), sheet->iSUser.c_str(), sheet->iSPass.c_str());
        result.SetFire(static_cast<uint16_t>(sheet->iIMethod));
        // Text and method stay in the sheet until OK writes them to the book with the rest.
        iProxyText = result.iProxy.Value ? result.iProxy.Value : "";
        for (NServerNode& e : iEntries)
            if (e.id == iSelected) e.proxy = result.iFire;
    });
}

void NQuickConn::ButtonPressed(int tag, bool commandKey)
{
    iOK = tag == 1;
    iNewTab = iOK && commandKey;
    if (iOK) {
        ReadFields();
        auto s = Selected();
        // Returns before iDone is taken, so the sheet can be ended again later.
        if (!s || s->address.empty()) return; // nothing to connect to: the sheet stays
        // The entry, its password and its proxy text are stored by separate calls, and all three
        // must precede CServerInfoOfOryginal, which builds the record from the book.
        iBook.UpdateServer(*s);
        iBook.SetPass(s->id, iPassword);
        iBook.SetProxyVal(s->id, iProxyText);
        // An entry never filled in goes.
        for (const NServerNode& e : iBook.GetServersFromGroup(iGroup))
            if (e.address.empty() && e.id != s->id) {
                iBook.RemoveEntry(e.id);
                // At most one blank entry is removed for each connection.
                break;
            }
        iServerInfo = iBook.CServerInfoOfOryginal(s->id);
        // A password the person chose not to keep still serves this connection.
        if (!iPassword.empty() && iBook.Password(s->id).empty()) iServerInfo.iPass = iPassword.c_str();
        // Reloaded after the removal, so that the saved position matches the list the next sheet
        // will build.
        Reload();
        for (size_t i = 0; i < iEntries.size(); ++i)
            if (iEntries[i].id == s->id) UserDefaults::Standard().SetInteger("QuickSelection", int64_t(i));
    } else {
        // Cancel forgets the entries this sheet made.
        for (ABObjectID id : iCreated)
            iBook.RemoveEntry(id);
    }
    // Taking the callback out first means a rejected signal during done finds none and can't end
    // the sheet twice. The sheet outlives the call, so done can still read ServerInfo.
    auto done = std::move(iDone);
    iDone = nullptr;
    hide();
    if (done) done(tag);
    deleteLater();
}
