/*
 * Chooses the view of the preview area that suits a row and fills it. Local rows are shown
 * straight from their path. Remote rows first show what the listing knows; a picture, sound or
 * movie is then fetched after a delay, and its progress, end and copy come back through the
 * FtpTask methods. The area's iCurrentPVBrowser ties the running preview to its pane:
 * StopPVInProgress clears it, so a fill sets it again after stopping the previous one. Pictures
 * and folder sizes are left to the image loader, which is aborted when the preview moves on.
 */
#include "window/NWindowPreview.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMimeDatabase>
#include <QStyle>
#include <QUrl>

#include "browser/EBrowserType.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/NPaneDelegate.h"
#include "document/EnablingRules.h"
#include "document/NQLPreviewMokt.h"
#include "engine/FileInfoClass.h"
#include "platform/ui/PDelayedCalls.h"
#include "platform/ui/PImagePreview.h"
#include "platform/ui/PMediaInfo.h"
#include "services/NAppHelp.h"
#include "services/NFormat.h"
#include "viewers/NImageLoader.h"
#include "viewers/NQLView.h"
#include "window/NPreviewArea.h"

namespace {
constexpr uint32_t kArchiveMember = 0x800;
constexpr int kIconSize = 256;

// Null and empty text are treated alike, and both give the fallback.
QString Text(const SharedText& text, const char* none = "")
{
    return text.Get() != nullptr && *text.Get() != '\0' ? QString::fromUtf8(text.Get())
                                                        : QString::fromLatin1(none);
}

bool IsUpDir(const NFileBrowserRow* row)
{
    return row->iName == QLatin1String("..");
}

QImage IconImage(const QIcon& icon)
{
    return icon.pixmap(kIconSize, kIconSize).toImage();
}
} // namespace

NWindowPreview::NWindowPreview(NPreviewArea* area)
    : iArea(area), iImageLoaderPV(std::make_unique<NImageLoader>(nullptr, nullptr))
{
    // The loader draws into the area's quick-look view, so the two are joined before the first
    // load.
    iImageLoaderPV->setIGeneralImageViewer(area->iQLView());
}

NWindowPreview::~NWindowPreview()
{
    // A waiting DelayedPreview call captures this object and would run on a destroyed one if it
    // were not cancelled.
    PDelayedCalls::Cancel(this);
}

QString NWindowPreview::GetPVPermissions(const std::string& path)
{
    struct stat st {};
    // lstat does not follow symbolic links, so a link shows its own mode and not that of its
    // target.
    if (path.empty() || lstat(path.c_str(), &st) != 0) return {};
    return QString::fromStdString(NAppHelp::GetPermString(uint16_t(st.st_mode)));
}

QString NWindowPreview::GetPVOwnerGroup(const std::string& path)
{
    struct stat st {};
    QString owner = QStringLiteral("?");
    QString groupName = QStringLiteral("?");
    if (!path.empty() && lstat(path.c_str(), &st) == 0) {
        // The record returned by getpwuid is static storage that a later call may overwrite, so
        // the name is copied at once. An id without an account leaves the "?", as in "?/users".
        if (const passwd* pw = getpwuid(st.st_uid)) owner = QString::fromLocal8Bit(pw->pw_name);
        if (const struct group* gr = getgrgid(st.st_gid)) groupName = QString::fromLocal8Bit(gr->gr_name);
    }
    return owner + QLatin1Char('/') + groupName;
}

QString NWindowPreview::VolumeUsage(const std::string& path)
{
    struct statvfs vfs {};
    // Some virtual file systems report zero blocks, which would make the fraction below a division
    // by zero.
    if (statvfs(path.c_str(), &vfs) != 0 || vfs.f_blocks == 0) return {};
    const double total = double(vfs.f_blocks) * double(vfs.f_frsize);
    // f_bavail leaves out the blocks reserved for the superuser, so these count as used. With 1000
    // blocks of which 300 are available, the result is "0.700000".
    const double available = double(vfs.f_bavail) * double(vfs.f_frsize);
    return QString::asprintf("%f", (total - available) / total);
}

void NWindowPreview::FillPreviewBatch()
{
    iArea->SetPreView(NPreviewArea::WndPreviewNone);
}

