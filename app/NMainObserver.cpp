// Observer mode (the program runs on without windows: transfers and the
// status icon go on) and the upload of a file saved in an external editor.
#include "NMain.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QtDebug>

#include "CFileInfoList.h"
#include "Localization.h"
#include "NFormat.h"
#include "MyDocumentController.h"
#include "TransferList.h"
#include "UserDefaults.h"
#include "document/NConnectionWindows.h"
#include "document/NDocument.h"
#include "document/NExtEditor.h"
#include "viewers/BBEditInfo.h"
#include "window/NWindowDocument.h"

namespace {

// The documents of the connection windows, front to back.
std::vector<NDocument*> ConnectionDocuments()
{
    // The order is the one the document controller gives. Documents of another kind, and windows
    // that hold no NDocument yet, are left out, so callers need not test the pointers for null.
    std::vector<NDocument*> documents;
    for (MyDocument* document : MyDocumentController::Shared().documents())
        if (auto* window = dynamic_cast<NWindowDocument*>(document); window && window->Document())
            documents.push_back(window->Document());
    return documents;
}

// The pane whose client is the one that fetched the edited file.
NDocumentPane* FindBrowserOfSavedBBEdit(const ROzoClient* client)
{
    // A pane without a client also holds a null pointer, so a null argument would match the first
    // such pane instead of finding nothing.
    if (client == nullptr) return nullptr;
    for (NDocument* document : ConnectionDocuments())
        for (NDocumentPane* pane : {document->LeftBrowser(), document->RightBrowser()})
            if (pane != nullptr && pane->iFtp.get() == client) return pane;
    return nullptr;
}

// The saved file as an upload item; its size is read again when the upload
// starts (the link bit), as the editor may still be writing it.
std::unique_ptr<FileInfoClass> SavedFileEntry(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes, while a folder or a missing
    // path gives null, which the caller reports to the editor.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const size_t slash = path.rfind('/');
    // "/tmp/a.txt" gives "a.txt"; a path without a slash is the name itself.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    uint32_t attributes = WENX_ATTR_LINK;
    if (!name.empty() && name[0] == '.') attributes |= WENX_ATTR_HIDDEN;
    auto entry =
        std::make_unique<FileInfoClass>(path.c_str(), name.c_str(), static_cast<uint64_t>(st.st_size),
                                        attributes, UTCDateTimeFromUnixSeconds(st.st_mtime), nullptr, 0);
    entry->SetDisplayName(CString(name.c_str(), kPStringEncodingUTF8));
    return entry;
}

} // namespace

// The flag and the status icon change together here, so a change of mode should go through this
// method and not through the field.
void NMain::setIObserverMode(bool on)
{
    iObserverMode = on;
    StatusIcon().SetToObserver(iObserverMode);
}

// The windows are hidden, not closed, so their documents stay in place while the program runs on.
// Without a QApplication there are no widgets to hide and just the mode changes.
void NMain::SoftTerminate()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        for (QWidget* window : app->topLevelWidgets())
            if (window->isVisible()) window->hide();
    setIObserverMode(true);
}

// Leaves observer mode: a first document is asked for before the mode is switched off, and the
// front window, if there is one by then, is activated last.
void NMain::OpenTarvo()
{
    iNewDroplet = 0;
    StartFirstNewDocument("");
    setIObserverMode(false);
    if (NWindowDocument* front = NWindowDocument::FrontWindow())
        if (QWidget* window = front->WC()) window->activateWindow();
}

bool NMain::AgreeToObserverMode()
{
    // A stored "don't show again" counts as agreement, so the caller gets true without a question.
    if (iDefaults.Bool("dontShowObsMsg")) return true;
    PAlert alert;
    alert.SetMessageText(L("foActive1"));
    alert.SetInformativeText(L("foActive2"));
    alert.AddButton(L("BtnOK"), kAnswerOK);
    alert.AddButton(L("foActive3"), kAnswerCancel);
    // Escape gives the same answer as the second button, so dismissing the alert does not count as
    // agreement.
    alert.SetEscapeCode(kAnswerCancel);
    alert.SetSuppressionButton(L("obsDontShow"));
    const int code = alert.RunModal();
    iDefaults.SetBool("dontShowObsMsg", alert.SuppressionChecked());
    return code == kAnswerOK;
}

bool NMain::AmIAtFront() const
{
    // This asks about the whole application, so a dialog of the program that has the focus counts
    // as well.
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void NMain::ExternalEditorCallback(const BBEditInfo* record)
{
    if (record == nullptr || !record->iServer) return;
    CFileInfoList list;
    // The first entry of the list is not a file but a header: its name is the remote folder, its
    // size field carries the list type and its attributes carry the list's flags. The saved file
    // must follow it.
    auto header = std::make_unique<FileInfoClass>();
    header->iName = record->iRemoteFolder.c_str();
    header->iSize = WENX_LIST_TYPE_AUTO;
    header->iAttrib = WENX_LIST_TARGET_FOLDER | WENX_LIST_REPLACE_INTO;
    list.Add(std::move(header));
    // The editor hears of an upload that never started.
    auto notQueued = [this, record] {
        iExtEditor->UploadEnded(record->iLocalPath, PLocalization::LookupUTF8("EdNotQueued"));
    };
    std::unique_ptr<FileInfoClass> file = SavedFileEntry(record->iLocalPath);
    if (!file) {
        qWarning("Can't find a file!");
        return notQueued();
    }
    list.Add(std::move(file));

    // The pane that fetched the file comes first. If it is gone or has another client now, an
    // active connection to the same server and folder is looked for; pane may still be null
    // afterwards and is passed on as such.
    NDocumentPane* pane = FindBrowserOfSavedBBEdit(record->iClient);
    if (pane == nullptr) {
        NConnectionWindows windows;
        windows.iDocuments = ConnectionDocuments();
        pane = windows.FindActiveConnection(*record->iServer, record->iRemoteFolder.c_str());
    }
    const size_t slash = record->iLocalPath.rfind('/');
    // "/tmp/edit/a.txt" gives "/tmp/edit", "/a.txt" gives "/" rather than an empty string, and
    // "a.txt" gives ".".
    const std::string localFolder = slash == std::string::npos ? "."
                                    : slash == 0               ? "/"
                                                               : record->iLocalPath.substr(0, slash);
    const std::optional<NMTMRowList> rows = TransferManager().AddTasks(
        ITransferManager::kUpload, list, *record->iServer, record->iRemoteFolder, localFolder, pane);
    // No value means that the task was not queued, and the editor is told. An empty row list is
    // not reported as a failure; there is just nothing to start.
    if (!rows) return notQueued();
    if (!rows->empty()) TransferManager().StartAddedTasks(*rows);
}
