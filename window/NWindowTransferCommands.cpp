// The window's second set of commands on its selected pane: copy to the
// other side, upload and download by dialog, download to the default
// folder, download to a chosen folder, open, links by mail, duplicate the
// pane into a new window, duplicate items and make links.
#include "window/NWindowDocument.h"

#include <unistd.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include "ProtocolTable.h"
#include "Localization.h"
#include "NFormat.h"
#include "NAppHelp.h"
#include "MyDocumentController.h"
#include "NPrefs.h"
#include "NZIP.h"
#include "QuestionRules.h"
#include "UserDefaults.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "platform/ui/PAlert.h"
#include "platform/ui/PSheet.h"
#include "services/NDownloadItem.h"
#include "services/NWindowSheets.h"
#include "window/NTabs.h"
#include "window/NWindowHooks.h"
#include "window/NUploadPanel.h"
#include "window/WndController.h"

// Empty by default, in which case OpenUrl hands links to the desktop. Once set, it receives them
// instead.
std::function<void(const QUrl&)> NWindowDocument::sOpenUrl;

namespace {

// The chosen rows of the pane without "..".
std::vector<NFileBrowserRow*> Chosen(NFileBrowser* pane, bool contextMenu)
{
    std::vector<NFileBrowserRow*> rows;
    // Rows without an item are dropped as well, and callers such as UploadTo and MakeAlias rely on
    // that when they use iItemID() untested.
    for (NFileBrowserRow* row : pane->ChosenRows(contextMenu))
        if (row != nullptr && row->iName != ".." && row->iItemID() != nullptr) rows.push_back(row);
    return rows;
}

QString JoinRemote(const QString& folder, const QString& relative)
{
    // Avoids a doubled slash at the root: "/" and "a" give "/a", while "/pub" and "docs/a" give
    // "/pub/docs/a".
    return folder.endsWith('/') ? folder + relative : folder + '/' + relative;
}

// True when a new file can be made in the folder: tried, not guessed from
// the permission bits.
bool TakesNewFiles(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    // Qt fills in the X characters with a unique name and removes the file when the probe goes out
    // of scope, so no existing file is touched.
    QTemporaryFile probe(folder + "/.tarvo-probe-XXXXXX");
    return probe.open();
}

std::string Message(const char* key, const QString& argument)
{
    return FormatWithArguments(PLocalization::LookupUTF8(key), argument.toStdString());
}

void OpenUrl(const QUrl& url)
{
    if (NWindowDocument::sOpenUrl)
        NWindowDocument::sOpenUrl(url);
    else
        QDesktopServices::openUrl(url);
}

void ShowPreferencesPanel(int panel)
{
    // Does nothing until the application has installed the hook.
    if (NWindowHooks::Shared().showPreferences) NWindowHooks::Shared().showPreferences(panel);
}

} // namespace

NFileBrowser* NWindowDocument::SelectedPane() const
{
    return iWindow ? iWindow->SelectedBrowser() : nullptr;
}

NFileBrowserPane* NWindowDocument::OppositeOf(NFileBrowserPane* side) const
{
    // Null for a null side and for an opposite that is not an NFileBrowserPane, so callers can
    // pass the result of Bind straight in and test once.
    return side ? dynamic_cast<NFileBrowserPane*>(side->iOppositeBrowser) : nullptr;
}

bool NWindowDocument::UpDownCopy(NFileBrowser* sender)
{
    NFileBrowser* pane = sender != nullptr ? sender : SelectedPane();
    return pane != nullptr && iLink->UpDownCopy(pane);
}

// The type of the source pane is not tested here; AddToTM and UploadItems both turn a remote
// source away before calling. False means that there was no connected remote pane opposite, or
// that the document did not start the copy.
bool NWindowDocument::UploadToOpposite(NFileBrowser* pane, bool contextMenu)
{
    NFileBrowserPane* side = Bind(pane);
    NFileBrowserPane* opposite = OppositeOf(side);
    // Up from a local pane only to a connected remote pane opposite.
    if (opposite == nullptr || opposite->Type() != BT_REMOTE || !opposite->iFtp ||
        !opposite->iFtp->iConnected.Get())
        return false;
    return iDocument->CopySelectedLocalFilesToRemote(side, NPaneLink::ItemsOfRows(Chosen(pane, contextMenu)));
}

