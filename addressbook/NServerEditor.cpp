/*
 * Runs the panel that edits one server entry: Load copies the entry into iServer and the widgets,
 * and Accept reads the widgets back and writes record, password and proxy text to the address
 * book. Some state has no faithful widget: iPassword may hold a reference to an SSH key instead of
 * text, iProxyText holds the packed proxy, and iLastAddr the address that a preset host pushed
 * out. SetProtocol applies the protocol's traits to labels and controls, so it must run after
 * iServer and the fields are filled. An iServer.id of 0 means that no stored entry is being
 * edited. Favourite folders and a browsed remote folder go to the store at once, without waiting
 * for Accept.
 */
#include "addressbook/NServerEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "CServerInfo.h"
#include "Localization.h"
#include "NAppRights.h"
#include "QuestionRules.h"
#include "UserDefaults.h"
#include "NPermissions.h"
#include "NPrefs.h"
#include "addressbook/NConnectionHooks.h"
#include "ProtocolTable.h"
#include "addressbook/NABModels.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NPasswordTransformer.h"
#include "addressbook/NProxy.h"
#include "addressbook/NServiceHosts.h"
#include "clients/sftp/NSshKeys.h"
#include "clients/webdav/WebDavText.h"
#include "ui_NewAddrBook.h"
#include "NFormat.h"

namespace {

// The number is what the record stores, the text is only the label. Load falls back to the first
// row when a stored number is not listed, so the order matters.
const std::pair<int64_t, const char*> kEncodings[] = {
    {0x08000100, "Unicode (UTF-8)"},
    {0x0201, "Western (ISO Latin 1)"},
    {0x0500, "Western (Windows Latin 1)"},
    {0x0000, "Western (Mac OS Roman)"},
    {0x0202, "Central European (ISO Latin 2)"},
    {0x0502, "Cyrillic (Windows)"},
    {0x0A01, "Japanese (Shift JIS)"},
    {0x0632, "Chinese (GB 18030)"},
    {0x0940, "Korean (EUC)"},
};

} // namespace

const std::vector<std::pair<int, const char*>>& EditorProtocols()
{
    // Built on the first call and kept for the life of the program. The titles are pointers taken
    // from the protocol table, not copies.
    static const std::vector<std::pair<int, const char*>> list = [] {
        std::vector<std::pair<int, const char*>> rows;
        for (const SProtocol& row : Protocols())
            rows.emplace_back(row.number, row.title);
        return rows;
    }();
    return list;
}

void FillProtocolMenu(QComboBox* menu)
{
    // The protocol number travels as item data, so the other methods find a protocol by value and
    // do not depend on its position in the menu.
    for (const auto& [number, title] : EditorProtocols())
        menu->addItem(NABIcons::SmallIconForProtocol(number), QString::fromUtf8(title), number);
    // An editor cannot switch a server to a service that signs in through a browser.
    auto* model = qobject_cast<QStandardItemModel*>(menu->model());
    // With a model of another kind the cast gives null, the loop ends at once and no item is
    // greyed.
    for (int i = 0; model && i < menu->count(); ++i) {
        const SEditorTraits& traits = ProtocolRow(menu->itemData(i).toInt()).editor;
        QStandardItem* item = model->item(i);
        if (traits.choosable || !item) continue;
        // A disabled item cannot be picked by the user, but setCurrentIndex can still select it,
        // so Load can show an existing server of such a protocol.
        item->setEnabled(false);
        const QString settings = QString::fromStdString(tarvo::foundation::UserDefaults::Standard().Path());
        // Passing the three values in one arg call replaces them in a single pass, so a percent
        // sign inside the title or the path is not taken for a place marker.
        item->setToolTip(L("ProtoSignInOnly", "%1 is not chosen here: it signs in through the web browser, "
                                              "with the client id set as “%2” in %3.")
                             .arg(item->text(),
                                  QString::fromLatin1(traits.clientIdKey ? traits.clientIdKey : ""),
                                  settings));
    }
}

