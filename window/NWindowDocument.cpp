#include "window/NWindowDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdlib>
#include <sys/stat.h>

#include "NMain.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "document/NDocument.h"
#include "document/NWindowSheets.h"
#include "engine/ServerURL.h"
#include "window/NTabs.h"
#include "window/WndController.h"

NWindowDocument::NWindowDocument() : iDocument(std::make_unique<NDocument>()) {}

NWindowDocument::~NWindowDocument()
{
    if (iWindow)
        for (NTabs* tabs : {iWindow->iLTab(), iWindow->iRTab()})
            for (NFileBrowser* pane : tabs->Browsers())
                NTabs::DetachPane(pane);
    iDocument.reset();
}

void NWindowDocument::makeWindowControllers()
{
    if (iWindow)
        return;
    const std::optional<CServerInfo> server = CommandLineServer();
    auto* window = new WndController(this, server.has_value());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("ConnectionWindow");
    iWindow = window;
    iSheets = std::make_unique<NWindowSheets>(window);
    iDocument->SetSheetHost(iSheets.get());
    if (NMain::Shared())
        NMain::Shared()->InstallMenuBar(window);
    QObject::connect(window, &QObject::destroyed, this, [this] {
        if (NMain::Shared())
            NMain::Shared()->WindowWillClose();
        close();
    });
    addWindowController(window);
    if (server) {
        const CServerInfo record = *server;
        QTimer::singleShot(0, this, [this, record] { ConnectRightPane(record); });
    }
}

bool NWindowDocument::WindowShouldClose(bool)
{
    iDocument->WindowShouldClose();
    return true;
}

void NWindowDocument::SaveWindowSettings(int number)
{
    if (iWindow)
        iWindow->SaveWindowSettings(static_cast<uint32_t>(number));
}

void NWindowDocument::ConnectRightPane(const CServerInfo& server)
{
    if (!iWindow)
        return;
    // The strip shown on the right of the window is side 1: the split view
    // puts side 2's container before its divider.
    NTabs* right = iWindow->iLTab();
    NFileBrowser* pane = right->SelectedTab() ? right->SelectedTab()->FBrowser() : nullptr;
    if (!pane)
        return;
    pane->SetType(BT_REMOTE);
    right->SetTitleForTabWithBrowser(pane, QString::fromUtf8(server.iAddr.Value ? server.iAddr.Value : ""));
    iDocument->ConnectFtpClient(pane, &server, CT_NEW);
}

std::optional<CServerInfo> NWindowDocument::CommandLineServer()
{
    static bool taken = false;
    if (taken)
        return std::nullopt;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QByteArray text = args[i].toUtf8();
        if (!text.startsWith("ftp://"))
            continue;
        XString host, user, password, path, port;
        uint8_t protocol = 0;
        if (!DecomposeServerUrl(text.constData(), &host, &protocol, &user, &password, &path, &port))
            return std::nullopt;
        taken = true;
        CServerInfo server;
        std::string address = host.Value ? host.Value : "";
        if (port.GetLength() > 0)
            address += std::string(":") + port.Value;
        server.iAddr = address.c_str();
        server.iName = CString(host.Value ? host.Value : "", kPStringEncodingUTF8);
        server.iUser = user.GetLength() > 0 ? user.Value : "anonymous";
        const char* fromEnvironment = std::getenv("TARVO_FTP_PASSWORD");
        server.iPass = password.GetLength() > 0 ? password.Value : (fromEnvironment ? fromEnvironment : "");
        server.iProtocol = 0;
        server.iPassive = true;
        if (path.GetLength() > 0)
            server.iRemote = CString(path.Value, kPStringEncodingUTF8);
        return server;
    }
    return std::nullopt;
}

// ---- NPaneDelegate ----

