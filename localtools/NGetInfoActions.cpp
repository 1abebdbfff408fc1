// The Get Info window's changes of local items: permissions, owner and
// group, the lock; the alias target and drops.
#include <QCheckBox>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTimer>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include "CLocalAttrSetter.h"
#include "GetInfoTexts.h"
#include "NAppRights.h"
#include "NFormat.h"
#include "NGetInfo.h"
#include "NDnDView.h"
#include "ImmutableFlag.h"
#include "NPermService.h"
#include "NQuestion.h"
#include "ui_FileInfo.h"

using getinfo::StatOf;
using tarvo::localtools::EImmutable;
using tarvo::localtools::ReadImmutable;

namespace {

// Interval at which TimerInfoAttr looks for the end of a recursive change; NextMultiSetter polls
// at a fifth of it, 100 ms.
constexpr int kPollMs = 500;
constexpr int kNoteMs = 2000;

// Kind 2 takes folders and kind 1 the rest, so a link without the folder bit counts as kind 1.
// Other values, such as the 0 used while the kind box is hidden, let every item through.
bool ItemMatchesKind(const FileInfoClass& item, int32_t kind)
{
    const bool folder = (item.iAttrib & WENX_ATTR_FOLDER) != 0;
    if (kind == 2) return folder;
    if (kind == 1) return !folder;
    return true;
}

QString PathOf(const FileInfoClass& item)
{
    return item.iPath.GetLength() > 0 ? QString::fromUtf8(item.iPath.Value) : QString();
}

} // namespace

void NGetInfo::CheckPermPressed()
{
    iPerm->ConvertButtonsToPermCode();
}

void NGetInfo::ShowSetOk()
{
    QLabel* note = iAmazonS3 ? iUi->iSetOk2 : iUi->iSetOk;
    if (note->text().isEmpty()) note->setText(L("SetOk"));
    // Replacing the timer destroys the previous one, so the pending clear of an earlier note
    // cannot wipe this one before its two seconds are over.
    iTimerDelay = std::make_unique<QTimer>();
    iTimerDelay->setSingleShot(true);
    connect(iTimerDelay.get(), &QTimer::timeout, this, [this] {
        iUi->iSetOk->clear();
        iUi->iSetOk2->clear();
    });
    iTimerDelay->start(kNoteMs);
}

// ------------------------------------------------------------ permissions

void NGetInfo::SetPerm(int senderTag)
{
    if (!iLocal || senderTag != 0) {
        StartRemoteTask(&iAttrSetting, true);
        return;
    }
    if (iMultiItemList)
        SetPermLocalMulti();
    else
        SetPermLocalOne();
}

// Sets the item's own mode first. Then it either hands a folder's contents to iLocalAttrSetter and
// leaves the report to TimerInfoAttr, or reads the mode back and reports at once.
void NGetInfo::SetPermLocalOne()
{
    Ui::FileInfo& ui = *iUi;
    const long wanted = iPerm->GetPermValue();
    if (wanted < 0 || wanted > 07777) {
        ShowQuestion("PermErr4");
        return;
    }
    const QByteArray path = QFile::encodeName(iFNamePath);
    const struct stat before = StatOf(iFNamePath);
    bool set = true;
    // st_mode also holds the file type, so it is masked before comparing: 0100644 & 07777 is 0644,
    // and a wanted 0644 then needs no chmod and counts as set.
    if ((before.st_mode & 07777) != static_cast<mode_t>(wanted))
        set = chmod(path.constData(), static_cast<mode_t>(wanted)) == 0;
    // The visibility test matters because a hidden check box can still be checked.
    if (ui.iRecurse->isVisible() && ui.iRecurse->isChecked()) {
        ui.iAttrProg->show();
        ui.iRecurse->setEnabled(false);
        ui.iAttrBtn->setEnabled(false);
        if (!iLocalAttrSetter) iLocalAttrSetter = std::make_unique<CLocalAttrSetter>();
        // When Start refuses, no timer has been started to report the result, so TimerInfoAttr is
        // called directly.
        if (!iLocalAttrSetter->Start(path.constData(), static_cast<uint16_t>(wanted),
                                     ui.iPermKind->currentData().toInt(), true)) {
            TimerInfoAttr();
            return;
        }
        iLocalAttrTimer = std::make_unique<QTimer>();
        connect(iLocalAttrTimer.get(), &QTimer::timeout, this, [this] { TimerInfoAttr(); });
        iLocalAttrTimer->start(kPollMs);
        return;
    }
    // A chmod that returns 0 may still miss the wanted mode: Linux drops the setgid bit when an
    // unprivileged caller is not in the file's group, so 02755 can end as 0755. Success therefore
    // needs both the return value and the mode read back.
    const uint16_t now = static_cast<uint16_t>(StatOf(iFNamePath).st_mode & 07777);
    iPerm->ConvertPermCodeToButtons(now & 0777, true);
    if (set && now == wanted)
        ShowSetOk();
    else
        ShowQuestion("PermErr4");
}

