/*
 * Keeps three holders of one side's tabs in step: iTabArray, the tab bar and the widget stack,
 * with the array and the bar sharing their indices. AddTab builds a view, connects its signals,
 * fills its pane and then selects it; RemoveTabAtIndex takes a view out again and picks the tab
 * that follows it. Both set iAdding while the array and the bar change, so that the bar's own
 * signal selects nothing half-way, and both finish through Select, which shows the view and
 * announces it. Saving writes the tabs as records to the user defaults, and loading replays those
 * records through AddTab.
 */
#include "window/NTabs.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "services/NAppHelp.h"
#include "services/NPrefs.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/foundation/UserDefaults.h"
#include "addressbook/NBatchGroupSource.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "browser/NBatchBrowser.h"
#include "window/NBrowserTab.h"
#include "window/NMainToolbar.h"
#include "window/NWindowDocument.h"
#include "window/WndController.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {
std::string HomeFolder()
{
    return QDir::homePath().toStdString();
}

QString ComputerName()
{
    return QString::fromStdString(NAppHelp::ComputerName());
}

// False for a missing path as well as for a plain file, so callers use it as the test before
// falling back to the home folder.
bool IsFolder(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).isDir();
}

// A local tab's title: the name of its folder (the folder itself for "/").
QString LocalTitle(const std::optional<std::string>& folder)
{
    // No folder and an empty one both count as the home folder.
    const std::string path = folder && !folder->empty() ? *folder : HomeFolder();
    // QFileInfo gives the part after the last slash: "/Users/Shared" becomes "Shared", while "/"
    // gives an empty name and falls through to the whole path.
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    return name.isEmpty() ? QString::fromStdString(path) : name;
}
} // namespace