NServerEditor::NServerEditor(NNewAddrBook& book, Ui::NewAddrBook& ui, QWidget* root)
    : QObject(root), iBook(book), iUi(ui), iRoot(root)
{
    FillProtocolMenu(iUi.iProtocolCombo);
    for (const auto& [number, title] : kEncodings)
        iUi.iEncodingCombo->addItem(QString::fromUtf8(title), QVariant::fromValue<qlonglong>(number));
    iUi.iPathsTable->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Path")});
    iUi.iPathsTable->horizontalHeader()->setStretchLastSection(true);
    iUi.iPathsTable->verticalHeader()->hide();
    iUi.iRemoteBtn->setEnabled(false); // until an entry is loaded
    iUi.iSshKeyField->hide();
    Wire();
}

void NServerEditor::Wire()
{
    connect(iUi.iRemoteBtn, &QPushButton::clicked, this, [this] { GetRemote(); });
    // activated is raised only by the user's choice, not by setCurrentIndex. The number must be in
    // iServer before SetProtocol runs, because SetProtocol reads it from there.
    connect(iUi.iProtocolCombo, qOverload<int>(&QComboBox::activated), this, [this] {
        if (iLoading) return;
        iServer.protocol = iUi.iProtocolCombo->currentData().toInt();
        SetProtocol(true);
    });
    // toggled is also raised when code changes the tick, so the dependent fields follow during
    // Load as well.
    connect(iUi.iPermBox, &QCheckBox::toggled, this, [this] { SetPerm(); });
    connect(iUi.iKeepAliveBox, &QCheckBox::toggled, this, [this] { SetNOOP(); });
    // textChanged also fires for setText. Load therefore has to fill iServer before it fills the
    // address, since the handler looks up iServer.protocol.
    connect(iUi.iAddress, &QLineEdit::textChanged, this,
            [this] { SetClearTextBox(ProtocolRow(iServer.protocol).editor); });
    // clicked, unlike toggled, ignores setChecked. Loading an entry with a proxy, or unticking the
    // box in code, does not open the proxy sheet.
    connect(iUi.iProxyBox, &QCheckBox::clicked, this, [this](bool on) {
        if (on) EditProxy();
    });
    connect(iUi.iProxyBtn, &QPushButton::clicked, this, [this] { EditProxy(); });
    connect(iUi.iLocalBtn, &QPushButton::clicked, this, [this] { ChooseLocal(); });
    connect(iUi.iChmodBtn, &QPushButton::clicked, this, [this] { ChooseChmod(); });
    connect(iUi.iAnonymousBtn, &QPushButton::clicked, this, [this] { Anonymous(); });
    connect(iUi.iAddPathBtn, &QPushButton::clicked, this, [this] { AddPath(); });
    connect(iUi.iShowPasswordBtn, &QToolButton::clicked, this, [this] { ShowPassword(); });
    connect(iUi.iRemovePathBtn, &QPushButton::clicked, this, [this] { RemovePath(); });
    // textEdited is raised by typing only. When Load blanks the field because the password is a
    // key reference, iPassword keeps that reference. Code that sets a new password through the
    // field must therefore set iPassword too.
    connect(iUi.iPasswordTF, &QLineEdit::textEdited, this,
            [this](const QString& text) { iPassword = text.toStdString(); });
    iUi.iSshKeyBtn->setCheckable(true);
    // A click on a checkable button has already flipped its state. While the menu is open no key
    // is chosen yet, so the tick is taken back; SshKeyChosen sets it again through ShowSshKey.
    // With no menu, SshKeyMenu has already updated the button.
    connect(iUi.iSshKeyBtn, &QToolButton::clicked, this, [this] {
        if (QMenu* menu = SshKeyMenu()) {
            iUi.iSshKeyBtn->setChecked(false);
            menu->popup(iUi.iSshKeyBtn->mapToGlobal(QPoint(0, iUi.iSshKeyBtn->height())));
        }
    });
    connect(iUi.iTabView, &QTabWidget::currentChanged, this, [this](int index) {
        // The favourite folders belong to ordinary servers only.
        if (index == 2 && (iGroupSortIndex >= AB_GROUP_BATCH || iGroupSortIndex == AB_GROUP_RECENT ||
                           !ProtocolRow(iServer.protocol).editor.folders))
            iUi.iTabView->setCurrentIndex(0);
    });
}