void NGetInfo::TimerInfoAttr()
{
    if (iLocalAttrSetter && !iLocalAttrSetter->iDone.Get()) return;
    // The timer repeats, so it has to go before the result is reported; later ticks would report
    // the same run again.
    iLocalAttrTimer.reset();
    Ui::FileInfo& ui = *iUi;
    ui.iRecurse->setEnabled(true);
    ui.iAttrBtn->setEnabled(true);
    ui.iAttrProg->hide();
    if (iLocalAttrSetter && iLocalAttrSetter->iSuccess) {
        ShowSetOk();
    } else if (!iLocalAttrSetter || !iLocalAttrSetter->iFailedPaths ||
               iLocalAttrSetter->iFailedPaths->empty()) {
        ShowQuestion("PermErr2");
    } else {
        QString list;
        for (const std::string& failed : *iLocalAttrSetter->iFailedPaths)
            list += QString::fromStdString(failed) + '\n';
        NQuestion::ShowErrorSheet(list.toStdString(), "PermErr5", Window());
    }
    // Read from disk again, since the item itself may have changed even when the run over its
    // contents failed.
    iPerm->ConvertPermCodeToButtons(StatOf(iFNamePath).st_mode & 0777, true);
}

void NGetInfo::SetPermLocalMulti()
{
    Ui::FileInfo& ui = *iUi;
    // Kept in members because NextMultiSetter needs both masks again on later timer ticks, for
    // folders not yet started.
    iPerm->GetPermValueSet(&iMultiSet, &iMultiKeep);
    iErrors.clear();
    iMultiKind = ui.iPermKind->isVisible() ? ui.iPermKind->currentData().toInt() : 0;
    bool failedWithoutPath = false;
    iPendingFolders.clear();
    const bool recurse = ui.iRecurse->isVisible() && ui.iRecurse->isChecked();
    for (const SGetInfoItem& row : iMultiRows) {
        const QString path = PathOf(row.entry);
        const bool folder = (row.entry.iAttrib & WENX_ATTR_FOLDER) != 0;
        // Queued before the kind test: with kind 1 a selected folder keeps its own mode, but the
        // files inside it are still to be changed.
        if (recurse && folder) iPendingFolders.push_back(QFile::encodeName(path).toStdString());
        if (!ItemMatchesKind(row.entry, iMultiKind)) continue;
        struct stat st {};
        if (path.isEmpty() || lstat(QFile::encodeName(path).constData(), &st) != 0) {
            failedWithoutPath = true;
            continue;
        }
        const mode_t current = st.st_mode & 07777;
        // First the bits to set are added, then those not kept are removed. With current 0646,
        // iMultiSet 0020 and iMultiKeep 07775 this gives 0666, then 0664.
        const mode_t wanted = (current | iMultiSet) & iMultiKeep & 07777;
        if (wanted != current && chmod(QFile::encodeName(path).constData(), wanted) != 0)
            iErrors.append(path);
    }
    // An empty string in iErrors stands for a failure without a name. It keeps EndMultiPerm from
    // reporting success.
    if (failedWithoutPath && iErrors.isEmpty()) iErrors.append(QString());
    if (!iPendingFolders.empty()) {
        ui.iAttrProg->show();
        ui.iAttrBtn->setEnabled(false);
        NextMultiSetter();
        return;
    }
    EndMultiPerm();
}