NTabs::NTabs(int side, NPaneDelegate* document, QWidget* parent)
    : QWidget(parent), iSideNumber(side), iDocument(document), iTabBar(new QTabBar(this)),
      iStack(new QStackedWidget(this))
{
    iTabBar->setTabsClosable(true);
    iTabBar->setExpanding(false);
    iTabBar->setDocumentMode(true);
    iTabBar->setElideMode(Qt::ElideRight);
    iTabBar->setUsesScrollButtons(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(iTabBar);
    layout->addWidget(iStack, 1);
    // Handles a change made by the user in the bar. Changes made by AddTab, RemoveTabAtIndex and
    // Select run with iAdding set and are skipped here; the bar reports -1 when it has no tab
    // left.
    connect(iTabBar, &QTabBar::currentChanged, this, [this](int index) {
        if (!iAdding && index >= 0) Select(index);
    });
    connect(iTabBar, &QTabBar::tabCloseRequested, this, [this](int index) { CloseTabAtIndex(index); });
    // The bar paints its Window palette colour only with this on, and SetIColor sets the strip
    // colour through that palette role.
    iTabBar->setAutoFillBackground(true);
    SetIColor(StripColor(NAppHelp::DarkModeQuick()));
    iDeselectedColor = iColor;
}

// Runs while iTabArray still exists. The views are child widgets, which QWidget's destructor
// deletes only after this class's members are gone, so the document must be told about the panes
// here.
NTabs::~NTabs()
{
    DetachPanes();
}

void NTabs::DetachPanes()
{
    for (NBrowserView* view : iTabArray)
        DetachView(view);
}

void NTabs::DetachView(NBrowserView* view)
{
    // Both of the tab's panes: the batch pane is bound to the document too
    // once it was shown, whichever pane the tab shows now.
    DetachPane(view->FilePane());
    DetachPane(view->iBBrowser());
}

void NTabs::DetachPane(NFileBrowser* pane)
{
    // The document forgets the pane, and the pane asks nothing more of it.
    if (pane == nullptr) return;
    // The document is told first, because the pane's delegate is the way to reach it; after the
    // next line that link is gone. A second call for the same pane finds no delegate and does not
    // notify again.
    if (NPaneDelegate* doc = pane->Delegate()) doc->NFileBrowserDeallocated(pane);
    pane->SetDelegate(nullptr);
}

// Keeps titles to 28 characters, ellipsis included: 28 characters pass unchanged, while 29 become
// the first 27 plus the ellipsis. The tooltip gets the full title instead.
QString NTabs::TruncatedTitle(const QString& title)
{
    constexpr int kMax = 28;
    return title.size() > kMax ? title.left(kMax - 1) + QChar(0x2026) : title;
}

// A local tab with a folder ignores the title passed in and is named after the folder. The given
// title is used for remote tabs and for local tabs without a folder, which show the volume list.
NFileBrowser* NTabs::AddTab(const QString& title, bool local, const std::optional<std::string>& path)
{
    std::optional<std::string> folder = path;
    QString shown = title;
    // Only local folders are checked on disk; a remote path belongs to the server and is kept as
    // given. A local folder that has since been deleted turns into the home folder, and the title
    // follows it.
    if (local && folder) {
        if (folder->empty() || !IsFolder(*folder)) folder = HomeFolder();
        shown = LocalTitle(folder);
    }
    auto* view = new NBrowserView(iSideNumber, iDocument, iStack);
    view->iTitle = TruncatedTitle(shown);
    NFileBrowser* pane = view->FBrowser();
    // Both panes get the link back to the strip, so that either can reach it whichever one the tab
    // shows. The batch pane may not exist.
    pane->iTabs = this;
    if (NFileBrowser* batch = view->iBBrowser()) batch->iTabs = this;
    // Set before TypeChanged is connected, so giving the pane its first kind does not run the
    // handler below.
    pane->SetType(local ? BT_LOCAL : BT_REMOTE);
    // The window's title follows the panes' kinds and folders. A pane
    // that leaves its server (disconnected, or a connection refused)
    // takes the name of the local folder it shows again.
    auto wasRemote = std::make_shared<bool>(!local);
    connect(pane, &NFileBrowser::TypeChanged, this, [this, pane, wasRemote](int32_t kind) {
        const bool remote = kind == BT_REMOTE;
        const bool leftServer = *wasRemote && kind == BT_LOCAL;
        *wasRemote = remote;
        // Going from remote to local renames the tab, and the rename emits TabsChanged itself.
        // Other changes, such as local to remote, keep the title and only emit the signal.
        if (leftServer)
            SetTitleForTabWithBrowser(pane, LocalTitle(pane->iCurrentPathString()));
        else
            emit TabsChanged();
    });
    connect(pane, &NFileBrowser::FolderChanged, this, &NTabs::TabsChanged);
    connect(view, &NBrowserView::Focused, this, [this](NBrowserView* v) {
        const int index =
            static_cast<int>(std::find(iTabArray.begin(), iTabArray.end(), v) - iTabArray.begin());
        // A removed view lives on until the event loop deletes it and may still report focus. It
        // is no longer in iTabArray, so the search gives Count() and nothing is emitted.
        if (index < Count()) emit ActiveViewChanged(v, iSideNumber);
    });
    // Entering or leaving batch mode changes the selected tab's pane.
    connect(view, &NBrowserView::ActiveBrowserChanged, this, [this](NBrowserView* v) {
        // A background tab may change its pane too, but the window follows only the selected one.
        if (v == SelectedTab()) emit SelectedPaneChanged(v, iSideNumber);
    });
    // The first tab added to an empty bar becomes current at once and signals it. The flag holds
    // that back until the pane below has been filled.
    iAdding = true;
    iTabArray.push_back(view);
    iStack->addWidget(view);
    const int index = iTabBar->addTab(view->iTitle);
    iTabBar->setTabToolTip(index, shown);
    iTabBar->setMinimumHeight(iTabBar->sizeHint().height());
    iAdding = false;
    if (local) {
        if (folder) {
            // The path is set before the document is asked for the listing. If the listing fails,
            // the volume list takes its place; without a document the pane stays unfilled.
            pane->setICurrentPathString(folder);
            if (!iDocument || !iDocument->FillFileListFromDir(pane, *folder)) {
                if (iDocument) iDocument->FillVolumeList(pane);
            }
        } else if (iDocument) {
            iDocument->FillVolumeList(pane);
        }
    } else if (folder) {
        // Nothing is listed yet for a remote tab: the folder is only noted on the pane for use
        // after login.
        pane->iChangeDirAfterLogin = *folder;
    }
    // Comes after the filling, so receivers of ActiveViewChanged find the pane with its folder
    // already set.
    Select(index);
    emit TabsChanged();
    return pane;
}

// The common end of each change of tab. It ignores an index out of range, and it emits
// ActiveViewChanged even when the tab was already selected, so receivers must cope with repeats.
void NTabs::Select(int index)
{
    if (index < 0 || index >= Count()) return;
    // After a click the bar is already at the index and this is skipped. Otherwise setCurrentIndex
    // signals back into the constructor's handler, which would call Select a second time without
    // the flag.
    if (iTabBar->currentIndex() != index) {
        iAdding = true;
        iTabBar->setCurrentIndex(index);
        iAdding = false;
    }
    iStack->setCurrentWidget(iTabArray[static_cast<size_t>(index)]);
    emit ActiveViewChanged(iTabArray[static_cast<size_t>(index)], iSideNumber);
}

// Selects the tab and also moves the keyboard focus to its pane, which Select alone does not.
// False when the view is not in this strip.
bool NTabs::TabPressed(NBrowserView* view)
{
    auto it = std::find(iTabArray.begin(), iTabArray.end(), view);
    if (it == iTabArray.end()) return false;
    Select(static_cast<int>(it - iTabArray.begin()));
    view->Browser()->setFocus();
    return true;
}

// -1 stands for the last tab. Any other index out of range gives null and leaves the selection
// alone.
NBrowserView* NTabs::SetSelectedTabIndex(int index)
{
    if (index == -1) index = Count() - 1;
    if (index < 0 || index >= Count()) return nullptr;
    Select(index);
    return iTabArray[static_cast<size_t>(index)];
}

void NTabs::ChangeTabToNext(bool next)
{
    if (Count() == 0) return;
    const int count = Count();
    // Wraps at both ends. Going back adds count - 1 rather than subtracting 1, which keeps the sum
    // from turning negative: with 3 tabs, back from 0 is (0 + 2) % 3 = 2, and forward from 2 is 3
    // % 3 = 0.
    const int index = (SelectedTabIndex() + (next ? 1 : count - 1)) % count;
    TabPressed(iTabArray[static_cast<size_t>(index)]);
}

NFileBrowser* NTabs::RemoveTab()
{
    return RemoveTabAtIndex(SelectedTabIndex());
}

// Returns the pane of the tab selected afterwards, not the removed one, and null when the removal
// is refused. With no tab selected, RemoveTab passes -1 and is refused here.
NFileBrowser* NTabs::RemoveTabAtIndex(int index)
{
    if (Count() < 2 || index < 0 || index >= Count()) return nullptr;
    NBrowserView* view = iTabArray[static_cast<size_t>(index)];
    // Read before anything is removed, since the bar picks a new current tab of its own while
    // removing.
    const int selected = SelectedTabIndex();
    iAdding = true;
    iTabArray.erase(iTabArray.begin() + index);
    iTabBar->removeTab(index);
    iStack->removeWidget(view);
    iAdding = false;
    // The document lets go of the panes now, while the view itself is deleted later from the event
    // loop. That keeps it alive for a caller that is still running inside one of its signals.
    DetachView(view);
    view->deleteLater();
    // The tab selected before stays selected; closing it selects its neighbour.
    int next =
        selected == index ? std::min(index, Count() - 1) : (selected > index ? selected - 1 : selected);
    Select(next);
    emit TabsChanged();
    return iTabArray[static_cast<size_t>(next)]->FBrowser();
}

void NTabs::CloseTabAtIndex(int index)
{
    // The tab the address book covers: its close button closes the address
    // book, and the tab shows its pane again.
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    if (book != nullptr && index >= 0 && index < Count() &&
        book->CoveredPane() == iTabArray[static_cast<size_t>(index)]) {
        book->Close();
        return;
    }
    RemoveTabAtIndex(index);
}

NFileBrowser* NTabs::RemoveTabWithBrowser(NFileBrowser* pane)
{
    const int index = IndexOfBrowser(pane);
    return index < 0 ? nullptr : RemoveTabAtIndex(index);
}

NBrowserView* NTabs::SelectedTab() const
{
    const int index = SelectedTabIndex();
    return index >= 0 ? iTabArray[static_cast<size_t>(index)] : nullptr;
}

// The bar's index is checked against the array because the two differ for a moment while a tab is
// added or removed. -1 means no usable selection.
int NTabs::SelectedTabIndex() const
{
    const int index = iTabBar->currentIndex();
    return index >= 0 && index < Count() ? index : -1;
}

NBrowserView* NTabs::TabAtIndex(int index) const
{
    return index >= 0 && index < Count() ? iTabArray[static_cast<size_t>(index)] : nullptr;
}

// Matches only the pane that FBrowser returns for a tab. IndexOfAnyPane also finds the other pane
// of a tab that can switch between file and batch mode.
int NTabs::IndexOfBrowser(const NFileBrowser* pane) const
{
    for (size_t i = 0; i < iTabArray.size(); ++i)
        if (pane && iTabArray[i]->FBrowser() == pane) return static_cast<int>(i);
    return -1;
}

std::vector<NFileBrowser*> NTabs::Browsers() const
{
    std::vector<NFileBrowser*> panes;
    for (NBrowserView* view : iTabArray)
        panes.push_back(view->FBrowser());
    return panes;
}

bool NTabs::AreThereAnyRemoteBrowsers() const
{
    for (NBrowserView* view : iTabArray)
        if (view->FBrowser()->Type() == BT_REMOTE) return true;
    return false;
}

// The label and iTitle take the shortened title, the tooltip the full one. The returned previous
// title is the shortened form, so putting it back cannot restore a long original.
std::optional<QString> NTabs::SetTitleForTabWithBrowser(NFileBrowser* pane, const QString& title)
{
    const int index = IndexOfBrowser(pane);
    if (index < 0) return std::nullopt;
    NBrowserView* view = iTabArray[static_cast<size_t>(index)];
    const QString previous = view->iTitle;
    view->iTitle = TruncatedTitle(title);
    iTabBar->setTabText(index, view->iTitle);
    iTabBar->setTabToolTip(index, title);
    emit TabsChanged();
    return previous;
}

void NTabs::SetBusyTab(bool busy, NFileBrowser* pane)
{
    const int index = IndexOfBrowser(pane);
    if (index < 0) return;
    iTabArray[static_cast<size_t>(index)]->iTabIsBusy = busy;
    iTabBar->setTabTextColor(index, busy ? BusyTextColor() : palette().color(QPalette::WindowText));
}

void NTabs::SetPathSelector(bool show)
{
    for (NBrowserView* view : iTabArray)
        view->SetPathSelector(show);
}

// Writes the labels again from iTitle; the tooltips stay as they are.
void NTabs::RefreshTabs()
{
    for (int i = 0; i < Count(); ++i)
        iTabBar->setTabText(i, iTabArray[static_cast<size_t>(i)]->iTitle);
}

// An empty strip returns before writing, so the records saved earlier under the key survive.
void NTabs::StoreTabsToPrefsAs(const std::string& key) const
{
    if (iTabArray.empty()) return;
    PropertyValue::Array records;
    const int selected = SelectedTabIndex();
    for (int i = 0; i < Count(); ++i) {
        NBrowserView* view = iTabArray[static_cast<size_t>(i)];
        NFileBrowser* pane = view->FBrowser();
        // Skipped tabs leave no record. If the selected tab is among them, no record is marked as
        // selected, and loading then ends on the last tab it added.
        if (!pane || pane->iRemoteZip) continue;
        PropertyValue::Dictionary record;
        record["Selected"] = PropertyValue::Bool(i == selected);
        record["Title"] = PropertyValue::String(view->iTitle.toStdString());
        // "-" marks a pane without a folder. LoadTabsFromPrefs turns it back into no path for a
        // local tab, which then opens on the volume list.
        const std::string folder = pane->iCurrentPathString().value_or("-");
        if (pane->Type() == BT_LOCAL) {
            record["Type"] = PropertyValue::String("L");
            record["PathNew"] = PropertyValue::String(folder);
            PropertyValue::Array expanded;
            for (const QString& name : pane->SaveExpandedItems())
                expanded.push_back(PropertyValue::String(name.toStdString()));
            record["ExpItems"] = PropertyValue::MakeArray(expanded);
            const QPointF scroll = pane->ScrollPosition();
            record["ExpItemsPosX"] = PropertyValue::Real(static_cast<float>(scroll.x()));
            record["ExpItemsPosY"] = PropertyValue::Real(static_cast<float>(scroll.y()));
        } else if (pane->Type() == BT_REMOTE) {
            record["Type"] = PropertyValue::String("R");
            record["Path"] = PropertyValue::String(pane->iRemotePath);
            record["LPathNew"] = PropertyValue::String(folder);
            // "NABServer" names the server's address-book entry; a server that
            // is not in the address book has none.
            const CServerInfo* server = pane->ConnectInfo();
            // Without this entry the record is still written, but AddRemoteTab refuses it on
            // loading because it has no server to look up.
            if (const auto id =
                    server ? std::static_pointer_cast<ABObjectID>(server->GetABObject()) : nullptr)
                record["NABServer"] = PropertyValue::String(NNewAddrBook::URIForObjectID(*id));
        } else {
            continue;
        }
        records.push_back(PropertyValue::MakeDictionary(record));
    }
    // Replaces the whole array. If every tab was skipped, an empty array is stored, which loading
    // treats like no saved tabs.
    UserDefaults::Standard().Set(key, PropertyValue::MakeArray(records));
}

// False means that no records were stored and one local tab was opened instead; true means that
// records were found, even if none could be restored. In both cases the strip ends up with a tab.
bool NTabs::LoadTabsFromPrefs(const std::string& keyOrFolder)
{
    const PropertyValue stored = UserDefaults::Standard().Object(keyOrFolder);
    if (!stored.IsArray() || stored.AsArray().empty()) {
        // With nothing stored, the argument may itself be the folder to open; a mere key is not a
        // folder and leads to the home folder.
        const std::string folder = IsFolder(keyOrFolder) ? keyOrFolder : HomeFolder();
        AddTab(ComputerName(), true, folder);
        return false;
    }
    NPrefs* prefs = NPrefs::Shared();
    // Without preferences the value is 2, the one that the local records below require, so local
    // tabs are restored by default.
    const int32_t startWith = prefs ? prefs->StartWith() : 2;
    const bool servers = prefs ? prefs->OnStartup() == 1 : UserDefaults::Standard().Bool("saveConn", true);
    NBrowserView* toSelect = nullptr;
    int loaded = 0;
    for (const PropertyValue& value : stored.AsArray()) {
        // Stored data is checked value by value: a malformed record is skipped, and a missing
        // title becomes "?", without giving up the remaining records.
        if (!value.IsDictionary()) continue;
        const PropertyValue::Dictionary& record = value.AsDictionary();
        auto get = [&record](const char* key) -> const PropertyValue* {
            auto it = record.find(key);
            return it == record.end() ? nullptr : &it->second;
        };
        const PropertyValue* type = get("Type");
        if (!type || !type->IsString()) continue;
        const PropertyValue* selectedValue = get("Selected");
        const bool selected = selectedValue && selectedValue->IsBool() && selectedValue->AsBool();
        const PropertyValue* titleValue = get("Title");
        const QString title = titleValue && titleValue->IsString()
                                  ? QString::fromStdString(titleValue->AsString())
                                  : QStringLiteral("?");
        if (type->AsString() == "L" && startWith == 2) {
            const PropertyValue* pathValue = get("PathNew");
            // Three cases: a missing path means the home folder, "-" means no folder, and any
            // other string is the folder. AddTab replaces it if it no longer exists.
            std::optional<std::string> path = HomeFolder();
            if (pathValue && pathValue->IsString())
                path = pathValue->AsString() == "-" ? std::nullopt
                                                    : std::optional<std::string>(pathValue->AsString());
            if (path) path = NAppHelp::StringByResolvingSymlinksAndAliasesFor(*path);
            NFileBrowser* pane = AddTab(title, true, path);
            if (!pane) continue;
            if (const PropertyValue* expanded = get("ExpItems"); expanded && expanded->IsArray()) {
                QStringList names;
                for (const PropertyValue& name : expanded->AsArray())
                    if (name.IsString()) names.append(QString::fromStdString(name.AsString()));
                pane->RestoreExpandedItems(names);
            }
            const PropertyValue* x = get("ExpItemsPosX");
            const PropertyValue* y = get("ExpItemsPosY");
            if (x && y) {
                const QPointF point(x->AsReal(), y->AsReal());
                // Waits until control is back in the event loop, after the expanded items have
                // been restored. With the pane as context, the call is dropped if the pane is
                // deleted first.
                QTimer::singleShot(0, pane, [pane, point] { pane->SetScrollPosition(point); });
            }
            ++loaded;
            // AddTab has just selected the new tab, so SelectedTab is the one made from this
            // record. It is only remembered, since each later AddTab moves the selection again.
            if (selected) toSelect = SelectedTab();
        } else if (type->AsString() == "R" && servers) {
            if (!AddRemoteTab(title, record)) continue;
            ++loaded;
            if (selected) toSelect = SelectedTab();
        }
        // "B" records and remote servers that are not in the address book
        // are skipped.
    }
    // Records existed, but the preferences or failed lookups ruled all of them out; the strip must
    // still not stay empty.
    if (loaded == 0) {
        AddTab(ComputerName(), true, HomeFolder());
        return true;
    }
    if (toSelect) TabPressed(toSelect);
    return true;
}

// A remote tab of a stored record: the address-book entry it names,
// connected shortly after the window opened, in the folder it showed (a
// connection the pane was given in the meantime wins).
bool NTabs::AddRemoteTab(const QString& title, const PropertyValue::Dictionary& record)
{
    const auto text = [&record](const char* key) {
        auto it = record.find(key);
        return it != record.end() && it->second.IsString() ? it->second.AsString() : std::string();
    };
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    const std::string uri = text("NABServer");
    // These checks and the entry lookup come before AddTab, so a refused record leaves no
    // half-made tab behind.
    if (book == nullptr || !book->Store().IsOpen() || uri.empty()) return false;
    const std::optional<NServerNode> entry = book->Store().GetEntryForObjectURL(uri);
    if (!entry) return false;
    const CServerInfo server = book->Store().CServerInfoOfOryginal(entry->id);
    const QString folder = QString::fromStdString(text("Path"));
    NFileBrowser* pane = AddTab(title, false, folder.toStdString());
    if (pane == nullptr) return false;
    const std::string local = text("LPathNew");
    // The local folder is set now, although the pane is remote: it is the one that names the tab
    // once the pane leaves its server.
    pane->setICurrentPathString(IsFolder(local) ? local : HomeFolder());
    pane->SetConnectInfo(server);
    QPointer<NFileBrowser> alive(pane);
    // The lambda carries its own copies of the server and folder, because the record may be gone
    // after 100 ms. The window is looked up only then, and a pane without one is left unconnected.
    QTimer::singleShot(100, pane, [alive, server, folder] {
        NWindowDocument* window = alive ? NWindowDocument::WindowOf(alive) : nullptr;
        if (window != nullptr) window->ConnectRestoredPane(alive, server, folder);
    });
    return true;
}

// ---- colours ----

QColor NTabs::StripColor(bool dark)
{
    return dark ? QColor::fromRgbF(0.133f, 0.137f, 0.141f) : QColor::fromRgbF(0.784f, 0.776f, 0.784f);
}

QColor NTabs::BusyTextColor() const
{
    // Dimmed towards the strip, yet readable on it (the disabled text colour
    // all but vanishes there).
    const QColor text = palette().color(QPalette::WindowText);
    // Seven parts text to three parts strip, per channel: white text (1.0) on the dark strip's red
    // of 0.133 gives 0.7 + 0.04 = 0.74.
    auto mix = [](float a, float b) { return 0.7f * a + 0.3f * b; };
    return QColor::fromRgbF(mix(text.redF(), iColor.redF()), mix(text.greenF(), iColor.greenF()),
                            mix(text.blueF(), iColor.blueF()));
}

void NTabs::SetIColor(const QColor& color)
{
    iColor = color;
    // Changes only the Window role in a copy of the bar's palette, so its other colours are kept.
    QPalette palette = iTabBar->palette();
    palette.setColor(QPalette::Window, color);
    iTabBar->setPalette(palette);
    iTabBar->update();
}

void NTabs::RefreshAsKey(bool key)
{
    iDeselectedColor = key ? iColor : QColor::fromRgbF(0.95f, 0.95f, 0.95f);
    iTabBar->update();
}

void NTabs::ThemeHasChanged(bool dark)
{
    SetIColor(StripColor(dark));
}

// ---- the address book and batch mode in a tab ----

int NTabs::IndexOfAnyPane(const NFileBrowser* pane) const
{
    // Looks at both panes of each tab, so a pane that is hidden at the moment still leads to its
    // tab. A null pane matches nothing, even where a tab has no batch pane.
    for (size_t i = 0; i < iTabArray.size(); ++i) {
        const NBrowserView* view = iTabArray[i];
        if (pane && (view->FilePane() == pane || view->iBBrowser() == pane)) return static_cast<int>(i);
    }
    return -1;
}

void NTabs::ShowAddressBook()
{
    NBrowserView* view = SelectedTab();
    if (!view) return;
    view->Browser()->setFocus();
    // Bound to the view, so closing the tab within the 100 ms cancels the call. The view is
    // captured now, so a later change of tab does not move the book.
    QTimer::singleShot(100, view, [view] {
        if (NNewAddrBookWindow* book = NNewAddrBookWindow::Shared()) book->ShowForTabs(view);
    });
}

void NTabs::AddressBookShown()
{
    auto* window = qobject_cast<WndController*>(this->window());
    if (!window) return;
    window->TemporarySetOne(true, nullptr);
    if (UserDefaults::Standard().Bool("ABinWindow", false)) return;
    auto* container = qobject_cast<NBrowserTab*>(parentWidget());
    // Decided after the call above: if a side is already collapsed, the layout is left as it is. A
    // missing container counts as too narrow.
    if ((!container || container->width() < 460) &&
        window->CollapsedSide() == WndController::WndCollapsedNone)
        window->TemporarySetOne(true, container);
}

void NTabs::AddressBookClosed()
{
    auto* window = qobject_cast<WndController*>(this->window());
    if (window && window->CollapsedSide() != WndController::WndCollapsedNone)
        window->TemporarySetOne(false, qobject_cast<NBrowserTab*>(parentWidget()));
}

bool NTabs::IsABOpenInTabs() const
{
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    auto* covered = book ? qobject_cast<NBrowserView*>(book->CoveredPane()) : nullptr;
    // The book may cover a tab of the other strip, so it counts only when the covered view's file
    // pane is found in this one.
    return covered && IndexOfAnyPane(covered->FilePane()) >= 0;
}

NFileBrowser* NTabs::SwitchBrowser(NFileBrowser* pane, const NBatchGroup* group)
{
    const int index = IndexOfAnyPane(pane);
    if (index < 0) return pane;
    NBrowserView* view = iTabArray[static_cast<size_t>(index)];
    QString title;
    if (group) {
        view->SwitchToBatchBrowser(true, *group);
        title = group->name;
    } else {
        view->SwitchToBatchBrowser(false);
        title = LocalTitle(view->FilePane()->iCurrentPathString());
    }
    // Asked for after the switch, because FBrowser then gives the new pane. The title is set
    // through that one, as SetTitleForTabWithBrowser would not find the pane that has just been
    // hidden.
    NFileBrowser* current = view->FBrowser();
    SetTitleForTabWithBrowser(current, title);
    if (auto* window = qobject_cast<WndController*>(this->window()))
        if (window->Toolbar()) window->Toolbar()->SetConnDisToolbarIcon(current);
    return current;
}

void NTabs::DelayedSwitchBrowser(const QVariantList& objects)
{
    if (objects.size() != 2) return;
    auto* pane = qobject_cast<NFileBrowser*>(objects[0].value<QObject*>());
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    if (!pane || !book) return;
    // The group is read from the store at this point, by the id in the second element, rather than
    // carried in the list.
    const NBatchGroup group = NBatchGroupSource::GroupOf(book->Store(), objects[1].toLongLong());
    SwitchBrowser(pane, &group);
}

// Maps either pane of a tab to the one it shows now, so a caller may hold on to an older pointer
// across a change of batch mode.
NFileBrowser* NTabs::CurrentFBrowser(NFileBrowser* pane) const
{
    const int index = IndexOfAnyPane(pane);
    return index < 0 ? pane : iTabArray[static_cast<size_t>(index)]->FBrowser();
}