// Returns the first descendant of the details view with that tag, or null. The isValid test
// matters because a missing property converts to 0 and would otherwise match tag 0.
QWidget* NServerEditor::Tagged(int tag) const
{
    for (QWidget* w : iUi.iDetailsView->findChildren<QWidget*>())
        if (w->property("tag").isValid() && w->property("tag").toInt() == tag) return w;
    return nullptr;
}

// Gives at least three octal digits, padded with zeros: 493 becomes "755" and 5 becomes "005".
// Only the low 16 bits are used.
QString NServerEditor::ChModText(int mode)
{
    return QString::asprintf("%03o", mode & 0xFFFF);
}

// Reads the text as octal, so "755" gives 493. Empty text or a digit such as 8 makes the
// conversion fail and gives 0, which ReadFields then stores as the value.
int NServerEditor::ChModValue(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 8);
    return ok ? (value & 0xFFFF) : 0;
}

// Setting the widgets raises signals whose handlers read iServer, so the copy is taken first.
// SetProtocol comes after the fields because it looks at the password and, through
// SetClearTextBox, at the address.
void NServerEditor::Load(const NServerNode& server, int groupSortIndex)
{
    iLoading = true;
    iServer = server;
    iGroupSortIndex = groupSortIndex;
    // An entry with id 0 is not in the store, so there is no secret to look up and both texts
    // start empty.
    iPassword = server.id ? iBook.Password(server.id) : "";
    iProxyText = server.id ? iBook.ProxyVal(server.id) : "";
    iUi.iBookmarkName->setText(QString::fromStdString(server.name));
    // findData gives -1 for a protocol that is not in the menu; the first row is shown in that
    // case.
    iUi.iProtocolCombo->setCurrentIndex(std::max(0, iUi.iProtocolCombo->findData(server.protocol)));
    iUi.iAddress->setText(QString::fromStdString(server.address));
    iUi.iUserTF->setText(QString::fromStdString(server.user));
    // A key reference is not something to show as a password. The field stays blank here and
    // SetProtocol puts the key's name in its own field.
    iUi.iPasswordTF->setText(
        NSshKeyPassword::PasswordIsSshKey(iPassword) ? QString() : QString::fromStdString(iPassword));
    iUi.iRemoteTF->setText(QString::fromStdString(server.rfolder));
    // Browsing needs both a stored record to connect with and an installed hook; GetRemote checks
    // the two again when it is called.
    iUi.iRemoteBtn->setEnabled(server.id != 0 && NConnectionHooks::Shared().browseForFolder != nullptr);
    iUi.iLocalTF->setText(QString::fromStdString(server.lfolder));
    iUi.iPassiveBox->setChecked(server.passive);
    iUi.iConvertBox->setChecked(server.convertNN);
    iUi.iProtCBox->setChecked(server.protC);
    iUi.iProxyBox->setChecked(server.proxySet);
    iUi.iKeepAliveBox->setChecked(server.keepAlive);
    iUi.iKeepAliveSec->setValue(server.keepAliveVal);
    iUi.iPermBox->setChecked(server.chmod);
    iUi.iPermValue->setText(ChModText(server.chmodVal));
    const int enc = iUi.iEncodingCombo->findData(QVariant::fromValue<qlonglong>(server.encoding));
    iUi.iEncodingCombo->setCurrentIndex(enc >= 0 ? enc : 0);
    iUi.iHttpTF->setText(QString::fromStdString(server.http));
    iUi.iGetFileTF->setText(QString::fromStdString(server.getFilePath));
    iUi.iTabView->setCurrentIndex(0);
    // The remembered address belongs to the entry edited before and must not turn up in this one.
    iLastAddr.clear();
    iLoading = false;
    SetProtocol(false);
    ReloadPaths();
}

