// The Get Info window of remote items: what the pane's listing knows, and
// the tasks (permissions, owner and group, folder sizes, cloud
// information) that the pane's document runs on the pane's client.
#include <QComboBox>
#include <QCheckBox>
#include <QDateTime>
#include <QFileIconProvider>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "ProtocolTable.h"
#include "GetInfoTexts.h"
#include "NAppHelp.h"
#include "NFormat.h"
#include "NGetInfo.h"
#include "NDnDView.h"
#include "NMacFS.h"
#include "NPermService.h"
#include "NQuestion.h"
#include "ui_FileInfo.h"

using getinfo::FullAndShort;

namespace {

// Treats both kinds of slash as separators and ignores trailing ones, so "dir\sub/" gives "sub". A
// lone "/" is spared by the size test and then yields an empty string.
QString LastComponent(const QString& name)
{
    QString text = name;
    while (text.size() > 1 && (text.endsWith('/') || text.endsWith('\\')))
        text.chop(1);
    const int slash = std::max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
    return slash < 0 ? text : text.mid(slash + 1);
}

// Joins with single slashes: "/pub" and "a//b/" give "/pub/a/b". An empty folder with "a" gives
// "/a", and two empty inputs give "/".
QString JoinRemote(const QString& folder, const QString& relative)
{
    QString path = folder;
    for (const QString& component : relative.split('/', Qt::SkipEmptyParts)) {
        if (!path.endsWith('/')) path += '/';
        path += component;
    }
    return path.isEmpty() ? QStringLiteral("/") : path;
}

bool HasLineBreakOrNul(const QString& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains(QChar(0));
}

} // namespace

// ------------------------------------------------------------ one remote item

bool NGetInfo::InitWithFileInfo(const SGetInfoItem& row, IGetInfoHost* host, QPoint* position)
{
    // The host has to be stored first, because ShowPanelForRemote reads iBrowser to choose the
    // layout. A null host marks an archive item.
    iBrowser = host;
    ShowPanelForRemote(row, position);
    return iWindow != nullptr;
}

