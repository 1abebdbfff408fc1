#pragma once
// NEncrypt: a local pane's encryption sheet. It asks for a password (twice
// when encrypting), an optional output folder or file and whether to replace
// the sources, then encrypts or decrypts the chosen files one after another
// on a worker thread, in the form of `openssl enc -aes-256-cbc` (CEncFile).
// The pane's owner hears of the start, of each file's name and of the end.
//
//   NEncrypt enc(paneWidget);
//   enc.iOnFinished = [&](bool canceled) { doc.EncProcessFinished(pane, canceled); };
//   enc.Encrypt(true, {{"/d/report.txt", 0}}, "/d");   // the sheet opens
//   ... enc.Cancel();   // the window's stop: ends before the next file
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/PSheet.h"

class QLineEdit;
namespace Ui {
class Encrypt;
}

// One chosen row of the pane: its local path and attribute word.
struct SEncItem {
    std::string path;
    uint32_t attributes = 0;
};

class NEncrypt : public PSheet {
public:
    // Loads the layout "Encrypt"; window: the pane the sheet opens on.
    explicit NEncrypt(QWidget* window);
    // Cancels the worker, waits for it and wipes the password.
    ~NEncrypt() override;

    // Shows the sheet for the items (folder: the pane's current folder);
    // without items for the one file stored in iOneFileName.
    void Encrypt(bool encrypt, std::vector<SEncItem> items, const QString& folder);
    // Ends the worker before its next file; the file in progress stops too
    // and leaves no output.
    void Cancel();
    bool Running() const { return iThread.joinable(); }

    // Sheet actions.
    void OverwriteCheckbox();
    void controlTextDidChange(QLineEdit* field);
    void Browse();
    void EncryptActivated(int code);

    // The document's end of the job (main thread).
    std::function<void(bool encrypt)> iOnStart;
    std::function<void(const QString& name)> iOnName;
    std::function<void(bool canceled)> iOnFinished;
    // The questions (main thread); tests put their own. Replace question:
    // true replaces. Error: the text shown.
    std::function<bool(const QString& output)> iAskReplace;
    std::function<void(const QString& text)> iReportError;

    bool iEncrypt = true;
    QString iOneFileName;
    QString iPath;
    bool iOverwrite = false;
    bool iCanOverwrite = false;
    bool iSuppressOverwrite = false;
    bool iSuppressError = false;
    std::atomic<bool> iCanceled{false};
    QWidget* iEncryptView = nullptr;
    QWidget* iDecryptView = nullptr;
    std::unique_ptr<Ui::Encrypt> iUi;

    // The files of the items that are processed: plain files and archives;
    // folders, links, volumes and packages are left out.
    static std::vector<std::string> FilesOf(const std::vector<SEncItem>& items);

private:
    // What one job works on, fixed when it starts.
    struct SJob {
        std::vector<std::string> files;
        std::string password;
        std::string folder; // the pane's
        std::string text;   // the output field
        bool encrypt = true;
        bool overwrite = false;
        bool oneFile = false;
        int id = 0;
    };
    void EncryptThread(SJob job);
    bool ShowOverwrite(const std::string& output);
    void ShowError(const std::string& text);
    void SendName(const std::string& name);
    // Runs fn on the main thread and waits for it, or for a stop.
    bool WaitOnMain(std::function<bool()> fn);
    void ReleaseThread();
    void WipePassword();
    QLineEdit* PasswordField() const;

    std::vector<SEncItem> iItems;
    QString iFolder;
    QString iPassword;
    std::thread iThread;
    int iJobId = 0;
};