// Copies the widgets into iServer and iPassword. The proxy method and iProxyText are not read
// here, as EditProxy has already put them in place.
void NServerEditor::ReadFields()
{
    iServer.name = iUi.iBookmarkName->text().trimmed().toStdString();
    iServer.protocol = iUi.iProtocolCombo->currentData().toInt();
    iServer.address = iUi.iAddress->text().trimmed().toStdString();
    iServer.user = iUi.iUserTF->text().trimmed().toStdString();
    // While a key is in use the password field is blank, and reading it would lose the reference.
    // The password is not trimmed like the other texts, since spaces can be part of it.
    if (!NSshKeyPassword::PasswordIsSshKey(iPassword)) iPassword = iUi.iPasswordTF->text().toStdString();
    iServer.rfolder = iUi.iRemoteTF->text().trimmed().toStdString();
    iServer.lfolder = iUi.iLocalTF->text().trimmed().toStdString();
    iServer.passive = iUi.iPassiveBox->isChecked();
    iServer.convertNN = iUi.iConvertBox->isChecked();
    iServer.protC = iUi.iProtCBox->isChecked();
    iServer.proxySet = iUi.iProxyBox->isChecked();
    iServer.keepAlive = iUi.iKeepAliveBox->isChecked();
    iServer.keepAliveVal = iUi.iKeepAliveSec->value();
    iServer.chmod = iUi.iPermBox->isChecked();
    iServer.chmodVal = ChModValue(iUi.iPermValue->text());
    iServer.encoding = iUi.iEncodingCombo->currentData().toLongLong();
    iServer.http = iUi.iHttpTF->text().trimmed().toStdString();
    iServer.getFilePath = iUi.iGetFileTF->text().trimmed().toStdString();
}

// With nothing loaded there is nothing to write, and that counts as success, so a caller can call
// it without asking IsEditing first.
bool NServerEditor::Accept(std::string* error)
{
    if (!iServer.id) return true;
    ReadFields();
    // The record goes first, then the password, then the proxy text; the first write that fails
    // skips the rest.
    const bool ok = iBook.UpdateServer(iServer) && iBook.SetPass(iServer.id, iPassword) &&
                    iBook.SetProxyVal(iServer.id, iProxyText);
    if (!ok && error)
        *error =
            iBook.LastError().empty() ? "The address book could not store the server." : iBook.LastError();
    // Listeners hear of the change only when all three writes succeeded.
    if (ok && iChanged) iChanged(iServer.id);
    return ok;
}

// Keeps an address only if it is not a preset host. Say the user typed host A, picks a service
// with preset B, then one with preset C: A is kept at the first switch, B is ignored at the
// second, and a later switch to an ordinary protocol brings A back.
void NServerEditor::setILastAddress(const std::string& address)
{
    if (!NServiceHosts::IsPresetHost(address)) iLastAddr = address;
}

// Applies the option traits to the controls found by their tag; a tag that no widget carries is
// skipped. SetNOOP and SetPerm come last because they ask whether their boxes are enabled, which
// the calls above may have changed.
void NServerEditor::EnableOptions(int p)
{
    const SEditorTraits& traits = ProtocolRow(p).editor;
    auto enable = [this](int tag, bool on) {
        if (QWidget* w = Tagged(tag)) w->setEnabled(on);
    };
    enable(1, traits.passive);
    enable(2, traits.serverOptions);
    SetClearTextBox(traits);
    enable(4, traits.proxy);
    iUi.iProxyBtn->setEnabled(traits.proxy);
    // The tick is removed as well as greyed, because ReadFields takes proxySet from the tick even
    // on a disabled box.
    if (!traits.proxy) iUi.iProxyBox->setChecked(false);
    enable(5, traits.serverOptions);
    enable(7, traits.proxy);
    iUi.iPermBox->setText(traits.accessKeys ? L("ABS3UpPerm", "Make uploaded files public")
                                            : L("ABUpPerm", "Set permissions of uploaded files"));
    // With access keys the box only chooses whether uploads are public, so the row with the octal
    // value has no use and is hidden.
    iUi.iPermRow->setVisible(!traits.accessKeys);
    enable(10, !traits.signIn);
    // For a sign-in service the encoding is fixed to the UTF-8 row.
    if (traits.signIn)
        iUi.iEncodingCombo->setCurrentIndex(
            iUi.iEncodingCombo->findData(QVariant::fromValue<qlonglong>(0x08000100)));
    SetNOOP();
    SetPerm();
}

