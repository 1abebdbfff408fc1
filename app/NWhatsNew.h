#pragma once
// NWhatsNew: the release notes of the update folder ("english.rtf") in a
// window of their own, shown as plain text. One at a time; it deletes itself
// after its window closes. The download runs on a worker thread.
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QDialog;
class QProgressBar;
class QTextBrowser;
namespace tarvo::foundation {
class UserDefaults;
}

class NWhatsNew : public QObject {
    Q_OBJECT
public:
    // Opens the one window (made when there is none) and fetches the notes.
    static void Open(const tarvo::foundation::UserDefaults& defaults);
    static NWhatsNew* Current();

    explicit NWhatsNew(const tarvo::foundation::UserDefaults& defaults);
    ~NWhatsNew() override;
    void OpenWindow();

    QTextBrowser* iTextView = nullptr;
    QDialog* iWindow = nullptr;
    QProgressBar* iProgress = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Loaded(bool ok, const std::string& data, const std::string& error);
    void CannotAccess(const QString& text);

    const tarvo::foundation::UserDefaults& iDefaults;
    std::thread iWorker;
    std::atomic<bool> iAbort{false};
    bool iLoading = false;
};