void NWindowPreview::FillPreviewLocalInfo(NFileBrowser* pane, NFileBrowserRow* row)
{
    if (!iPVDrawerIsOpen) return;
    // No row empties the preview, while a row without an entry, tested below, leaves the earlier
    // one standing.
    if (row == nullptr) {
        iArea->SetPreView(NPreviewArea::WndPreviewNone);
        return;
    }
    FileInfoClass* entry = row->iItemID();
    if (entry == nullptr) return;
    iArea->iCurrentPVBrowser = pane;
    // An entry without a path has nothing on disk to read. An archive member is still described
    // from its listing data, and other entries get an empty preview.
    if (entry->iPath.GetLength() == 0) {
        if (entry->iAttrib & kArchiveMember)
            FillPreviewGeneralInfo(row, std::nullopt, {}, {}, pane);
        else
            iArea->SetPreView(NPreviewArea::WndPreviewNone);
        return;
    }
    const std::string path = entry->iPath.Value;
    const QString owner = GetPVOwnerGroup(path);
    // The permission text of the listing wins, and the disk is asked only when that text is empty.
    const QString perm = Text(entry->iPerm).isEmpty() ? GetPVPermissions(path) : Text(entry->iPerm);
    if (entry->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_VOLUME)) {
        FillPreviewGeneralInfo(row, path, perm, owner, pane);
        // Volumes and the ".." row are not measured. The abort also ends a count still running for
        // the folder chosen before.
        if ((entry->iAttrib & WENX_ATTR_VOLUME) || IsUpDir(row)) {
            iImageLoaderPV->Abort();
        } else {
            // The loader is given the size label before the count starts, so that the count
            // belongs to this field.
            iImageLoaderPV->SetSizeField(qobject_cast<QLabel*>(iArea->Control(101)));
            iImageLoaderPV->CalculateFolderSize(path);
        }
        return;
    }
    if (IsPDFFile(path) || IsGraphicsFile(path)) {
        const QString file = QString::fromStdString(path);
        iArea->SetPreView(NPreviewArea::WndPreviewQuickLook);
        iArea->SetPVPath(file);
        const QString dim = PImagePreview::DimensionsText(PImagePreview::PixelSize(file));
        // The loader supplies the picture, which is why SetPreviewImage gets an empty image next.
        iImageLoaderPV->LoadImageFromFile(file);
        iArea->SetPreviewImage({}, row->iName, dim, row->iSize,
                               NFileBrowser::ConvertDateTimeFull(entry->iTime), owner, perm, file, pane);
        return;
    }
    if (IsSoundFile(path) || IsMovieFile(path)) {
        const QString file = QString::fromStdString(path);
        iArea->SetPreView(NPreviewArea::WndPreviewQuickLook);
        iArea->SetPVPath(file);
        iImageLoaderPV->LoadImageFromFile(file);
        iArea->SetPreviewImage({}, row->iName, {}, row->iSize,
                               NFileBrowser::ConvertDateTimeFull(entry->iTime), owner, perm, file, pane);
        // This comes last because the dimensions field was just filled with an empty text, and
        // because the answer is compared with the path set above.
        ShowMediaLength(file);
        return;
    }
    FillPreviewGeneralInfo(row, path, perm, owner, pane);
}

void NWindowPreview::ShowMediaLength(const QString& file)
{
    const QPointer<NPreviewArea> area = iArea;
    // The answer may arrive after the area is gone or another file was chosen. The guarded pointer
    // covers the first case and the path comparison the second. The preview object itself is not
    // captured, so it need not outlive the reading.
    PMediaInfo::Read(file, iArea, [area, file](const std::optional<PMediaInfo::SInfo>& info) {
        if (!area || !info || area->iPVPath() != file) return;
        if (auto* label = qobject_cast<QLabel*>(area->Control(NPreviewArea::kDimTag)))
            label->setText(PMediaInfo::Text(*info, &ConvertTimeLeft));
    });
}

