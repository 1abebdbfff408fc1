#pragma once
// WndControllerBB: the browse-for-folder sheet of the server editor. It
// connects a pane of its own connection document to the server (a copy of
// the entry's record), lets the user walk the server's folders (files are
// not listed) and hands the chosen folder back; Cancel or a failed login
// hands back nothing. The sheet deletes itself after it ended.
//
//     WndControllerBB::OpenInWindow(editorWindow, record,
//                                   [](const std::string& folder) { ... });
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "engine/CServerInfo.h"
#include "platform/ui/PSheet.h"

class NBrowseBrowser;
class NBrowserView;
class NDocument;
class NPaneLink;
class NWindowSheets;
class QPushButton;

class WndControllerBB : public PSheet {
public:
    using Chosen = std::function<void(const std::string& folder)>;

    // Builds the sheet on target, begins it and connects 0.1 s later.
    static WndControllerBB* OpenInWindow(QWidget* target, const CServerInfo& server, Chosen chosen);
    ~WndControllerBB() override;

    void StartConnectionWithServer();
    // The folder shown, or the selected row's folder inside it.
    std::string ChosenFolder() const;
    // A row's folder inside the folder shown, in the server's path style.
    static std::string JoinFolder(const std::string& shown, const QString& row, int style);
    void Choose();
    void Cancel();

    NBrowserView* iBView = nullptr;
    NBrowseBrowser* Pane() const;
    QPushButton* iChooseBtn = nullptr;
    QPushButton* iCancelBtn = nullptr;

private:
    WndControllerBB(QWidget* target, const CServerInfo& server, Chosen chosen);
    void UpdateChoose();
    void Disconnect();

    std::unique_ptr<NDocument> iDocument;
    std::unique_ptr<NPaneLink> iLink;
    std::unique_ptr<NWindowSheets> iSheets;
    CServerInfo iServer;
    Chosen iChosen;
};