// The selected pane sets the direction: a local one uploads to the pane opposite, a remote one
// downloads into the folder shown opposite. An archive listing on the local end stops the command
// either way.
void NWindowDocument::AddToTM(bool contextMenu)
{
    NFileBrowser* pane = SelectedPane();
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    if (side->Type() == BT_LOCAL) {
        if (!side->ContainsZipListing()) UploadToOpposite(pane, contextMenu);
        return;
    }
    NFileBrowserPane* opposite = OppositeOf(side);
    // An empty path means that the local pane shows the volume list (see DuplicateBrowser), so
    // there is no folder to download into.
    if (side->Type() != BT_REMOTE || opposite == nullptr || opposite->Type() != BT_LOCAL ||
        opposite->ContainsZipListing() || opposite->iCurrentPathString.isEmpty())
        return;
    const SPaneItems rows = NPaneLink::ItemsOfRows(Chosen(pane, contextMenu));
    if (!rows.empty())
        iDocument->CopyRemoteFilesToLocal(rows, side, opposite->iCurrentPathString.toStdString());
}

void NWindowDocument::UploadItems()
{
    NFileBrowser* pane = SelectedPane();
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    // A pane that isn't remote sends its chosen items across without asking. Only a remote pane
    // opens the panel, where the user picks local files for its current folder.
    if (side->Type() != BT_REMOTE) {
        UploadToOpposite(pane, false);
        return;
    }
    // The title shows just the last part of the path: "/pub/www" gives "www". For "/" or a path
    // ending in a slash that part is empty, and the whole path is shown.
    const QString folder = QFileInfo(side->iRemotePath).fileName().isEmpty()
                               ? side->iRemotePath
                               : QFileInfo(side->iRemotePath).fileName();
    // The title needs some server name: the connection's own name first, then its address, then a
    // fixed word.
    QString server = QString::fromStdString(PStringToUTF8(side->iConnectInfo.iName.Get()));
    if (server.isEmpty()) server = QString::fromUtf8(side->iConnectInfo.iAddr.Value);
    if (server.isEmpty()) server = "remote";
    auto* panel = new NUploadPanel(iWindow, L("MenuUpload"));
    panel->setWindowTitle(QString::fromStdString(FormatWithArguments(
        PLocalization::LookupUTF8("MsgUpload2"), folder.toStdString(), server.toStdString())));
    QPointer<NFileBrowser> target(pane);
    QPointer<QFileDialog> alive(panel);
    // The panel and the pane can both go away while the sheet is open, hence the two guarded
    // pointers. The document side is looked up again through PaneOf, so no pointer to it is kept
    // across the wait. The file list is read first, and the panel is then released on Cancel as
    // well.
    PSheetQueue::Begin(iWindow, panel, [this, target, alive](int code) {
        if (!alive) return;
        const QStringList chosen = alive->selectedFiles();
        alive->deleteLater();
        NFileBrowserPane* side = target ? iLink->PaneOf(target) : nullptr;
        if (code != QDialog::Accepted || chosen.isEmpty() || side == nullptr) return;
        std::vector<std::string> paths;
        for (const QString& path : chosen)
            paths.push_back(QFile::encodeName(path).toStdString());
        iDocument->CopyLocalFilesToRemoteFromArray(paths, nullptr, side, false);
    });
}

// The target may belong to another window. Its owner's document runs the copy, not this one, since
// the remote pane belongs to that document. The source must be the selected local pane of this
// window.
void NWindowDocument::UploadTo(NFileBrowser* target, bool contextMenu)
{
    NFileBrowser* pane = SelectedPane();
    NFileBrowserPane* side = Bind(pane);
    NWindowDocument* owner = WindowOf(target);
    if (side == nullptr || side->Type() != BT_LOCAL || owner == nullptr) return;
    auto* remote = dynamic_cast<NFileBrowserPane*>(owner->DocumentPaneOf(target));
    if (remote == nullptr || remote->Type() != BT_REMOTE) return;
    std::vector<std::string> paths;
    for (NFileBrowserRow* row : Chosen(pane, contextMenu))
        if (row->iItemID()->iPath.GetLength() > 0) paths.push_back(row->iItemID()->iPath.Value);
    owner->Document()->CopyLocalFilesToRemoteFromArray(paths, nullptr, remote, false);
}