// With a path, kind and icon come from the file on disk. Without one they come from the listing,
// and the perm and owner arguments are replaced, so such callers pass them empty.
void NWindowPreview::FillPreviewGeneralInfo(NFileBrowserRow* row, const std::optional<std::string>& path,
                                            const QString& perm, const QString& owner, NFileBrowser* pane)
{
    FileInfoClass* entry = row ? row->iItemID() : nullptr;
    if (entry == nullptr) return;
    const bool volume = entry->iAttrib & WENX_ATTR_VOLUME;
    const bool remote = pane != nullptr && pane->Type() == BT_REMOTE;
    // A volume takes precedence over the pane's type. Of the rest, remote entries get the general
    // view and local ones the quick-look view.
    iArea->SetPreView(volume   ? NPreviewArea::WndPreviewVolume
                      : remote ? NPreviewArea::WndPreviewGeneral
                               : NPreviewArea::WndPreviewQuickLook);
    QImage icon;
    QString kind;
    QString ownerUsage = owner;
    QString permText = perm;
    std::optional<QString> shownPath;
    if (path) {
        const QString file = QString::fromStdString(*path);
        // For a volume the owner field carries the used fraction instead of the owner.
        if (volume) ownerUsage = VolumeUsage(*path);
        // In the quick-look view the loader draws the file and the icon stays empty. The other
        // views need the icon.
        if (iArea->CurrentPVview() == NPreviewArea::WndPreviewQuickLook)
            iImageLoaderPV->LoadImageFromFile(file);
        else
            icon = IconImage(QFileIconProvider().icon(QFileInfo(file)));
        const QFileInfo info(file);
        kind =
            info.isDir() ? QFileIconProvider().type(info) : QMimeDatabase().mimeTypeForFile(file).comment();
        if (kind.isEmpty()) kind = QStringLiteral("?");
        shownPath = file;
    } else {
        if (entry->iAttrib & WENX_ATTR_FOLDER) {
            icon = IconImage(QIcon::fromTheme(QStringLiteral("folder"),
                                              QFileIconProvider().icon(QFileIconProvider::Folder)));
            kind = L("BFolder", "Folder");
        } else {
            // Only the name can tell the type here. The first matching type gives kind and icon,
            // and a name that matches none gets "?" and the generic icon.
            const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(row->iName);
            kind = types.isEmpty() ? QStringLiteral("?") : types.front().comment();
            const QIcon generic = QIcon::fromTheme(QStringLiteral("text-x-generic"),
                                                   QFileIconProvider().icon(QFileIconProvider::File));
            icon = IconImage(types.isEmpty() ? generic : QIcon::fromTheme(types.front().iconName(), generic));
        }
        permText = row->iAttr;
        ownerUsage = Text(entry->iUser) + QLatin1Char('/') + Text(entry->iGroup);
    }
    // The path is stored even when empty, so that the drawer's buttons cannot act on the file
    // shown before.
    iArea->SetPVPath(shownPath);
    iArea->SetPreviewImage(icon, row->iName, kind, row->iSize,
                           NFileBrowser::ConvertDateTimeFull(entry->iTime), ownerUsage, permText, shownPath,
                           pane);
}