// One checkbox serves two meanings. It is enabled for protocols with a protected data channel, or
// for those with clearTextOnHttp when the typed address parses with the scheme http; changing that
// address to https greys it. Only the enabled state, label and tool tip change, the tick stays as
// it was.
void NServerEditor::SetClearTextBox(const SEditorTraits& traits)
{
    SDavAddress address;
    const bool plainHttp = traits.clearTextOnHttp &&
                           ParseDavAddress(iUi.iAddress->text().trimmed().toStdString(), address) &&
                           address.iScheme == "http";
    iUi.iProtCBox->setEnabled(traits.dataProtection || plainHttp);
    iUi.iProtCBox->setText(
        traits.clearTextOnHttp
            ? L("ABClearTextHttp", kDavClearTextLabel)
            : L("ABProtC", "Accept a clear data channel when the server refuses a protected one"));
    iUi.iProtCBox->setToolTip(L("ABClearTextWarn",
                                "Anyone on the network between you and the server can read "
                                "what travels in clear text."));
}

// The seconds can be edited only if the box is both ticked and enabled; a ticked box may be greyed
// by the protocol.
void NServerEditor::SetNOOP()
{
    iUi.iKeepAliveSec->setEnabled(iUi.iKeepAliveBox->isChecked() && iUi.iKeepAliveBox->isEnabled());
}

// Besides a ticked and enabled box this needs the protocol's chmod trait, because the same box
// stays in use for the public-upload choice.
void NServerEditor::SetPerm()
{
    const bool on =
        iUi.iPermBox->isChecked() && iUi.iPermBox->isEnabled() && ProtocolRow(iServer.protocol).editor.chmod;
    iUi.iChmodBtn->setEnabled(on);
    iUi.iPermValue->setEnabled(on);
}

// Called by Load with false and by the menu with true. Only the user's choice may overwrite the
// address, the web address and the login; a load must leave the stored values alone.
void NServerEditor::SetProtocol(bool fromPopup)
{
    if (!iServer.id && !fromPopup) return;
    const int p = iServer.protocol;
    const SEditorTraits& traits = ProtocolRow(p).editor;
    // 1. SSH key, for SFTP only; a reference to a key that is gone becomes an empty password.
    bool key = false;
    // Three outcomes: a known key is shown by name, a reference whose key no longer exists is
    // cleared, and a protocol without SSH keys drops the reference so that it is not used as a
    // password.
    if (traits.sshKey && NSshKeyPassword::PasswordIsSshKey(iPassword)) {
        if (auto name = NSshKeys::NameForId(NSshKeyPassword::DecodedSshKeyId(iPassword))) {
            key = true;
            iUi.iSshKeyField->setText(QString::fromStdString(*name));
        } else {
            iPassword.clear();
        }
    } else if (!traits.sshKey && NSshKeyPassword::PasswordIsSshKey(iPassword)) {
        iPassword.clear();
    }
    // This also sets the password label, so it has to run before the labels in step 5, which
    // replace it for access keys.
    ShowSshKey(key);
    iUi.iSshKeyBtn->setVisible(traits.sshKey);
    // 2 and 3. The options.
    EnableOptions(p);
    // 4. User, password and remote folder.
    const bool signIn = traits.signIn;
    iUi.iUserTF->setEnabled(!signIn);
    iUi.iPasswordTF->setEnabled(!signIn);
    iUi.iAnonymousBtn->setEnabled(!signIn && !traits.accessKeys);
    iUi.iRemoteTF->setEnabled(traits.folders);
    // 5. Labels.
    if (traits.accessKeys) {
        iUi.iPasswordLabel->setText(L("PasswordS3Label", "Secret key:"));
        iUi.iRemoteLabel->setText(L("BucketS3Label", "Bucket:"));
        iUi.iUserLabel->setText(L("UserS3Label", "Access key:"));
    } else {
        iUi.iRemoteLabel->setText(L("RemoteS3Label", "Remote folder:"));
        iUi.iUserLabel->setText(L("UserLabel", "User:"));
        // For a protocol with SSH keys the label is left alone, because ShowSshKey has already
        // chosen between the key and the password text.
        if (!traits.sshKey) iUi.iPasswordLabel->setText(L("PasswordLabel", "Password:"));
    }
    // 6 and 7. Chosen by the user: the web address and the address of a service.
    if (fromPopup) {
        const std::string web = NServiceHosts::WebAddress(p);
        // A protocol without a web address leaves what the user has entered.
        if (!web.empty()) iUi.iHttpTF->setText(QString::fromStdString(web));
        const std::string current = iUi.iAddress->text().trimmed().toStdString();
        const std::string preset = NServiceHosts::PresetHost(p);
        if (!preset.empty()) {
            // The current address has to be remembered before the next line replaces it.
            setILastAddress(current);
            iUi.iAddress->setText(QString::fromStdString(preset));
            // The browser sign-in takes the place of a typed login. Clearing the field does not
            // raise textEdited, so iPassword is emptied separately.
            if (signIn) {
                iUi.iUserTF->clear();
                iUi.iPasswordTF->clear();
                iPassword.clear();
                if (!traits.folders) iUi.iRemoteTF->clear();
            }
        } else if (NServiceHosts::IsPresetHost(current) || NServiceHosts::IsRememberedHost(current)) {
            iUi.iAddress->setText(QString::fromStdString(iLastAddr));
        }
    }
    // 8. The address of a service is fixed.
    iUi.iAddress->setEnabled(!traits.fixedAddress);
    // 9. A batch server has no local folder of its own.
    const bool batch = iGroupSortIndex >= AB_GROUP_BATCH;
    if (batch) iUi.iLocalTF->clear();
    iUi.iLocalTF->setEnabled(!batch);
    iUi.iLocalBtn->setEnabled(!batch);
}