namespace {
uint64_t FileNumber(const char* path)
{
    struct stat st {};
    return lstat(path, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}
}  // namespace

NFileBrowser* NWindowDocument::PaneForTag(int32_t tag) const
{
    if (tag == 5)
        return iLeft;
    if (tag == 10)
        return iRight;
    return iLeft;
}

bool NWindowDocument::BeginAsyncCommand(int32_t command, const XString& param, NFileBrowser* brws)
{
    return iDocument->BeginAsyncCommand(command, param.Value, brws);
}

void NWindowDocument::RefreshBrowser(NFileBrowser* brws, bool force)
{
    if (brws->Type() == BT_LOCAL) {
        if (brws->CurrentPath())
            FillFileListFromDir(brws, *brws->CurrentPath());
        return;
    }
    iDocument->RefreshBrowser(brws, force);
}

bool NWindowDocument::GetListing(CFileInfoList* list, const std::string& path, bool)
{
    list->RemoveAll();
    QDir dir(QString::fromStdString(path));
    if (!dir.exists())
        return false;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& info : entries) {
        uint32_t attributes = 0;
        if (info.isDir())
            attributes |= WENX_ATTR_FOLDER;
        if (info.isSymLink())
            attributes |= WENX_ATTR_LINK;
        if (info.fileName().startsWith('.'))
            attributes |= WENX_ATTR_HIDDEN;
        const QByteArray full = info.absoluteFilePath().toUtf8();
        const QByteArray name = info.fileName().toUtf8();
        auto* entry = new FileInfoClass(full.constData(), name.constData(),
                                        info.isDir() ? 0 : static_cast<uint64_t>(info.size()), attributes,
                                        UTCDateTimeFromUnixSeconds(info.lastModified().toSecsSinceEpoch()), nullptr,
                                        FileNumber(full.constData()));
        entry->iCName = CString(name.constData(), kPStringEncodingUTF8);
        list->Add(entry);
    }
    return true;
}

bool NWindowDocument::FillFileListFromDir(NFileBrowser* brws, const std::string& path)
{
    return iDocument->FillFileListFromDir(brws, QString::fromStdString(path));
}

void NWindowDocument::DoubleClick(NFileBrowser* brws, NFileBrowserRow* row, uint32_t)
{
    const FileInfoClass* record = row ? row->iItemID() : nullptr;
    if (!record || !(record->iAttrib & WENX_ATTR_FOLDER))
        return;
    if (brws->Type() == BT_LOCAL) {
        if (record->iPath.Value)
            FillFileListFromDir(brws, record->iPath.Value);
    } else if (brws->Type() == BT_REMOTE) {
        iDocument->GoRemoteFolderDown(brws, record);
    }
}

void NWindowDocument::SwitchToVisitedLocalFolder(const std::optional<std::string>& path, NFileBrowser* brws)
{
    if (path)
        FillFileListFromDir(brws, *path);
}

void NWindowDocument::SwitchToVisitedRemoteFolder(const XString& path, NFileBrowser* brws)
{
    iDocument->SwitchToVisitedRemoteFolder(path.Value, brws);
}

void NWindowDocument::GoFolderUp(int32_t tag)
{
    NFileBrowser* brws = PaneForTag(tag);
    if (!brws)
        return;
    if (brws->Type() == BT_REMOTE) {
        iDocument->GoRemoteFolderUp(brws);
        return;
    }
    if (const std::optional<std::string> path = brws->CurrentPath()) {
        const QString parent = QFileInfo(QString::fromStdString(*path)).path();
        FillFileListFromDir(brws, parent.toStdString());
    }
}

void NWindowDocument::ChangeDirByCombo(int32_t tag, const std::string& path)
{
    NFileBrowser* brws = PaneForTag(tag);
    if (!brws || path.empty())
        return;
    if (brws->Type() == BT_REMOTE)
        iDocument->SwitchToVisitedRemoteFolder(path.c_str(), brws);
    else
        FillFileListFromDir(brws, path);
}

void NWindowDocument::RefreshOne(int32_t tag)
{
    if (NFileBrowser* brws = PaneForTag(tag))
        RefreshBrowser(brws, true);
}

void NWindowDocument::StopFtp(NFileBrowser* brws)
{
    iDocument->Stop(brws);
}

void NWindowDocument::SetLeftBrowser(NFileBrowser* brws)
{
    iLeft = brws;
    iDocument->SetPanes(iLeft, iRight);
}

void NWindowDocument::SetRightBrowser(NFileBrowser* brws)
{
    iRight = brws;
    iDocument->SetPanes(iLeft, iRight);
}

NFileBrowser* NWindowDocument::LeftBrowser() const
{
    return iLeft;
}

NFileBrowser* NWindowDocument::RightBrowser() const
{
    return iRight;
}

void NWindowDocument::DelayedConnectFtpClientForBrowser(NFileBrowser* brws)
{
    iDocument->DelayedConnectFtpClientForBrowser(brws);
}

void NWindowDocument::NFileBrowserDeallocated(NFileBrowser* brws)
{
    if (iLeft == brws)
        iLeft = nullptr;
    if (iRight == brws)
        iRight = nullptr;
    iDocument->SetPanes(iLeft, iRight);
}

MyDocument* MakeConnectionWindowDocument()
{
    return new NWindowDocument;
}