// Downloads the chosen items to the folder from the preferences. An unset or missing folder leads
// to an alert that offers the preferences panel; otherwise the user confirms the folder, unless
// "dontWarnDefDown" is set.
void NWindowDocument::UploadDownload(bool contextMenu)
{
    NFileBrowser* pane = SelectedPane();
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr || side->Type() != BT_REMOTE) return;
    NPrefs* prefs = NPrefs::Shared();
    const std::optional<std::string> folder = prefs ? prefs->DefDownPath() : std::nullopt;
    auto& defaults = tarvo::foundation::UserDefaults::Standard();
    // Tested on every call, because a folder that was fine when it was set may have been removed
    // or unmounted since.
    if (!folder || folder->empty() || !QFileInfo(QString::fromStdString(*folder)).isDir()) {
        auto* alert = new PAlert;
        alert->SetStyle(PAlert::kWarning);
        alert->SetMessageText(L("defDownNotAcc"));
        alert->SetInformativeText("The Default download folder is not set\nor doesn't exist. Set the proper "
                                  "download folder in the Preferences.");
        alert->AddButton(L("BtnCancel"), kAnswerCancel);
        alert->AddButton(L("OpenPrefs"), kAnswerNo);
        alert->SetEscapeCode(kAnswerCancel);
        alert->BeginSheet(iWindow, [alert](int code) {
            alert->deleteLater();
            if (code == kAnswerNo) ShowPreferencesPanel(3);
        });
        return;
    }
    const SPaneItems rows = NPaneLink::ItemsOfRows(Chosen(pane, contextMenu));
    if (rows.empty()) return;
    if (defaults.Bool("dontWarnDefDown", false)) {
        iDocument->DownloadSelectedItems(side, rows, true);
        return;
    }
    auto* alert = new PAlert;
    alert->SetStyle(PAlert::kInformational);
    alert->SetMessageText(L("downDefDown"));
    alert->SetInformativeText(
        QString::fromStdString(FormatWithArguments(PLocalization::LookupUTF8("downDefDown1"), *folder)));
    alert->AddButton(L("BtnOK"), kAnswerOK);
    alert->AddButton(L("TitChDir"), kAnswerNo);
    alert->AddButton(L("BtnCancel"), kAnswerCancel);
    alert->SetEscapeCode(kAnswerCancel);
    alert->SetSuppressionButton(L("obsDontShow"));
    QPointer<NFileBrowser> target(pane);
    // The items are captured by value, so the download takes what was chosen when the command was
    // given, even if the selection changes while the alert is up.
    alert->BeginSheet(iWindow, [this, alert, target, rows](int code) {
        // Stored whichever button closed the alert, and read before the alert is released.
        tarvo::foundation::UserDefaults::Standard().SetBool("dontWarnDefDown", alert->SuppressionChecked());
        alert->deleteLater();
        NFileBrowserPane* side = target ? iLink->PaneOf(target) : nullptr;
        if (code == kAnswerOK && side != nullptr)
            iDocument->DownloadSelectedItems(side, rows, true);
        else if (code == kAnswerNo)
            ShowPreferencesPanel(3);
    });
}

// Works from either side: with a local pane selected, the remote pane opposite becomes the source.
// The sheet is then filled with a proposed source and folder, and FinishDownloadItem does the rest
// once it is accepted.
void NWindowDocument::DownloadFileOrFolder(bool contextMenu)
{
    NFileBrowser* pane = SelectedPane();
    NFileBrowserPane* side = Bind(pane);
    if (side != nullptr && side->Type() != BT_REMOTE) side = OppositeOf(side);
    if (side == nullptr || side->Type() != BT_REMOTE || !side->iFtp) return;
    NFileBrowserPane* opposite = OppositeOf(side);
    QString folder =
        opposite != nullptr && opposite->Type() == BT_LOCAL ? opposite->iCurrentPathString : QString();
    // Reached when the pane opposite is missing, remote or showing the volume list.
    if (folder.isEmpty())
        folder = QString::fromStdString(NAppHelp::RealDirectory(0x69737364 /* 'issd': Downloads */));
    // The chosen rows belong to the selected pane, so they count only if that pane is the remote
    // source. With a local pane selected the list stays empty.
    const std::vector<NFileBrowserRow*> rows =
        side->View() == pane ? Chosen(pane, contextMenu) : std::vector<NFileBrowserRow*>{};
    QStringList paths;
    for (NFileBrowserRow* row : rows)
        paths << JoinRemote(side->iRemotePath, row->RelativePath());
    const QString getFile = QString::fromStdString(PStringToUTF8(side->iConnectInfo.iGetFile.Get()));
    // The proposed source is the chosen paths, else the connection's iGetFile, else the remote
    // folder itself.
    const QString shown = !paths.isEmpty()     ? paths.join(", ")
                          : !getFile.isEmpty() ? getFile
                                               : side->iRemotePath;
    auto* sheet = new NDownloadItem;
    sheet->SetSrcItem(shown);
    // Several items are taken as chosen; one may be edited into another.
    sheet->iSrcItem->setReadOnly(paths.size() > 1);
    sheet->setIDstPath(folder);
    // Items are handed on only when there are several. For none or one the list stays empty, which
    // tells FinishDownloadItem to go by the text in the sheet. Three chosen rows give a read-only
    // field and three items; one row gives an editable path and no items.
    const SPaneItems items = paths.size() > 1 ? NPaneLink::ItemsOfRows(rows) : SPaneItems{};
    QPointer<NFileBrowser> target(side->View());
    sheet->Begin(iWindow, [this, sheet, target, items](int code) {
        NFileBrowserPane* side = target ? iLink->PaneOf(target) : nullptr;
        if (code == 1 && side != nullptr) FinishDownloadItem(side, items, sheet->iName(), sheet->iDstPath());
    });
}