// Switches the widgets between password and key and nothing else; the caller has to bring
// iPassword into line.
void NServerEditor::ShowSshKey(bool show)
{
    iUi.iPasswordTF->setVisible(!show);
    iUi.iSshKeyField->setVisible(show);
    iUi.iSshKeyBtn->setChecked(show);
    iUi.iSshKeyBtn->setText(show ? QStringLiteral("No Key") : QStringLiteral("SSH Key"));
    iUi.iPasswordLabel->setText(show ? L("PasswordKey", "SSH key:") : L("PasswordLabel", "Password:"));
}

// Returns null when the click dropped the key in use, which tells the caller that there is no menu
// to open. Otherwise the caller pops up the menu, which deletes itself on closing.
QMenu* NServerEditor::SshKeyMenu()
{
    if (NSshKeyPassword::PasswordIsSshKey(iPassword)) {
        // A key is in use: the button drops it.
        iPassword.clear();
        iUi.iPasswordTF->clear();
        ShowSshKey(false);
        return nullptr;
    }
    auto* menu = new QMenu(iUi.iSshKeyBtn);
    menu->setObjectName(QStringLiteral("sshKeyMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* edit = menu->addAction(L("EditKeys", "Edit Keys…"));
    connect(edit, &QAction::triggered, this, [this] {
        if (iEditKeys) iEditKeys();
    });
    const auto keys = NSshKeys::Keys();
    if (!keys.empty()) menu->addSeparator();
    for (const auto& key : keys) {
        QAction* item = menu->addAction(QString::fromStdString(key.name));
        item->setData(QVariant::fromValue<qlonglong>(key.id));
        // The action fires after the key list of this call is gone, so the lambda takes a copy of
        // the id and not a reference to the key.
        const long id = key.id;
        connect(item, &QAction::triggered, this, [this, id] { SshKeyChosen(id); });
    }
    return menu;
}

// The key may have been removed while the menu was open; the password then stays as it was.
// Otherwise iPassword becomes a reference to the key, which Accept stores like any password.
void NServerEditor::SshKeyChosen(long id)
{
    auto name = NSshKeys::NameForId(id);
    if (!name) return;
    iPassword = NSshKeyPassword::SshKeyWithId(id);
    iUi.iPasswordTF->clear();
    iUi.iSshKeyField->setText(QString::fromStdString(*name));
    ShowSshKey(true);
}

// Does nothing unless the proxy box is ticked. CServerInfo serves as the converter here: the
// packed text goes in and GetProxy takes host, user and password out; on confirmation SetProxy
// packs them again.
void NServerEditor::EditProxy()
{
    if (!iServer.id || !iUi.iProxyBox->isChecked()) return;
    CServerInfo record;
    record.iProxy = iProxyText.c_str();
    record.SetFire(static_cast<uint16_t>(iServer.proxy));
    XString host, user, pass;
    record.GetProxy(host, user, pass);
    auto* sheet = new NProxy(iRoot ? iRoot->window() : nullptr);
    // A null part is replaced by an empty string before it is handed to the sheet.
    sheet->SetHostUserPassMethod(host.Value ? host.Value : "", user.Value ? user.Value : "",
                                 pass.Value ? pass.Value : "", record.GetFirewall());
    sheet->Open([this, sheet](int code) {
        // On any code but 1 the former proxy is kept. If there was none, the tick is removed, so
        // that the entry does not claim a proxy without details.
        if (code != 1) {
            if (iProxyText.empty()) iUi.iProxyBox->setChecked(false);
            return;
        }
        CServerInfo result;
        result.SetProxy(sheet->iSHost.c_str(), sheet->iSUser.c_str(), sheet->iSPass.c_str());
        result.SetFire(static_cast<uint16_t>(sheet->iIMethod));
        // Only the editor's copy changes here; the text and the method reach the store with
        // Accept.
        iProxyText = result.iProxy.Value ? result.iProxy.Value : "";
        iServer.proxy = result.iFire;
    });
}

// The dialog opens without blocking and deletes itself when closed. With this as the context of
// the connection, a choice made after the editor is destroyed is ignored.
void NServerEditor::ChooseLocal()
{
    auto* panel = new QFileDialog(iRoot ? iRoot->window() : nullptr, QStringLiteral("Local Folder"),
                                  iUi.iLocalTF->text());
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::fileSelected, this,
            [this](const QString& path) { iUi.iLocalTF->setText(path); });
    panel->open();
}

void NServerEditor::ChooseChmod()
{
    QWidget* window = iRoot ? iRoot->window() : nullptr;
    auto* sheet = new NPermissions(window);
    sheet->SetPermissions(ChModValue(iUi.iPermValue->text()));
    sheet->Begin(window, [this, sheet](int code) {
        // Converting to a number and back gives the text one form: "0644" is read as 420 and shown
        // as "644".
        if (code == 1)
            iUi.iPermValue->setText(ChModText(ChModValue(QString::fromStdString(sheet->iPermission))));
    });
}

void NServerEditor::Anonymous()
{
    NPrefs* prefs = NPrefs::Shared();
    bool ok = false;
    const QString text =
        QInputDialog::getText(iRoot ? iRoot->window() : nullptr, QStringLiteral("Anonymous Login"),
                              QStringLiteral("Password of anonymous logins (your e-mail address):"),
                              QLineEdit::Normal, QString::fromStdString(prefs ? prefs->AnonPass() : ""), &ok);
    if (!ok) return;
    // The text is saved as the preference even when it is empty, but an empty text leaves the
    // login fields unchanged.
    if (prefs) prefs->SetAnonPass(text.toStdString());
    if (text.isEmpty()) return;
    iUi.iUserTF->setText(QStringLiteral("anonymous"));
    iUi.iPasswordTF->setText(text);
    // setText does not raise textEdited, so the copy in iPassword is set here.
    iPassword = text.toStdString();
}

// Rebuilds the table from the store. It is emptied before the id is tested, so an entry without an
// id shows no rows from the previous one.
void NServerEditor::ReloadPaths()
{
    iUi.iPathsTable->setRowCount(0);
    if (!iServer.id) return;
    for (const NPathNode& p : iBook.GetPathsOf(iServer.id)) {
        const int row = iUi.iPathsTable->rowCount();
        iUi.iPathsTable->insertRow(row);
        auto* name = new QTableWidgetItem(QString::fromStdString(p.name));
        // The path's id is kept on the name cell; RemovePath reads it there to know which entry to
        // delete.
        name->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(p.id));
        iUi.iPathsTable->setItem(row, 0, name);
        iUi.iPathsTable->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(p.path)));
    }
}

