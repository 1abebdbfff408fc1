// The Get Info window: opening, its panels, one local item, several local
// items and the counting of their sizes.
#include "NGetInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QStorageInfo>
#include <QTextEdit>
#include <QTimer>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>

#include "CLocalAttrSetter.h"
#include "CLocalCounter.h"
#include "DesktopApps.h"
#include "GetInfoTexts.h"
#include "NAppHelp.h"
#include "NDnDView.h"
#include "NFormat.h"
#include "NImageView.h"
#include "NPermService.h"
#include "NQuestion.h"
#include "platform/ui/PWindowPlace.h"
#include "ui_FileInfo.h"

using getinfo::FullAndShort;
using getinfo::StatOf;

namespace {

constexpr int kCountTag = 5;
constexpr int kPollMs = 500;
// Added to x alone, so a run of windows steps to the right on one height: after a window at (200,
// 150) the next is asked for at (240, 150).
constexpr int kCascade = 40;

// Birth time is not part of struct stat, hence statx. AT_SYMLINK_NOFOLLOW makes a link report its
// own birth time and not that of its target.
QDateTime CreationDate(const QString& path)
{
    struct statx info {};
    const QByteArray bytes = QFile::encodeName(path);
    // statx can succeed on a file system that keeps no birth time; only the returned mask tells.
    // Both cases give an invalid date, which LongDate turns into an empty field.
    if (statx(AT_FDCWD, bytes.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0 ||
        (info.stx_mask & STATX_BTIME) == 0)
        return {};
    return QDateTime::fromSecsSinceEpoch(info.stx_btime.tv_sec);
}

QString LongDate(const QDateTime& date)
{
    return date.isValid() ? QLocale().toString(date, QLocale::LongFormat) : QString();
}

} // namespace

NGetInfo::NGetInfo() = default;

// Either side may go first. When the window dies first, iWindow is already null and the window
// branch is skipped. When this object is deleted directly, it has to take the window down itself
// without being called back or deleted a second time by it.
NGetInfo::~NGetInfo()
{
    RemoveTimers();
    if (iBrowser != nullptr) iBrowser->UnregisterForGetInfo(this);
    if (iWindow) {
        // Deleted on its own (not with its window): the window goes too.
        QWidget* window = iWindow.data();
        // These callbacks capture this. They are emptied before the delete so that the closing and
        // destruction of the window cannot run code on an object that is already half destroyed.
        iWindow->iWillClose = nullptr;
        iWindow->iAccept = nullptr;
        iWindow->iDrop = nullptr;
        iWindow->iDestroyed = nullptr;
        // LoadLayout made this object a child of the window, and a QObject deletes its children.
        // Without the detachment the delete below would destroy this object again from inside its
        // own destructor.
        setParent(nullptr);
        delete window;
    }
}

QWidget* NGetInfo::Window() const
{
    return iWindow.data();
}

// setpwent rewinds the process-wide cursor, so each call lists from the start. getpwent reuses its
// storage for the next entry, which is why the name is copied at once; the cursor is shared, so
// two threads must not walk it together.
QStringList NGetInfo::UserNames()
{
    QStringList names;
    setpwent();
    while (passwd* entry = getpwent())
        names.append(QString::fromUtf8(entry->pw_name));
    endpwent();
    return names;
}

// Works like UserNames on the group database, with the same shared cursor and reused entry.
QStringList NGetInfo::GroupNames()
{
    QStringList names;
    setgrent();
    while (group* entry = getgrent())
        names.append(QString::fromUtf8(entry->gr_name));
    endgrent();
    return names;
}

// ------------------------------------------------------------ the form

bool NGetInfo::LoadLayout(bool local)
{
    // The base state that the ShowPanel and Init methods build on: it creates the window and form,
    // wires the actions and hides the progress indicators. iUi, iWindow and iPerm are null before
    // this call, so it has to come before anything that touches the form.
    iLocal = local;
    iWindow = new NDnDView;
    iWindow->setParent(nullptr, Qt::Tool);
    iUi = std::make_unique<Ui::FileInfo>();
    iUi->setupUi(iWindow);
    iWindow->iWillClose = [this] { WindowWillClose(); };
    iWindow->iDestroyed = [this] { iWindow = nullptr; };
    iWindow->iAccept = [this](const QStringList& paths) { return DraggingEntered(paths); };
    iWindow->iDrop = [this](const QStringList& paths) { return PerformDragOperation(paths); };
    setParent(iWindow); // the object goes with its window

    Ui::FileInfo& ui = *iUi;
    // The second argument is the item's data (0, 1, 2), so the choice can be read as a number
    // whatever the translated text says.
    ui.iPermKind->addItem(L("PermKindAll", "All items"), 0);
    ui.iPermKind->addItem(L("PermKindFiles", "Files only"), 1);
    ui.iPermKind->addItem(L("PermKindFolders", "Folders only"), 2);
    ui.iIconText->hide();
    ui.iCalcProg->hide();
    ui.iMCalcProg->hide();
    ui.iAttrProg->hide();
    ui.iS3AttrProg->hide();
    ui.iGDriveProgress->hide();

    // Only a starting choice. SetInterfaceForVolume and InitWithBrowser point these at the fields
    // of another panel, so later code writes through the pointers and not to ui.iSize1 directly.
    iSize1 = ui.iSize1;
    iSize2 = ui.iSize2;
    iSize3 = ui.iSize3;
    iPath = ui.iPath;
    if (!local) {
        ui.iCreator->setEnabled(false);
        ui.iType->setEnabled(false);
        ui.iCreatorStat->setEnabled(false);
        ui.iTypeStat->setEnabled(false);
        ui.iLocked->hide();
    }
    iPerm = std::make_unique<NPermService>();
    iPerm->Init(ui.iMatrix, ui.iCHMOD, nullptr, nullptr, false);
    connect(ui.iAttrBtn, &QPushButton::clicked, this, [this] { SetPerm(0); });
    connect(ui.iS3SetBtn, &QPushButton::clicked, this, [this] { SetPerm(1); });
    connect(ui.iSetBtn1, &QPushButton::clicked, this, [this] { SetOwnerGroup(0); });
    // activated fires only when the user picks an entry. Filling the boxes and calling
    // setCurrentText in ReadOwnerGroup therefore does not start a change of owner;
    // currentIndexChanged would.
    connect(ui.iOwner, &QComboBox::activated, this, [this] { SetOwnerGroup(1); });
    connect(ui.iGroup, &QComboBox::activated, this, [this] { SetOwnerGroup(2); });
    connect(ui.iLocked, &QCheckBox::clicked, this, [this] { LockUnlock(0); });
    connect(ui.iMultiLock1, &QAbstractButton::clicked, this, [this] { LockUnlock(1); });
    connect(ui.iMultiLock2, &QAbstractButton::clicked, this, [this] { LockUnlock(2); });
    connect(ui.iShowOrg, &QPushButton::clicked, this, [this] { ShowOrg(); });
    connect(ui.iCalcBtn, &QPushButton::clicked, this, [this] { CalcSize(true); });
    connect(ui.iMCalcBtn, &QPushButton::clicked, this, [this] { CalcSize(true); });
    // The casts give the braced list a single element type, which the range loop needs to deduce
    // it.
    for (QAbstractButton* radio :
         {static_cast<QAbstractButton*>(ui.iS3Private), static_cast<QAbstractButton*>(ui.iS3Auth),
          static_cast<QAbstractButton*>(ui.iS3Public)})
        connect(radio, &QAbstractButton::clicked, this, [this] { S3PublicLinkChanged(); });
    return true;
}

// Turns the three panel pointers into visibility. A null iOwnership or iPermissions hides its
// whole section together with the dividing line, so the pointers must be final before this runs;
// InitWithBrowser, for example, leaves iOwnership null. The size is adjusted last, when the set of
// visible panels is known.
void NGetInfo::SetViews()
{
    Ui::FileInfo& ui = *iUi;
    for (QWidget* panel :
         {ui.iGeneralView, ui.iVolGeneralView, ui.iMultiGeneralView, ui.iRemoteGeneralView, ui.iOwnershipView,
          ui.iRemoteOwner, ui.iPermissionsView, ui.iS3Perm, ui.iGDriveView})
        panel->setVisible(panel == iGeneral || panel == iOwnership || panel == iPermissions);
    ui.iView2->setVisible(iOwnership != nullptr);
    ui.iLine2->setVisible(iOwnership != nullptr);
    ui.iView3->setVisible(iPermissions != nullptr);
    ui.iLine3->setVisible(iPermissions != nullptr);
    iWindow->adjustSize();
}

void NGetInfo::PlaceWindow(QPoint* position)
{
    // The next window of a run cascades from the one before; the first
    // opens over the window in front. Each lies wholly on the screen.
    if (position != nullptr && (position->x() > 0 || position->y() > 0))
        PWindowPlace::MoveOnScreen(iWindow, QPoint(position->x() + kCascade, position->y()));
    else
        PWindowPlace::PlaceOver(iWindow, nullptr);
    // The position is read back from the window, since keeping it on the screen may have moved it
    // from the point asked for. The caller's point then starts the next cascade from where this
    // window really is; (0, 0) stands for no window yet.
    iOrigin = iWindow->pos();
    if (position != nullptr) *position = iOrigin;
}

// The answer goes to an empty callback: the sheet only informs, and the caller continues without
// waiting for a result.
void NGetInfo::ShowQuestion(const char* key, const std::string& param)
{
    NQuestion::ShowSheetFromRes(key, param, kQYes, 0, Window(), [](int) {});
}

QString NGetInfo::SizeText(uint64_t bytes) const
{
    return FullAndShort(bytes);
}

// ------------------------------------------------------------ one local item

bool NGetInfo::InitWithFile(const FileInfoClass& item, bool showInterface, QPoint* position)
{
    return ShowPanelForLocal(item, showInterface, position);
}

// Fills the form from one path. With showInterface false the form of an earlier call is reused, so
// it must exist; the window then keeps its place, and values left by the previous item have to be
// reset or overwritten here.
bool NGetInfo::ShowPanelForLocal(const FileInfoClass& item, bool showInterface, QPoint* position)
{
    if (showInterface && !LoadLayout(true)) return false;
    Ui::FileInfo& ui = *iUi;
    iShowPermissions = true;
    const QString path = item.iPath.GetLength() > 0 ? QString::fromUtf8(item.iPath.Value) : QString();
    if (path.isEmpty()) {
        NQuestion::ShowQuest(L("CantGetInfo").toStdString(), kQYes, 2);
        iWindow->close();
        return false;
    }
    iFNamePath = path;
    iAliasPath.clear();
    // SetFileFoldInfo adds to these totals, so a second item in the same window would otherwise
    // start from the first one's sums.
    iTotalSize = 0;
    iFiles = iFolders = 0;
    const bool volume = (item.iAttrib & WENX_ATTR_VOLUME) != 0;
    iGeneral = ui.iGeneralView;
    iOwnership = ui.iOwnershipView;
    iPermissions = ui.iPermissionsView;
    // Has to follow the assignment of iFNamePath, which it reads for the storage figures, and come
    // before the first write through iPath or iSize1, which it redirects. For a volume it also
    // replaces the iGeneral set above.
    SetInterfaceForVolume(volume);
    ui.iSetBtn1->hide();

    const QFileInfo info(path);
    const QIcon icon = QFileIconProvider().icon(info);
    ui.iIconImage->setPixmap(icon.pixmap(64, 64));
    ui.iIconImage->iItemPath = path;
    ui.iSmallIcon->setPixmap(icon.pixmap(32, 32));
    const QString name =
        item.HasDisplayName() ? QString::fromStdU16String(item.DisplayName().Text()) : info.fileName();
    ui.iName->setText(name.isEmpty() ? path : name);
    iWindow->setWindowTitle(ui.iName->text());
    iPath->setText(path);

    ReadLock();

    // Opened by: the desktop's default application of the item's type.
    const QString type = QMimeDatabase().mimeTypeForFile(info).name();
    const auto app = tarvo::foundation::DesktopApps::DefaultForContentType(type.toStdString());
    if (app) {
        ui.iOpenBy->setText(QString::fromStdString(app->name));
        // A theme without this icon yields a null QIcon; the label is then hidden and no empty gap
        // is left beside the name.
        const QIcon appIcon = QIcon::fromTheme(QString::fromStdString(app->icon));
        ui.iOpenIcon->setPixmap(appIcon.pixmap(16, 16));
        ui.iOpenIcon->setVisible(!appIcon.isNull());
    } else {
        ui.iOpenBy->setText(L("NotAssigned"));
        ui.iOpenIcon->hide();
    }

    const bool folder = (item.iAttrib & WENX_ATTR_FOLDER) != 0;
    const bool link = (item.iAttrib & WENX_ATTR_LINK) != 0 || info.isSymLink();
    // Volume is tested before folder, so an item with both bits counts as a volume. A link
    // overrides all three just below.
    const char* kind = volume ? "Volume" : folder ? "Folder" : "File";
    if (link) {
        kind = "Lnk";
        // canonicalFilePath is empty when the target does not exist. The path field then falls
        // back to the target as the link names it, while iAliasPath stays empty.
        iAliasPath = info.canonicalFilePath();
        ui.iPathStat->setText(L("Original"));
        iPath->setText(iAliasPath.isEmpty() ? info.symLinkTarget() : iAliasPath);
    }
    ui.iKind->setText(getinfo::KindText(kind));
    ui.iVKind->setText(getinfo::KindText(kind));

    const struct stat st = StatOf(path);
    // A link to a folder is handled like a file: its figures come from one stat, and the folder
    // behind it is not walked.
    if (!folder || link) {
        const uint64_t logical = static_cast<uint64_t>(st.st_size);
        iSize1->setText(SizeText(logical));
        iSize1->setToolTip(getinfo::Format("FoldInfo", getinfo::FullCount(logical), getinfo::FullCount(0)));
        iSize2->clear();
        // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are
        // 4096 bytes on disk, even for a file of 10 bytes.
        iSize3->setText(
            QStringLiteral("%1 %2").arg(SizeText(static_cast<uint64_t>(st.st_blocks) * 512), L("OnDisk")));
        ui.iRecurse->hide();
        ui.iPermKind->hide();
        ui.iPermKindStat->hide();
    } else {
        ui.iSetAttrBtn->setEnabled(false);
        // A placeholder until TimerCounter delivers the sum; walking the tree here would block the
        // window.
        iSize1->setText(L(volume ? "StatVSIZE" : "StatSIZE"));
        iSize2->clear();
        iSize3->clear();
        ui.iRecurse->show();
        StartCounter(false);
    }
    ui.iCreator->setEnabled(false);
    ui.iType->setEnabled(false);
    ui.iSetAttrBtn->setEnabled(false);
    ui.iNodeId->setText(QString::number(static_cast<qulonglong>(st.st_ino)));
    ui.iModified->setText(LongDate(info.lastModified()));
    ui.iCreated->setText(LongDate(CreationDate(path)));

    // The account lists are read once per form. A further item in the same window finds them
    // filled, and adding again would double every entry.
    if (ui.iOwner->count() == 0) {
        ui.iOwner->addItems(UserNames());
        ui.iGroup->addItems(GroupNames());
    }
    ReadOwnerGroup();

    // Only the nine read, write and execute bits reach the buttons; file type, setuid, setgid and
    // sticky bits are masked off. The converted value is kept in iOrgPerm.
    iOrgPerm = static_cast<uint16_t>(iPerm->ConvertPermCodeToButtons(st.st_mode & 0777, true));
    ui.iShowOrg->setVisible(link);
    SetViews();
    if (showInterface) PlaceWindow(position);
    iWindow->show();
    iWindow->raise();
    return true;
}

void NGetInfo::SetInterfaceForVolume(bool volume)
{
    Ui::FileInfo& ui = *iUi;
    if (volume) {
        iSize1 = ui.iVSize1;
        iSize2 = ui.iVSize2;
        iSize3 = ui.iVSize3;
        iPath = ui.iVPath;
        const QStorageInfo storage(iFNamePath);
        // QStorageInfo answers -1 for a volume it cannot read. Cast directly, that would become a
        // huge unsigned number, so negative values are raised to 0 first.
        const uint64_t total = static_cast<uint64_t>(std::max<qint64>(storage.bytesTotal(), 0));
        const uint64_t available = static_cast<uint64_t>(std::max<qint64>(storage.bytesAvailable(), 0));
        ui.iCapacity->setText(SizeText(total));
        // The bar is set in thousandths of used space: with 400 in total and 100 available, 300 *
        // 1000 / 400 gives 750. The min keeps the unsigned subtraction from wrapping if available
        // exceeds total, and a total of 0 skips the division.
        ui.iVolProgress->setValue(
            total == 0 ? 0 : static_cast<int>((total - std::min(available, total)) * 1000 / total));
        ui.iFreeSpace->setText(FreeSpaceText(total, available));
        iGeneral = ui.iVolGeneralView;
    } else {
        iSize1 = ui.iSize1;
        iSize2 = ui.iSize2;
        iSize3 = ui.iSize3;
        iPath = ui.iPath;
        ui.iVolProgress->setValue(0);
        iGeneral = ui.iGeneralView;
    }
}

QString NGetInfo::FreeSpaceText(uint64_t total, uint64_t available)
{
    // Integer division cuts the share down: 2 free of 500 gives 200 / 500 = 0, which the next line
    // raises to 1. A 0 remains only when both figures are 0, as for a volume that cannot be read.
    int share = total == 0 ? 0 : static_cast<int>(available * 100 / total);
    if (share == 0 && total != available) share = 1;
    return QStringLiteral("%1%2").arg(share).arg(L("FreeSpace1"));
}

// An id without an account entry leaves its box unchanged. iOwnerGroup records what the boxes show
// afterwards, not the names looked up.
void NGetInfo::ReadOwnerGroup()
{
    const struct stat st = StatOf(iFNamePath);
    const passwd* user = getpwuid(st.st_uid);
    const group* grp = getgrgid(st.st_gid);
    if (user != nullptr) iUi->iOwner->setCurrentText(QString::fromUtf8(user->pw_name));
    if (grp != nullptr) iUi->iGroup->setCurrentText(QString::fromUtf8(grp->gr_name));
    iOwnerGroup[0] = iUi->iOwner->currentText();
    iOwnerGroup[1] = iUi->iGroup->currentText();
}

// ------------------------------------------------------------ counting

void NGetInfo::StartCounter(bool list)
{
    // The counter is created on first use and kept until RemoveTimers. The list form reads
    // iMultiItemList, which must be filled before; if the counter refuses to start, no timer is
    // set up and the placeholder text stays.
    if (!iLocalCounter) iLocalCounter = std::make_unique<CLocalCounter>();
    const bool started =
        list ? iLocalCounter->StartForList(*iMultiItemList, kCountTag)
             : iLocalCounter->StartForPath(QFile::encodeName(iFNamePath).constData(), kCountTag);
    if (!started) return;
    iLocalCalcTimer = std::make_unique<QTimer>();
    connect(iLocalCalcTimer.get(), &QTimer::timeout, this, [this] { TimerCounter(); });
    iLocalCalcTimer->start(kPollMs);
}

// Ticks do nothing until the counter reports that it is done. The timer is then dropped before the
// result is used, so one count is added to the totals once. A stopped count clears the size field
// instead of showing a partial sum.
void NGetInfo::TimerCounter()
{
    if (!iLocalCounter || !iLocalCounter->iDone.Get()) return;
    iLocalCalcTimer.reset();
    if (iLocalCounter->IsStopRequested()) {
        iSize1->clear();
        return;
    }
    SetFileFoldInfo(iLocalCounter->iBytes, iLocalCounter->Files(), iLocalCounter->Folders(), 'X',
                    iLocalCounter->iPhysicalBytes);
}

// The letter in kind steers everything here. Upper case is a final figure, lower case an estimate
// shown with "~". X marks a finished local count and alone fills the on-disk field; d, x and f in
// either case also show the file and folder counts; F leaves iFiles unchanged.
void NGetInfo::SetFileFoldInfo(uint64_t bytes, uint32_t files, uint32_t folders, char kind,
                               uint64_t allocated)
{
    iTotalSize += bytes;
    if (kind != 'F') iFiles += static_cast<int32_t>(files);
    iFolders += static_cast<int32_t>(folders);
    // Several remote items are answered in parts, so the running totals are shown: after answers
    // of 100 and 50 bytes the field reads 150. A local list arrives as one complete sum and is
    // shown as given.
    const bool several = !iLocal && iMultiItemList != nullptr;
    const uint64_t shownBytes = several ? iTotalSize : bytes;
    const uint32_t shownFiles = several ? static_cast<uint32_t>(iFiles) : files;
    const uint32_t shownFolders = several ? static_cast<uint32_t>(iFolders) : folders;
    QLabel* size = kind == 'X' ? iSize1 : (iMultiItemList ? iSize1 : iUi->iRSize1);
    QLabel* second = kind == 'X' ? iSize2 : (iMultiItemList ? iSize2 : iUi->iRSize2);
    const bool upper = kind >= 'A' && kind <= 'Z';
    if (upper) {
        size->setText(SizeText(shownBytes));
        if (kind == 'X') iSize3->setText(QStringLiteral("%1 %2").arg(SizeText(allocated), L("OnDisk")));
    } else {
        size->setText(
            QStringLiteral("~%1 (~%2)").arg(getinfo::FullCount(shownBytes), ConvertSize(shownBytes)));
    }
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'D' (0x44) becomes 'd'
    // (0x64).
    const char lower = static_cast<char>(kind | 0x20);
    if (lower == 'd' || lower == 'x' || lower == 'f')
        second->setText(getinfo::FilesAndFolders(shownFiles, shownFolders));
}

// Called on closing and again from the destructor; resetting an empty pointer does nothing, so the
// second call has no effect.
void NGetInfo::RemoveTimers()
{
    iLocalCalcTimer.reset();
    iLocalAttrTimer.reset();
    iTimerDelay.reset();
    iLocalCounter.reset();
    iLocalAttrSetter.reset();
}

// Setting iBrowser to null after unregistering keeps the destructor from unregistering a second
// time. A remote size count still in progress is stopped first, as its answer would have no window
// left.
void NGetInfo::WindowWillClose()
{
    RemoveTimers();
    if (iBrowser != nullptr) {
        iBrowser->UnregisterForGetInfo(this);
        if (iRemoteCalculating) iBrowser->Stop();
        iBrowser = nullptr;
    }
}

// ------------------------------------------------------------ several items

bool NGetInfo::InitWithBrowser(const std::vector<SGetInfoItem>& rows, IGetInfoHost* host, QPoint* position)
{
    if (host != nullptr) {
        iBrowser = host;
        iAmazonS3 = host->Protocol() == 11;
        iGDrive = host->Protocol() == 13 || host->Protocol() == 14;
    }
    const bool local = host == nullptr;
    if (!LoadLayout(local)) return false;
    Ui::FileInfo& ui = *iUi;
    iMultiItemList = std::make_unique<CFileInfoList>();
    // The local test comes first because host is null in that case and must not be dereferenced.
    iShowPermissions = local || getinfo::ShowsPermissions(host->Protocol());
    ui.iShowOrg->hide();
    iGeneral = ui.iMultiGeneralView;
    iOwnership = nullptr;
    // The host's protocol number picks the panel: 11 the S3 one, 13 and 14 the GDrive one, others
    // the usual matrix. For 12 the next line removes the section altogether.
    iPermissions = iAmazonS3 ? ui.iS3Perm : iGDrive ? ui.iGDriveView : ui.iPermissionsView;
    if (!local && host->Protocol() == 12) iPermissions = nullptr;

    int count = 0;
    for (const SGetInfoItem& row : rows) {
        // The parent folder's row is not an item: it is neither counted nor allowed to affect the
        // permission masks.
        if (row.relativePath == "..") continue;
        ++count;
        iMultiRows.push_back(row);
        auto copy = std::make_unique<FileInfoClass>(row.entry);
        const bool folder = (row.entry.iAttrib & WENX_ATTR_FOLDER) != 0;
        uint16_t mode = 0;
        if (local) {
            mode = static_cast<uint16_t>(StatOf(QString::fromUtf8(row.entry.iPath.Value)).st_mode & 0777);
            // For local items this is only a flag that a folder is present; the counter supplies
            // the real numbers. Remote rows count their folders one by one.
            if (folder) iMFolders = 1;
        } else {
            // Runs while the copy still has its listed name, because the next line replaces iName
            // with the relative path.
            copy->KeepDisplayName();
            copy->iName = row.relativePath.toUtf8().constData();
            mode = NAppHelp::GetPermCode(row.entry.iPerm.Get() != nullptr ? row.entry.iPerm.Get() : "");
            if (folder) {
                ++iMFolders;
            } else {
                ++iMFiles;
                iMTotalSize += row.entry.iSize;
            }
            if ((row.entry.iAttrib & WENX_ATTR_LINK) != 0) iHasLink = true;
        }
        // iPermSet starts with all bits set and keeps those every item has; iPermClear starts at 0
        // and gathers those at least one item has. For 0644 and 0755 they end as 0644 and 0755, so
        // the differing bits, 0111, are the mixed ones.
        iPermSet &= mode;
        iPermClear |= mode;
        iMultiItemList->Add(std::move(copy));
    }
    ui.iName->setText(getinfo::Format("Items", QString::number(count)));
    iWindow->setWindowTitle(L("MItems"));
    iPerm->ConvertPermCodeToButtons(iPermSet, iPermClear, true);
    ReadMultiItemsType(!local);
    if (local) {
        ReadMultiItemsLock();
    } else {
        ui.iMultiLock->hide();
        ui.iSmallIcon->setPixmap(QFileIconProvider().icon(QFileIconProvider::File).pixmap(32, 32));
    }
    // Recursion and the choice of files or folders have a meaning only when there is a folder to
    // descend into.
    if (iMFolders == 0) {
        ui.iRecurse->hide();
        ui.iRecurseS3->hide();
        ui.iPermKind->hide();
        ui.iPermKindStat->hide();
    }
    // Must precede StartCounter and the texts below, which write through these pointers.
    iSize1 = ui.iMSize1;
    iSize2 = ui.iMSize2;
    iSize3 = ui.iMSize3;
    if (local) {
        ui.iMCalcBtn->hide();
        ui.iMCalcProg->hide();
        iSize1->setText(L("StatSIZE"));
        iSize2->clear();
        iSize3->clear();
        StartCounter(true);
    } else {
        ui.iMSize3->hide();
        ui.iMSize3Stat->hide();
        // The listing's sizes are enough for plain files, so their sum is shown at once. Folders
        // and links need a count, which the user starts with the button.
        iHasCalcButton = iMFolders > 0 || iHasLink;
        if (!iHasCalcButton) {
            ui.iMCalcBtn->hide();
            iSize1->setText(SizeText(iMTotalSize));
            iSize2->setText(QStringLiteral("%1 %2").arg(iMFiles).arg(L("FileMany")));
        }
        if (iGDrive) {
            ui.iGDriveProgress->show();
            iBrowser->GetGoogleMultipleInfo(this, iMultiRows);
        }
        // The matching UnregisterForGetInfo is in WindowWillClose, or in the destructor if the
        // window was not closed first.
        iBrowser->RegisterForGetInfo(this);
    }
    SetViews();
    PlaceWindow(position);
    iWindow->show();
    iWindow->raise();
    return true;
}

void NGetInfo::ReadMultiItemsType(bool remote)
{
    QStringList descriptions;
    const QMimeDatabase types;
    for (const SGetInfoItem& row : iMultiRows) {
        const bool folder = (row.entry.iAttrib & WENX_ATTR_FOLDER) != 0;
        if (folder) {
            descriptions.append(L("BFolder"));
            continue;
        }
        const QString name = row.relativePath.section('/', -1);
        // A remote file's content is not at hand, so its type is judged by the extension of the
        // last path part alone; for a local path Qt may also look into the file.
        const QMimeType type = remote ? types.mimeTypeForFile(name, QMimeDatabase::MatchExtension)
                                      : types.mimeTypeForFile(QString::fromUtf8(row.entry.iPath.Value));
        // Qt's default type, application/octet-stream, means that nothing matched; such items are
        // grouped under the plain word for a file.
        descriptions.append(type.isDefault() || type.comment().isEmpty() ? L("File") : type.comment());
    }
    iUi->iMultiKind->setPlainText(KindSummary(descriptions));
}

// Counts equal descriptions and lists them by frequency. Folder, Text, Text gives "2 Texts" and
// then "1 Folder".
QString NGetInfo::KindSummary(const QStringList& descriptions)
{
    QMap<QString, int> counts;
    // QMap sorts by key and forgets the order of arrival. This list keeps it, and the stable sort
    // below preserves it among kinds with equal counts.
    QStringList order;
    for (const QString& text : descriptions) {
        if (!counts.contains(text)) order.append(text);
        ++counts[text];
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](const QString& a, const QString& b) { return counts[a] > counts[b]; });
    QStringList lines;
    for (const QString& text : order) {
        const int n = counts[text];
        QString shown = text;
        // The plural is formed on the description itself, in the English way: a text ending in s
        // gets "es", any other "s", and a single item stays as it is.
        if (n > 1) shown += text.endsWith('s') ? QStringLiteral("es") : QStringLiteral("s");
        lines.append(QStringLiteral("%1 %2").arg(n).arg(shown));
    }
    return lines.join('\n');
}