void NGetInfo::ShowPanelForRemote(const SGetInfoItem& row, QPoint* position)
{
    const int32_t protocol = iBrowser != nullptr ? iBrowser->Protocol() : -1;
    const SCapabilities& can = CapabilitiesOf(protocol);
    iArchiveItem = iBrowser == nullptr;
    iAmazonS3 = can.permissions == EPermissions::Grants;
    iGDrive = can.permissions == EPermissions::Sharing;
    iShowPermissions = iArchiveItem || getinfo::ShowsPermissions(protocol);
    // LoadLayout has to come before the pointers below, which are taken from iUi.
    LoadLayout(false);
    Ui::FileInfo& ui = *iUi;
    iGeneral = ui.iRemoteGeneralView;
    iOwnership = ui.iRemoteOwner;
    iPermissions = iAmazonS3 ? ui.iS3Perm : iGDrive ? ui.iGDriveView : ui.iPermissionsView;
    // A protocol with videos ends up without a permissions pane, whatever the line before chose.
    if (can.videos) iPermissions = nullptr;
    iSize1 = ui.iRSize1;
    iSize2 = ui.iRSize2;
    iSize3 = nullptr;
    iPath = ui.iRPath;
    ui.iShowOrg->hide();

    const FileInfoClass& item = row.entry;
    const QIcon icon = iBrowser != nullptr ? iBrowser->RemoteImage(item)
                       : (item.iAttrib & WENX_ATTR_FOLDER) != 0
                           ? QFileIconProvider().icon(QFileIconProvider::Folder)
                           : QFileIconProvider().icon(QFileIconProvider::File);
    ui.iSmallIcon->setPixmap(icon.pixmap(32, 32));

    const bool folder = (item.iAttrib & WENX_ATTR_FOLDER) != 0;
    const bool packed = (item.iAttrib & WENX_ATTR_PACKED) != 0;
    const bool link = (item.iAttrib & WENX_ATTR_LINK) != 0;
    const bool bucket = (item.iAttrib & WENX_ATTR_BUCKET) != 0;
    QString kind;
    if (folder) {
        kind = packed ? "PackFolder" : "Folder";
        // Among folders, just the packed ones show a size at once; for the others the listing's
        // iSize is not shown.
        if (packed) iSize1->setText(FullAndShort(item.iSize));
    } else {
        kind = packed ? "PackFile" : bucket ? "Bucket" : "File";
        iSize1->setText(FullAndShort(item.iSize));
        // Links and buckets can lack the folder bit and still get the calculate button.
        iHasCalcButton = link || bucket;
        ui.iRecurse->hide();
        ui.iRecurseS3->hide();
        ui.iPermKind->hide();
        ui.iPermKindStat->hide();
    }
    // The pieces form the key for KindText: a packed folder that is a link gives "PackFolderLnk".
    if (link) kind += "Lnk";
    ui.iRKind->setText(getinfo::KindText(kind.toUtf8().constData()));

    // The name comes from the display name, else from iName, else from the relative path;
    // LastComponent then cuts off any folders in it.
    const QString display = item.HasDisplayName() ? QString::fromStdU16String(item.DisplayName().Text())
                                                  : QString::fromUtf8(item.iName.Value);
    ui.iName->setText(LastComponent(display.isEmpty() ? row.relativePath : display));
    iWindow->setWindowTitle(ui.iName->text());
    iRelativeName = row.relativePath;
    QString path = iBrowser != nullptr ? JoinRemote(iBrowser->RemotePath(), iRelativeName) : iRelativeName;
    // S3 folders are key prefixes that end in "/" by convention. StartRemoteTask takes its path
    // from this field, so the slash added here goes along with the task.
    if (iAmazonS3 && (folder || bucket) && !path.endsWith('/')) path += '/';
    iPath->setText(path);

    // Kept so that PermReady can put the old names back after a failed change. A null name becomes
    // an empty one.
    iOwnerGroup[0] = QString::fromUtf8(item.iUser.Get() != nullptr ? item.iUser.Get() : "").trimmed();
    iOwnerGroup[1] = QString::fromUtf8(item.iGroup.Get() != nullptr ? item.iGroup.Get() : "").trimmed();
    const bool posix = CapabilitiesOf(protocol).permissions == EPermissions::Posix;
    if (posix || iArchiveItem) {
        ui.iOwnerR->setText(iOwnerGroup[0]);
        ui.iGroupR->setText(iOwnerGroup[1]);
    } else if (iAmazonS3) {
        ui.iOwnerR->setText(iOwnerGroup[0]);
        ui.iOwnerR->setReadOnly(true);
        ui.iGroupR->clear();
        ui.iGroupR->setEnabled(false);
        ui.iSetBtn1->setEnabled(false);
    } else {
        ui.iOwnerR->clear();
        ui.iGroupR->clear();
        ui.iOwnerR->setEnabled(false);
        ui.iOwnerR->setReadOnly(true);
        ui.iGroupR->setEnabled(false);
        ui.iSetBtn1->setEnabled(false);
    }

    ui.iRModified->setText(item.iTime == UTCDateTime{}
                               ? L("Unknown")
                               : NMacFS::UTCDateTimeToString(item.iTime, nullptr, 1, false));
    // iOrgPerm is the mode that PermReady shows again when a change fails.
    iOrgPerm = static_cast<uint16_t>(iPerm->ConvertPermCodeToButtons(
        NAppHelp::GetPermCode(item.iPerm.Get() != nullptr ? item.iPerm.Get() : ""), true));
    if (!iShowPermissions) ui.iPermissionsView->setEnabled(false);

    // An archive item has no host to carry out a change, so its fields are turned off.
    // iHasCalcButton must be cleared before the button's visibility is set from it below.
    if (iArchiveItem) {
        ui.iOwnerR->setEnabled(false);
        ui.iGroupR->setEnabled(false);
        ui.iMatrix->setEnabled(false);
        ui.iCHMOD->setEnabled(false);
        ui.iSetBtn1->hide();
        ui.iAttrBtn->hide();
        iHasCalcButton = false;
        ui.iRecurse->hide();
        ui.iRecurseS3->hide();
        ui.iPermKind->hide();
        ui.iPermKindStat->hide();
    }
    ui.iCalcBtn->setVisible(iHasCalcButton);
    if (iGDrive && iBrowser != nullptr) {
        // The branch for other protocols above disabled this field. It is enabled again,
        // read-only, for the owners that InfoReady fills in.
        ui.iOwnerR->setEnabled(true);
        ui.iOwnerR->setReadOnly(true);
        ui.iGDriveProgress->show();
        iBrowser->GetGoogleInfo(this, row);
    }
    SetViews();
    PlaceWindow(position);
    if (iBrowser != nullptr) iBrowser->RegisterForGetInfo(this);
    iWindow->show();
    iWindow->raise();
}