// Run after the sheet is accepted. The folder is tested first, then whether the pane is busy, and
// only then is the transfer started, so the user sees at most one message, about the first thing
// that failed.
void NWindowDocument::FinishDownloadItem(NFileBrowserPane* side, const std::vector<SPaneItem>& items,
                                         const QString& name, const QString& folder)
{
    if (!TakesNewFiles(folder)) {
        iSheets->ShowQuestion(Message("DownItemNoFolder", folder), 1, 0, [](int) {});
        return;
    }
    // Tested here and not when the sheet opens, as the pane can become busy in between.
    if (side->iLocked || side->iAsyncCommand != 0) {
        iSheets->ShowQuestion(PLocalization::LookupUTF8("StatBUSY"), 1, 0, [](int) {});
        return;
    }
    // An empty list means that the name from the sheet is the source. Otherwise the name only
    // serves the message for a refused download.
    const bool started = items.empty() ? iDocument->DownloadItem(side, name, folder)
                                       : iDocument->CopyRemoteFilesToLocal(items, side, folder.toStdString());
    if (!started) iSheets->ShowQuestion(Message("DownItemRefused", name.trimmed()), 1, 0, [](int) {});
}

// Three routes: local items are opened directly, members of an archive are unpacked and then
// opened, and remote items go through iLink. A given sender takes the place of the selected pane.
void NWindowDocument::OpenFile(bool contextMenu, NFileBrowser* sender)
{
    NFileBrowser* pane = sender != nullptr ? sender : SelectedPane();
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    const std::vector<NFileBrowserRow*> rows = Chosen(pane, contextMenu);
    if (rows.empty()) return;
    if (side->Type() == BT_LOCAL && !side->ContainsZipListing())
        iDocument->OpenSelectedFiles(NPaneLink::ItemsOfRows(rows));
    else if (side->Type() == BT_LOCAL)
        iDocument->OpenZipMembers(side, NPaneLink::ItemsOfRows(rows), NZIP::kUnpackOpen);
    else
        iLink->OpenFile(pane, rows);
}

