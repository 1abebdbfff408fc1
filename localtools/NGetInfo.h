#pragma once
// NGetInfo: the information window of the file panes (form "FileInfo", a
// tool window). For one local file, folder, link or volume, or for several
// chosen items, it shows name, kind, path, sizes (counted on a worker
// thread, polled every 0.5 s so the window answers meanwhile), dates, the
// application that opens the item, owner, group, permissions and the lock,
// and changes them. For remote items it shows what the listing knows and
// asks the pane's document (IGetInfoHost) to change permissions, owner and
// group, count folder sizes and read cloud information; the answers come
// back through PermReady, SizeReady, SizeFinished and InfoReady.
//
//   auto* info = new NGetInfo;               // frees itself when closed
//   QPoint cascade;                          // the same point for each window
//   info->InitWithFile(entry, true, &cascade);
//
// The window is deleted when it closes, and the object with it.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#include "CFileInfoList.h"
#include "FileInfoClass.h"
#include "IGetInfoHost.h"
#include "NDnDView.h"

class CLocalAttrSetter;
class CLocalCounter;
class NDnDView;
class NPermService;
class QLabel;
class QTimer;
class QWidget;
namespace Ui {
class FileInfo;
}

class NGetInfo : public QObject {
    Q_OBJECT

public:
    NGetInfo();
    ~NGetInfo() override;

    // ---- opening (each shows the window; false when nothing is shown) ----
    // One local item (its iPath; the folder bit, the volume bit and the link
    // bit say what it is). showInterface: load the form first (false when a
    // drop replaces the window's item).
    bool InitWithFile(const FileInfoClass& item, bool showInterface, QPoint* position);
    // Two or more chosen rows; with a host they are remote items of its pane.
    bool InitWithBrowser(const std::vector<SGetInfoItem>& rows, IGetInfoHost* host, QPoint* position);
    // One remote row of the host's pane; without a host an item inside an
    // archive, only shown.
    bool InitWithFileInfo(const SGetInfoItem& row, IGetInfoHost* host, QPoint* position);

    QWidget* Window() const;
    Ui::FileInfo* Form() const { return iUi.get(); }

    // ---- actions of the window ----
    void SetPerm(int senderTag);
    void CheckPermPressed();
    // tag 1 owner, 2 group (local pop-up buttons), 0 the remote set button.
    void SetOwnerGroup(int tag);
    // One item: the box's state; several: tag 1 lock, anything else unlock.
    void LockUnlock(int tag);
    void ShowOrg();
    // The calculate (and stop) button; start: a start request.
    void CalcSize(bool start);
    void S3PublicLinkChanged();

    // ---- counting ----
    void TimerCounter();
    void SetFileFoldInfo(uint64_t bytes, uint32_t files, uint32_t folders, char kind, uint64_t allocated);
    void SetInterfaceForVolume(bool volume);

    // ---- answers of the document ----
    void PermReady(bool success, bool stopped);
    void SizeReady(const char* text);
    void SizeFinished();
    // The cloud answer: one map per item ("created", "owners", "webLink").
    struct SCloudInfo {
        double created = 0; // seconds since 1970; 0 for none
        QString owners;
        QString webLink;
    };
    void InfoReady(const std::vector<SCloudInfo>& entries);
    // The pane is going away.
    void CloseGetInfo();

    // ---- drops ----
    bool DraggingEntered(const QStringList& paths) const;
    bool PerformDragOperation(const QStringList& paths);

    // The S3 access radio buttons: 1 private, 2 authenticated, 3 public.
    int S3PermRadioValue() const;
    void SetS3PermRadioValue(int value);

    // The several-item kind summary ("%@ %@" lines, most frequent first).
    static QString KindSummary(const QStringList& descriptions);
    // "%d%@" of the free share (a share that rounds to 0 shows 1 unless
    // nothing is used).
    static QString FreeSpaceText(uint64_t total, uint64_t available);
    // The users and groups of the system, in its order.
    static QStringList UserNames();
    static QStringList GroupNames();

    // ---- state (read by tests) ----
    IGetInfoHost* iBrowser = nullptr;
    bool iRemoteCalculating = false;
    bool iAttrSetting = false;
    bool iOGSetting = false;
    bool iShowPermissions = false;
    bool iAmazonS3 = false;
    bool iGDrive = false;
    bool iLocal = true;
    bool iArchiveItem = false;
    QString iFNamePath;
    QString iAliasPath;
    QString iRelativeName;
    uint16_t iOrgPerm = 0;
    uint16_t iPermClear = 0;
    uint16_t iPermSet = 0xFFFF;
    int32_t iFiles = 0;
    int32_t iFolders = 0;
    int32_t iMFiles = 0;
    int32_t iMFolders = 0;
    int32_t iCurrentS3Perm = -1;
    uint64_t iTotalSize = 0;
    uint64_t iMTotalSize = 0;
    QString iOwnerGroup[2];
    QStringList iErrors;
    std::unique_ptr<CFileInfoList> iMultiItemList;
    std::vector<SGetInfoItem> iMultiRows;
    QPoint iOrigin;

private:
    bool LoadLayout(bool local);
    void SetViews();
    bool ShowPanelForLocal(const FileInfoClass& item, bool showInterface, QPoint* position);
    void ShowPanelForRemote(const SGetInfoItem& row, QPoint* position);
    void PlaceWindow(QPoint* position);
    void StartCounter(bool list);
    void RemoveTimers();
    void WindowWillClose();
    void ReadOwnerGroup();
    void ReadLock();
    void ReadMultiItemsLock();
    void ReadMultiItemsPerm();
    void ReadMultiItemsType(bool remote);
    void ShowSetOk();
    void TimerInfoAttr();
    void SetPermLocalOne();
    void SetPermLocalMulti();
    void NextMultiSetter();
    void EndMultiPerm();
    void StartRemoteTask(bool* flag, bool request);
    void SetInterfaceForBackground();
    // The pane's client changes owners and groups.
    bool OwnerChangeable() const;
    void ShowMultiSizes();
    void ShowQuestion(const char* key, const std::string& param = {});
    QString SizeText(uint64_t bytes) const;

    std::unique_ptr<Ui::FileInfo> iUi;
    QPointer<NDnDView> iWindow;
    std::unique_ptr<NPermService> iPerm;
    std::unique_ptr<CLocalCounter> iLocalCounter;
    std::unique_ptr<CLocalAttrSetter> iLocalAttrSetter;
    std::unique_ptr<QTimer> iLocalCalcTimer;
    std::unique_ptr<QTimer> iLocalAttrTimer;
    std::unique_ptr<QTimer> iTimerDelay;
    // The shown general panel's size and path fields.
    QLabel* iSize1 = nullptr;
    QLabel* iSize2 = nullptr;
    QLabel* iSize3 = nullptr;
    QLabel* iPath = nullptr;
    QWidget* iGeneral = nullptr;
    QWidget* iOwnership = nullptr;
    QWidget* iPermissions = nullptr;
    bool iHasLink = false;
    bool iHasCalcButton = true;
    // Several local items with recursion: the folders still to walk.
    std::vector<std::string> iPendingFolders;
    uint16_t iMultiSet = 0;
    uint16_t iMultiKeep = 0xFFFF;
    int32_t iMultiKind = 0;
};