void NServerEditor::AddPath()
{
    if (!iServer.id) return;
    bool ok = false;
    const QString path = QInputDialog::getText(
        iRoot ? iRoot->window() : nullptr, QStringLiteral("Favorite Folder"),
        QStringLiteral("Remote folder:"), QLineEdit::Normal, iUi.iRemoteTF->text(), &ok);
    if (!ok || path.trimmed().isEmpty()) return;
    // The folder is stored at once under the name "Folder", and the table is read again so that
    // the new row carries its id.
    iBook.AddPath(iServer.id, path.trimmed().toStdString(), "Folder");
    ReloadPaths();
}

// Asks the hook to browse from the stored record, so edits not yet accepted have no part in the
// connection. It returns quietly without a hook or a stored entry.
void NServerEditor::GetRemote()
{
    const auto& browse = NConnectionHooks::Shared().browseForFolder;
    const std::optional<NServerNode> stored =
        iServer.id ? iBook.GetEntryForObjectID(iServer.id) : std::nullopt;
    if (!browse || !stored) return;
    const ABObjectID id = iServer.id;
    // The sheet works on a copy of the stored record; the chosen folder is
    // written at once, and shown if the editor still edits that entry.
    QPointer<NServerEditor> self(this);
    browse(iRoot ? iRoot->window() : nullptr, iBook.ServerInfoOf(*stored),
           [self, id](const std::string& folder) {
               if (!self) return;
               // The record is fetched again so that only the folder changes and anything stored
               // in the meantime is kept.
               std::optional<NServerNode> entry = self->iBook.GetEntryForObjectID(id);
               if (!entry) return;
               entry->rfolder = folder;
               // If the user has moved to another entry, the folder is still stored for the old
               // one but the panel is not touched.
               if (!self->iBook.UpdateServer(*entry) || self->iServer.id != id) return;
               self->iServer.rfolder = folder;
               self->iUi.iRemoteTF->setText(QString::fromStdString(folder));
           });
}