void NWindowDocument::SendMailWithLink()
{
    NFileBrowserPane* side = Bind(SelectedPane());
    if (side == nullptr) return;
    // Asks the window system for the keys held at this moment, not those of the last event
    // handled.
    const bool option = (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0;
    const EWebLink link = CapabilitiesOf(side->iConnectInfo.iProtocol).webLink;
    const std::optional<QString> text = LinksOfChosenItems(link == EWebLink::Signed, nullptr, option);
    // Set before the text is looked at, so the pane is marked even when no mail is opened.
    if (link == EWebLink::FromInfo) side->iNeedRefresh = true;
    if (text && !text->isEmpty()) OpenUrl(MailUrlWithBody(*text));
}

QUrl NWindowDocument::MailUrlWithBody(const QString& text)
{
    QByteArray body = QUrl::toPercentEncoding(text);
    body.replace("&", "%26");
    // The body is already percent-encoded, and fromEncoded keeps it so: "a b&c" becomes
    // "mailto:?body=a%20b%26c", where the & can't begin a new field.
    return QUrl::fromEncoded("mailto:?body=" + body);
}

void NWindowDocument::DuplicateBrowser()
{
    NFileBrowser* pane = SelectedPane();
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr || (side->Type() == BT_LOCAL && side->ContainsZipListing())) return;
    if (side->Type() != BT_REMOTE && side->Type() != BT_LOCAL) return;
    auto* added = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
    // The document, its window and a free pane are all needed; without any one of them nothing is
    // copied over.
    NFileBrowser* target = added != nullptr && added->WC() != nullptr ? added->PaneForConnection() : nullptr;
    if (target == nullptr) return;
    if (side->Type() == BT_REMOTE) {
        // The new window logs in and lands in the pane's folder, or in the
        // folder of the one selected item.
        QString folder = side->iRemotePath;
        const std::vector<NFileBrowserRow*> rows = Chosen(pane, false);
        // A row inside an expanded folder has a relative path with a slash: "docs/a.txt" selected
        // in /pub makes the new window land in /pub/docs. A direct child such as "a.txt" leaves it
        // in /pub, as do several selected rows.
        if (rows.size() == 1) {
            const QString relative = rows.front()->RelativePath();
            const int slash = relative.lastIndexOf('/');
            if (slash > 0) {
                if (!folder.endsWith('/')) folder += '/';
                folder += relative.left(slash);
            }
        }
        added->ConnectPane(target, side->iConnectInfo, folder, true);
        return;
    }
    QPointF scroll;
    const QSet<QString> selection = pane->SaveSelection(&scroll);
    const QStringList expanded = pane->SaveExpandedItems();
    if (side->iCurrentPathString.isEmpty())
        added->iLink->FillVolumeList(target);
    else
        added->ShowLocalPath(target, side->iCurrentPathString, true);
    // Expanded folders come back before the selection, because a selected row may lie inside one
    // of them.
    target->RestoreExpandedItems(expanded);
    target->RestoreSelection(selection, scroll);
}

void NWindowDocument::MakeDuplicate(bool contextMenu)
{
    NFileBrowser* pane = SelectedPane();
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    // Local items are passed on as paths. The remaining panes, an archive listing included, pass
    // their items to DuplicateRemoteItems.
    if (side->Type() == BT_LOCAL && !side->ContainsZipListing()) {
        std::vector<std::string> paths;
        for (NFileBrowserRow* row : Chosen(pane, contextMenu))
            if (row->iItemID()->iPath.GetLength() > 0) paths.push_back(row->iItemID()->iPath.Value);
        iDocument->DuplicateLocalItems(side, paths);
        return;
    }
    iDocument->DuplicateRemoteItems(side, NPaneLink::ItemsOfRows(Chosen(pane, contextMenu)));
}

void NWindowDocument::MakeAlias(bool contextMenu)
{
    NFileBrowser* pane = SelectedPane();
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    // On a remote pane whose protocol gives signed web links, the command copies links through
    // CopyPath and makes nothing on disk. Other remote panes and archive listings end at the next
    // test.
    if (side->Type() == BT_REMOTE &&
        CapabilitiesOf(side->iConnectInfo.iProtocol).webLink == EWebLink::Signed) {
        CopyPath(contextMenu ? 19 : 1, false);
        return;
    }
    if (side->Type() != BT_LOCAL || side->ContainsZipListing()) return;
    for (NFileBrowserRow* row : Chosen(pane, contextMenu)) {
        const FileInfoClass* entry = row->iItemID();
        if (entry->iPath.GetLength() == 0) continue;
        const std::string path = entry->iPath.Value;
        // The link stands beside its target: "/home/a.txt" gets "/home/a.txt alias". symlink never
        // overwrites, so a second try on the same item fails and is reported. A failure does not
        // stop the items after it.
        if (::symlink(path.c_str(), (path + " alias").c_str()) == 0) continue;
        const std::string text = FormatWithArguments(std::string("Cannot create the alias. Error:\n%@"),
                                                     std::string(std::strerror(errno)));
        iSheets->ShowQuestion(text, 1, 0, [](int) {});
    }
    // All local panes in both strips are refreshed, since more than one can show the folder that
    // got the links.
    for (NTabs* strip : {iWindow->iLTab(), iWindow->iRTab()})
        for (NFileBrowser* each : strip->Browsers())
            if (each->Type() == BT_LOCAL) iLink->RefreshBrowser(each, false);
}