void NWindowPreview::FillPreviewRemoteInfo(NFileBrowser* pane, NFileBrowserRow* row)
{
    // The earlier load and fetch are stopped before the drawer is tested, so a closed drawer does
    // not keep them running.
    iImageLoaderPV->Abort();
    StopPVInProgress(pane);
    if (!iPVDrawerIsOpen) return;
    iArea->iCurrentPVBrowser = pane;
    if (row == nullptr) {
        iArea->SetPreView(NPreviewArea::WndPreviewNone);
        return;
    }
    FileInfoClass* entry = row->iItemID();
    if (entry == nullptr) return;
    if (entry->iAttrib & WENX_ATTR_VIDEO) {
        iArea->SetPreView(NPreviewArea::WndPreviewWeb);
        const CString display = entry->DisplayName();
        const QString name = display.HasString() ? QString::fromStdU16String(display.Text()) : row->iName;
        const QIcon play = QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
        // The web view uses the arguments differently from the other views: the size goes where
        // they pass dimensions or kind, the permission text where they pass the size, and group
        // and user where they pass owner and permissions.
        iArea->SetPreviewImage(
            QIcon::fromTheme(QStringLiteral("video-x-generic"), play).pixmap(128, 128).toImage(), name,
            row->iSize.isEmpty() ? QStringLiteral("-") : row->iSize, Text(entry->iPerm, "-"),
            NFileBrowser::ConvertDateTimeFull(entry->iTime), Text(entry->iGroup, "-"),
            Text(entry->iUser, "-"),
            entry->iPath.GetLength() ? QString::fromUtf8(entry->iPath.Value) : QString(), pane);
        return;
    }
    const std::string name = row->iName.toStdString();
    // Only files recognised by name as picture, sound or movie are fetched. A PDF is not tested
    // for here, although FillPreviewRemotePath can show one.
    if (iArea->AutoPreview() && pane != nullptr && !IsUpDir(row) &&
        (entry->iAttrib & WENX_ATTR_FOLDER) == 0 &&
        (IsGraphicsFile(name) || IsSoundFile(name) || IsMovieFile(name))) {
        NPaneDelegate* delegate = pane->Delegate();
        if (std::optional<std::string> copy =
                delegate ? delegate->FileExistsInOffline(pane, row) : std::nullopt) {
            // The general information is filled first because the copy replaces only the picture,
            // dimensions and path.
            FillPreviewGeneralInfo(row, std::nullopt, {}, {}, pane);
            FillPreviewRemotePath(*copy);
            return;
        }
        // The row may be gone when the delay ends, so its path is kept and looked up again, and
        // the pane is held by a guarded pointer. Passing the pane as the call's object lets
        // StopPVInProgress cancel it. Choosing three pictures of one pane in quick succession thus
        // fetches only the last.
        const QPointer<NFileBrowser> target = pane;
        const QString path = row->RelativePath();
        PDelayedCalls::Perform(
            this, "DelayedPreview", kFetchDelay,
            [this, target, path] {
                if (target) DelayedPreview(target, path);
            },
            pane);
    }
    if (IsUpDir(row)) {
        iArea->SetPreView(NPreviewArea::WndPreviewNone);
        return;
    }
    // A row whose fetch is still waiting also gets here, so its listing data shows in the
    // meantime.
    FillPreviewGeneralInfo(row, std::nullopt, {}, {}, pane);
}

void NWindowPreview::StopPVInProgress(NFileBrowser* pane)
{
    // Cleared even for a null pane. A fetch that ends later then finds no current pane, and
    // FtpTask_CommandFinished answers false.
    iArea->iCurrentPVBrowser = nullptr;
    if (pane == nullptr) return;
    // A fetch can be in two stages: still waiting for its delay, which the cancel ends, or already
    // running, which the delegate stops.
    if (pane->Type() == BT_REMOTE) {
        PDelayedCalls::CancelWithObject(this, "DelayedPreview", pane);
        if (NPaneDelegate* delegate = pane->Delegate()) delegate->StopPVInProgress(pane);
    }
    if (QWidget* busy = iArea->BusyIndicator()) busy->hide();
    iImageLoaderPV->Abort();
}

void NWindowPreview::DelayedPreview(NFileBrowser* pane, const QString& relativePath)
{
    NFileBrowserRow* row = pane->GetRowNamed(relativePath);
    // The conditions are tested again because drawer, row and pane may have changed during the
    // delay.
    if (!iPVDrawerIsOpen || row == nullptr || row->iItemID() == nullptr || pane->Locked()) return;
    NPaneDelegate* delegate = pane->Delegate();
    // The progress display appears only if the delegate accepted the fetch.
    if (delegate == nullptr || !delegate->DelayedPreview(pane, row)) return;
    iArea->iPVProgress()->setText(QStringLiteral("0%"));
    iArea->iPVProgress()->show();
    if (QWidget* busy = iArea->BusyIndicator()) busy->show();
    iArea->iCurrentPVBrowser = pane;
}

void NWindowPreview::FtpTask_Progress(NFileBrowser*, const QString& text)
{
    iArea->iPVProgress()->setText(text);
}

bool NWindowPreview::FtpTask_CommandFinished(NFileBrowser* pane)
{
    if (QWidget* busy = iArea->BusyIndicator()) busy->hide();
    iArea->iPVProgress()->hide();
    NFileBrowser* current = iArea->iCurrentPVBrowser;
    // The indicators are hidden whichever pane finished, but the answer is true only if that pane
    // is still the one previewed.
    return current != nullptr && current == pane && current->Type() == BT_REMOTE;
}

void NWindowPreview::FtpTask_Copy(NFileBrowser*, const std::optional<std::string>& copy)
{
    if (copy)
        FillPreviewRemotePath(*copy);
    else
        iArea->iCurrentPVBrowser = nullptr;
}