// Shows the password in the store, not the text being typed. It is fetched only after
// authorization is granted, and the answer is handled later in the callback, so the id is captured
// now to compare with the entry shown then.
void NServerEditor::ShowPassword()
{
    const ABObjectID id = iServer.id;
    if (id == 0) return;
    // The system bus is used unless iAuthorityBus supplies another one.
    const QDBusConnection bus = iAuthorityBus ? iAuthorityBus() : QDBusConnection::systemBus();
    NAppRights::IsUserAuthorized(bus, this, [this, id](bool granted) {
        // The answer may come after the selection moved on.
        if (!granted || iServer.id != id) return;
        const std::string password = iBook.Password(id);
        auto* alert = new QMessageBox(
            QMessageBox::Information, QString(),
            QString::fromStdString(FormatWithArguments(PLocalization::LookupUTF8("Password"), password)),
            QMessageBox::Ok, iRoot ? iRoot->window() : nullptr);
        alert->setObjectName(QStringLiteral("ShowPasswordAlert"));
        alert->setInformativeText(QStringLiteral("%1@%2").arg(QString::fromStdString(iServer.user),
                                                              QString::fromStdString(iServer.address)));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
    });
}

void NServerEditor::RemovePath()
{
    const int row = iUi.iPathsTable->currentRow();
    // currentRow is -1 when no row is current, and a cell without an item has no id to delete.
    if (row < 0 || !iUi.iPathsTable->item(row, 0)) return;
    iBook.RemoveEntry(iUi.iPathsTable->item(row, 0)->data(Qt::UserRole).toLongLong());
    ReloadPaths();
}