// ------------------------------------------------------------ tasks

void NGetInfo::CalcSize(bool start)
{
    // Starts again from the iM values, whatever an earlier calculation left in the totals.
    iTotalSize = iMTotalSize;
    iFiles = iMFiles;
    iFolders = iMFolders;
    StartRemoteTask(&iRemoteCalculating, start);
}

// One entry for the three remote jobs, told apart by the address in flag. A call with request true
// starts the job and raises its flag if the host accepts; a call while the flag is up ends it.
// With request false a running job is reset in the window without telling the host to stop.
void NGetInfo::StartRemoteTask(bool* flag, bool request)
{
    if (*flag) {
        if (request && iBrowser != nullptr) iBrowser->Stop();
        *flag = false;
        SetInterfaceForBackground();
        SizeFinished();
        return;
    }
    if (!request || iBrowser == nullptr) return;
    Ui::FileInfo& ui = *iUi;
    const int32_t kind = ui.iPermKind->currentData().toInt();
    bool accepted = false;
    if (flag == &iAttrSetting && iMultiItemList) {
        uint16_t set = 0;
        uint16_t keep = 0xFFFF;
        bool recurse = false;
        if (iAmazonS3) {
            // For S3, set carries the radio value instead of mode bits, and keep is 0.
            set = static_cast<uint16_t>(S3PermRadioValue());
            keep = 0;
            recurse = ui.iRecurseS3->isVisible() && ui.iRecurseS3->isChecked();
        } else {
            iPerm->GetPermValueSet(&set, &keep);
            recurse = ui.iRecurse->isVisible() && ui.iRecurse->isChecked();
        }
        accepted = iBrowser->ChangeRemPermSet(this, iMultiRows, set, keep, recurse, kind);
    } else if (flag == &iRemoteCalculating && iMultiItemList) {
        std::vector<SGetInfoItem> folders;
        // Plain files are left out. When no folder or link remains, the host is not asked and
        // nothing starts.
        for (const SGetInfoItem& row : iMultiRows)
            if ((row.entry.iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_LINK)) != 0) folders.push_back(row);
        accepted = !folders.empty() && iBrowser->CalcMultiDirSize(this, folders);
    } else {
        // The path is made from the text shown in the window; an empty answer ends the call before
        // any flag changes.
        const std::string path = iBrowser->RealFileName(iPath->text());
        if (path.empty()) return;
        if (flag == &iAttrSetting) {
            std::string text;
            bool recurse = false;
            if (iAmazonS3) {
                // Off as soon as the choice is sent. S3PublicLinkChanged turns it on again once
                // the radios differ from iCurrentS3Perm.
                ui.iS3SetBtn->setEnabled(false);
                const int value = S3PermRadioValue();
                text = value == 3 ? "public" : value == 2 ? "authenticated" : "private";
                recurse = ui.iRecurseS3->isVisible() && ui.iRecurseS3->isChecked();
            } else {
                // The mode as read from the text, never the text as typed.
                const long mode = iPerm->GetPermValue();
                if (!iPerm->IsPermTextValid() || mode < 0 || mode > NPermService::kMaxMode) return;
                char octal[8];
                // Octal with at least three digits: 0644 gives "644", 7 gives "007" and 01755
                // gives "1755".
                std::snprintf(octal, sizeof octal, "%03lo", mode);
                text = octal;
                recurse = ui.iRecurse->isVisible() && ui.iRecurse->isChecked();
            }
            accepted = iBrowser->ChangeRemPerm(this, path, text, recurse, kind);
        } else if (flag == &iOGSetting) {
            const QString owner = ui.iOwnerR->text();
            const QString group = ui.iGroupR->text();
            // Refused before the host sees them, so neither name can carry a second line.
            if (HasLineBreakOrNul(owner) || HasLineBreakOrNul(group)) {
                ShowQuestion("OGErr");
                return;
            }
            accepted = iBrowser->ChangeUserGroup(this, path, owner, group,
                                                 ui.iRecurse->isVisible() && ui.iRecurse->isChecked());
        } else {
            accepted = iBrowser->CalcOneDirSize(this, path, iRelativeName);
        }
    }
    if (!accepted) return;
    *flag = true;
    // The flag has to be up by now, since SetInterfaceForBackground reads it to choose the look.
    SetInterfaceForBackground();
}