// The selected folders' contents, one folder after another, each item
// taking its own (mode OR set) AND keep.
void NGetInfo::NextMultiSetter()
{
    if (iLocalAttrSetter && iLocalAttrSetter->iDone.Get() && iLocalAttrSetter->iFailedPaths)
        for (const std::string& failed : *iLocalAttrSetter->iFailedPaths)
            iErrors.append(QString::fromStdString(failed));
    // A failed run with an empty list leaves the nameless marker too, or its failure would go
    // unreported.
    if (iLocalAttrSetter && iLocalAttrSetter->iDone.Get() && !iLocalAttrSetter->iSuccess &&
        iLocalAttrSetter->iFailedPaths && iLocalAttrSetter->iFailedPaths->empty())
        iErrors.append(QString());
    if (iPendingFolders.empty()) {
        iLocalAttrTimer.reset();
        iUi->iAttrProg->hide();
        iUi->iAttrBtn->setEnabled(true);
        EndMultiPerm();
        return;
    }
    const std::string folder = iPendingFolders.front();
    // The folder leaves the queue before its start is tried, so the recursive call after a refused
    // start moves on to the next one and ends with the queue.
    iPendingFolders.erase(iPendingFolders.begin());
    if (!iLocalAttrSetter) iLocalAttrSetter = std::make_unique<CLocalAttrSetter>();
    if (!iLocalAttrSetter->StartMasked(folder.c_str(), iMultiSet, iMultiKeep, iMultiKind, true)) {
        iErrors.append(QString());
        NextMultiSetter();
        return;
    }
    iLocalAttrTimer = std::make_unique<QTimer>();
    connect(iLocalAttrTimer.get(), &QTimer::timeout, this, [this] {
        if (iLocalAttrSetter->iDone.Get()) NextMultiSetter();
    });
    // After a folder ends, up to one interval passes before the next begins. At 500 / 5 = 100 ms
    // the sum of these waits stays small.
    iLocalAttrTimer->start(kPollMs / 5);
}

// Separates nameless markers from real paths. Markers alone give the general message; with a path
// present the sheet lists just the paths, so "" and "/a/b" show /a/b.
void NGetInfo::EndMultiPerm()
{
    QStringList paths;
    bool withoutPath = false;
    for (const QString& path : iErrors) {
        if (path.isEmpty())
            withoutPath = true;
        else
            paths.append(path);
    }
    if (iErrors.isEmpty()) {
        ShowSetOk();
    } else if (paths.isEmpty() && withoutPath) {
        ShowQuestion("PermErr2");
    } else {
        QString list;
        for (const QString& path : paths)
            list += path + '\n';
        NQuestion::ShowErrorSheet(list.toStdString(), "PermErr5", Window());
    }
    iErrors.clear();
    ReadMultiItemsPerm();
}

void NGetInfo::ReadMultiItemsPerm()
{
    // All ones for AND and zero for OR leave the first row's mode untouched. For 0644 and 0600 the
    // results are 0600, set on both, and 0644, set on at least one; the difference, 0044, is
    // mixed.
    iPermSet = 0xFFFF;
    iPermClear = 0;
    for (const SGetInfoItem& row : iMultiRows) {
        const uint16_t mode = static_cast<uint16_t>(StatOf(PathOf(row.entry)).st_mode & 0777);
        iPermSet &= mode;
        iPermClear |= mode;
    }
    iPerm->ConvertPermCodeToButtons(iPermSet, iPermClear, true);
}

// ------------------------------------------------------------ owner and group

void NGetInfo::SetOwnerGroup(int tag)
{
    // Tag 0 is the remote job. Locally 1 is the owner and 2 the group, which makes tag - 1 the
    // index into iOwnerGroup.
    if (tag == 0) {
        StartRemoteTask(&iOGSetting, true);
        return;
    }
    if (!iLocal || iMultiItemList) return;
    QComboBox* box = tag == 1 ? iUi->iOwner : iUi->iGroup;
    const QString chosen = box->currentText();
    if (chosen == iOwnerGroup[tag - 1]) return;
    const QByteArray name = chosen.toUtf8();
    // Stays -1 when the system knows no such name; then nothing is changed and ReadOwnerGroup
    // still runs.
    long id = -1;
    if (tag == 1) {
        if (const passwd* user = getpwnam(name.constData())) id = user->pw_uid;
    } else {
        if (const group* grp = getgrnam(name.constData())) id = grp->gr_gid;
    }
    if (id >= 0) {
        const std::string path = iFNamePath.toStdString();
        if (tag == 1)
            NAppRights::ChangeOwner(path, static_cast<uint32_t>(id));
        else
            NAppRights::ChangeGroup(path, static_cast<uint32_t>(id));
    }
    QTimer::singleShot(200, this, [this] { ReadOwnerGroup(); });
}

// ------------------------------------------------------------ lock

void NGetInfo::ReadLock()
{
    const EImmutable state = ReadImmutable(QFile::encodeName(iFNamePath).constData());
    iUi->iLocked->setChecked(state == EImmutable::kOn);
    iUi->iLocked->setEnabled(state != EImmutable::kNoFlags && iLocal);
}