void NWindowPreview::FillPreviewRemotePath(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (!info.isFile()) return;
    if (IsPDFFile(path) || IsGraphicsFile(path)) {
        // Pictures above 1,000,000 bytes go through the loader when the quick-look view is already
        // up, without reading their pixel size. One of 400,000 bytes is handed to the area
        // directly, with its dimensions, and so is a PDF of whatever size.
        if (!IsPDFFile(path) && info.size() > 1000000 &&
            iArea->CurrentPVview() == NPreviewArea::WndPreviewQuickLook) {
            iImageLoaderPV->LoadImageFromFile(file);
            iArea->ExchangePreview(NPreviewArea::WndPreviewQuickLook, {}, {}, file);
            return;
        }
        const QString dim = PImagePreview::DimensionsText(PImagePreview::PixelSize(file));
        iArea->ExchangePreview(NPreviewArea::WndPreviewQuickLook, file, dim, file);
        return;
    }
    if (IsSoundFile(path) || IsMovieFile(path)) {
        iArea->ExchangePreview(NPreviewArea::WndPreviewQuickLook, {}, {}, file);
        ShowMediaLength(file);
    }
}

void NWindowPreview::PVAction(int tag)
{
    // Buttons 1, 4 and 5 do nothing while no path is stored, as for a remote entry with no copy
    // yet.
    const std::optional<QString>& path = iArea->iPVPath();
    switch (tag) {
    case 1:
        if (path)
            if (NQLPreviewMokt* ql = NQLPreviewMokt::Shared()) ql->OpenPreviewforPath(*path);
        break;
    case 2:
        if (NFileBrowser* pane = iArea->iCurrentPVBrowser; pane != nullptr && getInfo)
            for (int64_t index : pane->SelectedRowIndexes()) {
                NFileBrowserRow* row = pane->RowAtIndex(index);
                if (row == nullptr || row->iItemID() == nullptr) continue;
                // The search ends at the first row that has an entry. If that is "..", no
                // information window opens and later rows are not tried.
                if (!IsUpDir(row)) getInfo(pane, row);
                break;
            }
        break;
    case 3:
        // The pane is passed by value, so clearing the field inside the call does not lose it.
        StopPVInProgress(iArea->iCurrentPVBrowser);
        break;
    case 4:
        if (path) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.FileManager1"),
                QStringLiteral("/org/freedesktop/FileManager1"),
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
            // ShowItems expects file URLs and a startup id, which is left empty. The call is
            // asynchronous and its reply is not read, so a missing file manager goes unnoticed.
            call << QStringList{QUrl::fromLocalFile(*path).toString()} << QString();
            QDBusConnection::sessionBus().asyncCall(call);
        }
        break;
    case 5:
        if (path)
            QDesktopServices::openUrl(path->contains(QLatin1String("://")) ? QUrl(*path)
                                                                           : QUrl::fromLocalFile(*path));
        break;
    default:
        break;
    }
}

void NWindowPreview::GDriveWebLink(NFileBrowser* pane)
{
    iArea->iCurrentPVBrowser = pane;
    if (pane == nullptr) return;
    for (int64_t index : pane->SelectedRowIndexes()) {
        NFileBrowserRow* row = pane->RowAtIndex(index);
        if (row == nullptr || row->iItemID() == nullptr) continue;
        if (NPaneDelegate* delegate = pane->Delegate()) delegate->GDriveWebLink(pane, row);
        return;
    }
}

bool NWindowPreview::CheckWebWindowPreview()
{
    // The answer is remembered for FillWebWindowPreview, which restores the preview only if a web
    // view was showing.
    iPreviousViewWebView = iArea->CheckWebPreView();
    return iPreviousViewWebView;
}

void NWindowPreview::ClearWindowPreview()
{
    iArea->SetPreView(NPreviewArea::WndPreviewNone);
}

void NWindowPreview::FillWebWindowPreview(NFileBrowser* pane)
{
    if (!iPreviousViewWebView) return;
    // The flag is used up here, so a second call without a new check changes nothing.
    iPreviousViewWebView = false;
    const std::vector<int64_t> selected = pane ? pane->SelectedRowIndexes() : std::vector<int64_t>{};
    // Just one selected row can be shown again. With none or several the preview is emptied.
    if (selected.size() == 1)
        FillPreviewRemoteInfo(pane, pane->RowAtIndex(selected.front()));
    else
        ClearWindowPreview();
}