bool NGetInfo::OwnerChangeable() const
{
    if (iBrowser == nullptr || iMultiItemList) return false;
    return CapabilitiesOf(iBrowser->Protocol()).ownerByName;
}

// Brings the buttons in line with the three flags. The widgets themselves remember the earlier
// state: a button that still reads "stop" while its flag is down means that its job has just
// ended, and just then are the other buttons enabled again. Callers therefore change the flag
// first and call this afterwards.
void NGetInfo::SetInterfaceForBackground()
{
    if (iBrowser == nullptr) return;
    Ui::FileInfo& ui = *iUi;
    QPushButton* calc = iMultiItemList ? ui.iMCalcBtn : ui.iCalcBtn;
    QProgressBar* calcProg = iMultiItemList ? ui.iMCalcProg : ui.iCalcProg;
    QPushButton* permBtn = ui.iAttrBtn;
    QPushButton* ownerBtn = ui.iSetBtn1;
    const QString stop = L("BtnStop");
    const QString set = tr("Set");

    if (iRemoteCalculating) {
        permBtn->setEnabled(false);
        ownerBtn->setEnabled(false);
        calcProg->show();
        calc->setText(stop);
        // This text is also a marker: SizeFinished clears the field while it still reads so, and
        // leaves a real result alone.
        iSize1->setText(L("StatSIZE"));
        iSize2->clear();
    } else if (calc->text() == stop) {
        if (!iMultiItemList) SizeFinished();
        // The end of one job must not enable a button whose own job still runs, hence the test of
        // the other flags.
        permBtn->setEnabled(!iAttrSetting);
        ownerBtn->setEnabled(OwnerChangeable() && !iOGSetting);
    }

    if (iAttrSetting) {
        calc->setEnabled(false);
        ownerBtn->setEnabled(false);
        if (iAmazonS3) {
            // For S3 the label of permBtn stays as it is, so the end of the job is recognized
            // below by this bar being visible.
            ui.iS3AttrProg->show();
        } else {
            ui.iAttrProg->show();
            permBtn->setText(stop);
        }
    } else if (permBtn->text() == stop || ui.iS3AttrProg->isVisible()) {
        ui.iAttrProg->hide();
        ui.iS3AttrProg->hide();
        permBtn->setText(set);
        calc->setEnabled(!iRemoteCalculating);
        ownerBtn->setEnabled(OwnerChangeable() && !iOGSetting);
    }

    if (iOGSetting) {
        permBtn->setEnabled(false);
        calc->setEnabled(false);
        ownerBtn->setText(stop);
    } else if (ownerBtn->text() == stop) {
        ownerBtn->setText(set);
        calc->setEnabled(!iRemoteCalculating);
        permBtn->setEnabled(!iAttrSetting);
    }
}

// ------------------------------------------------------------ answers

void NGetInfo::PermReady(bool success, bool stopped)
{
    // One answer serves two jobs, and the flags tell which one it belongs to. With neither up, as
    // after CloseGetInfo, it is ignored.
    if (iAttrSetting) {
        iAttrSetting = false;
        SetInterfaceForBackground();
        // A stopped job is neither success nor error: no message appears and the fields keep what
        // was entered.
        if (stopped) return;
        if (success) {
            // The accepted choice becomes the value that S3PublicLinkChanged compares with and
            // that a later failure returns to.
            if (iAmazonS3) iCurrentS3Perm = S3PermRadioValue();
            ShowSetOk();
            return;
        }
        ShowQuestion("PermErr", iBrowser != nullptr ? iBrowser->LastReply() : std::string());
        iPerm->ConvertPermCodeToButtons(iOrgPerm, true);
        if (iAmazonS3) SetS3PermRadioValue(iCurrentS3Perm);
        return;
    }
    if (iOGSetting) {
        iOGSetting = false;
        SetInterfaceForBackground();
        if (success || stopped) return;
        iUi->iOwnerR->setText(iOwnerGroup[0]);
        iUi->iGroupR->setText(iOwnerGroup[1]);
        ShowQuestion("OGErr");
        iPerm->ConvertPermCodeToButtons(iOrgPerm, true);
    }
}