void NGetInfo::ReadMultiItemsLock()
{
    Ui::FileInfo& ui = *iUi;
    int locked = 0;
    for (const SGetInfoItem& row : iMultiRows)
        if (ReadImmutable(QFile::encodeName(PathOf(row.entry)).constData()) == EImmutable::kOn) ++locked;
    const int count = static_cast<int>(iMultiRows.size());
    // Two separate questions: is any row locked, and is any row not. With 3 rows and 1 locked both
    // hold; states other than kOn count as not locked, and an empty selection checks neither.
    ui.iMultiLock1->setChecked(locked > 0);
    ui.iMultiLock2->setChecked(locked < count);
    const QIcon document = QFileIconProvider().icon(QFileIconProvider::File);
    // The count > 0 test keeps an empty selection, where 0 == 0, from getting the locked icon. The
    // document icon also serves when the theme has no such emblem.
    const QIcon icon =
        locked == count && count > 0 ? QIcon::fromTheme("emblem-readonly", document) : document;
    ui.iSmallIcon->setPixmap(icon.pixmap(32, 32));
}

void NGetInfo::LockUnlock(int tag)
{
    iErrors.clear();
    if (!iMultiItemList) {
        // For a single item the check box already holds the new state and tag is not used.
        // ReadLock then sets the box to what the disk says, which undoes the click if the change
        // failed.
        const bool lock = iUi->iLocked->isChecked();
        if (NAppRights::SetLocked(iFNamePath.toStdString(), lock) != 0) iErrors.append(iFNamePath);
        ReadLock();
    } else {
        const bool lock = tag == 1;
        for (const SGetInfoItem& row : iMultiRows) {
            const std::string path = PathOf(row.entry).toStdString();
            if (NAppRights::SetLocked(path, lock) != 0) iErrors.append(QString::fromStdString(path));
        }
        QTimer::singleShot(500, this, [this] { ReadMultiItemsLock(); });
    }
    if (!iErrors.isEmpty()) {
        NQuestion::ShowErrorSheet((iErrors.join('\n') + '\n').toStdString(), "LockErr1", Window());
        iErrors.clear();
    }
}

// ------------------------------------------------------------ alias, drops

void NGetInfo::ShowOrg()
{
    if (iAliasPath.isEmpty()) return;
    const QFileInfo target(iAliasPath);
    if (!target.exists()) return;
    FileInfoClass item;
    item.SetPath(QFile::encodeName(iAliasPath).constData());
    item.iAttrib = target.isDir() ? WENX_ATTR_FOLDER : 0;
    item.SetDisplayName(CString(target.fileName().toUtf8().constData(), kPStringEncodingUTF8));
    QPoint origin = iWindow->pos();
    auto* info = new NGetInfo;
    info->InitWithFile(item, true, &origin);
}

// QFileInfo::exists follows links, so a link whose target is missing is refused.
bool NGetInfo::DraggingEntered(const QStringList& paths) const
{
    return paths.size() == 1 && !paths.front().isEmpty() && QFileInfo::exists(paths.front());
}

bool NGetInfo::PerformDragOperation(const QStringList& paths)
{
    // DraggingEntered looks at the paths alone, so remote and multi-item windows are turned away
    // here.
    if (!DraggingEntered(paths) || !iLocal || iMultiItemList) return false;
    const QString path = paths.front();
    const QFileInfo info(path);
    FileInfoClass item;
    item.SetPath(QFile::encodeName(path).constData());
    item.iAttrib = 0;
    // isDir follows links; without the second test a link to a folder would be marked as a folder
    // as well as a link.
    if (info.isDir() && !info.isSymLink()) {
        item.iAttrib |= WENX_ATTR_FOLDER;
        // A folder is a volume when it is the root of its own storage: /mnt/disk counts if
        // something is mounted there, /mnt/disk/a does not.
        if (QStorageInfo(path).rootPath() == info.absoluteFilePath()) item.iAttrib |= WENX_ATTR_VOLUME;
    }
    if (info.isSymLink()) item.iAttrib |= WENX_ATTR_LINK;
    item.SetDisplayName(CString(info.fileName().toUtf8().constData(), kPStringEncodingUTF8));
    // Timer callbacks such as TimerInfoAttr read iFNamePath when they fire, so those of the old
    // item must go before InitWithFile brings in the new one.
    RemoveTimers();
    iUi->iPathStat->setText(L("Where", "Where:"));
    return InitWithFile(item, false, nullptr);
}