void NGetInfo::SizeReady(const char* text)
{
    iRemoteCalculating = false;
    SetInterfaceForBackground();
    // A null text ends the job without a result; the call above has already reset the button and
    // the field.
    if (text == nullptr) return;
    // Text that does not begin with a digit is shown as an error. The cast is needed because
    // isdigit is undefined for negative char values.
    if (!std::isdigit(static_cast<unsigned char>(*text))) {
        iSize1->setText(L("CalcErr"));
        return;
    }
    unsigned long long bytes = 0;
    unsigned files = 0;
    unsigned folders = 0;
    char kind = 'D';
    // Three numbers are enough: "1048576 12 3" returns 3 and kind stays 'D', while "1048576 12 3
    // F" returns 4 and makes it 'F'.
    if (std::sscanf(text, "%llu %u %u %c", &bytes, &files, &folders, &kind) < 3) {
        iSize1->setText(L("CalcErr"));
        return;
    }
    SetFileFoldInfo(bytes, files, folders, kind, 0);
}

void NGetInfo::SizeFinished()
{
    Ui::FileInfo& ui = *iUi;
    (iMultiItemList ? ui.iMCalcProg : ui.iCalcProg)->hide();
    (iMultiItemList ? ui.iMCalcBtn : ui.iCalcBtn)->setText(L("BtnCalcSize"));
    if (iSize1 != nullptr && iSize1->text() == L("StatSIZE")) {
        iSize1->clear();
        if (iSize2 != nullptr) iSize2->clear();
    }
}

void NGetInfo::InfoReady(const std::vector<SCloudInfo>& entries)
{
    Ui::FileInfo& ui = *iUi;
    if (entries.empty()) {
        ui.iGDWebLink->clear();
    } else {
        const SCloudInfo& first = entries.front();
        // A creation time of 0 counts as unknown and leaves the field as it is; other values are
        // shown in local time.
        if (first.created != 0)
            ui.iGDCreated->setText(QLocale().toString(
                QDateTime::fromSecsSinceEpoch(static_cast<qint64>(first.created)), QLocale::LongFormat));
        // Date and owners come from the first entry alone, while the links of all entries are
        // listed, one per line.
        ui.iOwnerR->setText(first.owners);
        QString links;
        for (const SCloudInfo& entry : entries)
            links += entry.webLink + '\n';
        ui.iGDWebLink->setPlainText(links);
    }
    // Hidden for an empty answer too, or the bar shown by ShowPanelForRemote would stay.
    ui.iGDriveProgress->hide();
}

void NGetInfo::CloseGetInfo()
{
    SetInterfaceForBackground();
    // Without a host StartRemoteTask can start nothing new, and with the flags down a late
    // PermReady has no effect.
    iBrowser = nullptr;
    iRemoteCalculating = false;
    iAttrSetting = false;
    iOGSetting = false;
    if (!iUi) return;
    Ui::FileInfo& ui = *iUi;
    SizeFinished();
    ui.iAttrProg->hide();
    ui.iS3AttrProg->hide();
    for (QPushButton* button : {ui.iCalcBtn, ui.iMCalcBtn, ui.iAttrBtn, ui.iS3SetBtn, ui.iSetBtn1})
        button->setEnabled(false);
}

// ------------------------------------------------------------ S3 access

int NGetInfo::S3PermRadioValue() const
{
    // The numbers 1 to 3 are shared with SetS3PermRadioValue and with the access words in
    // StartRemoteTask; 0 means that no radio is checked.
    if (iUi->iS3Private->isChecked()) return 1;
    if (iUi->iS3Auth->isChecked()) return 2;
    if (iUi->iS3Public->isChecked()) return 3;
    return 0;
}

void NGetInfo::SetS3PermRadioValue(int value)
{
    Ui::FileInfo& ui = *iUi;
    if (value < 1) {
        // Qt does not let the checked button of an auto-exclusive group be unchecked, so
        // exclusivity is lifted while each radio is cleared.
        for (QRadioButton* radio : {ui.iS3Private, ui.iS3Auth, ui.iS3Public}) {
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(true);
        }
        return;
    }
    (value == 1 ? ui.iS3Private : value == 2 ? ui.iS3Auth : ui.iS3Public)->setChecked(true);
}

void NGetInfo::S3PublicLinkChanged()
{
    // There is something to set just when the choice differs from the known one: with
    // iCurrentS3Perm at 1, choosing private disables the button and choosing public enables it.
    iUi->iS3SetBtn->setEnabled(S3PermRadioValue() != iCurrentS3Perm);
}
