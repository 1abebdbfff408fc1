/*
 * Fetches the release notes on a worker thread and shows them as plain text in a window. Opening
 * starts the worker, which posts its result back as a queued call, so widgets are touched on the
 * main thread only. A failure shows an alert whose end closes the window. Closing the window, by
 * the user or after the alert, sets the abort flag, gives up the shared pointer and schedules the
 * object's deletion.
 */
#include "NWhatsNew.h"

#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "CRtfText.h"
#include "CUpdateFetch.h"
#include "Localization.h"
#include "NAppHelp.h"
#include "NUpgrade.h"
#include "UserDefaults.h"

namespace {

NWhatsNew* gWhatsNew = nullptr;

} // namespace

void NWhatsNew::Open(const tarvo::foundation::UserDefaults& defaults)
{
    if (!gWhatsNew) gWhatsNew = new NWhatsNew(defaults);
    gWhatsNew->OpenWindow();
}

NWhatsNew* NWhatsNew::Current()
{
    return gWhatsNew;
}

NWhatsNew::NWhatsNew(const tarvo::foundation::UserDefaults& defaults) : iDefaults(defaults)
{
    iWindow = new QDialog;
    iWindow->setObjectName("WhatsNewWindow");
    iWindow->setWindowTitle(QString::fromStdString(PLocalization::LookupUTF8("WhatsNewTitle")));
    auto* layout = new QVBoxLayout(iWindow);
    iTextView = new QTextBrowser(iWindow);
    iTextView->setObjectName("ReleaseNotes");
    iTextView->setOpenLinks(false);
    layout->addWidget(iTextView, 1);
    iProgress = new QProgressBar(iWindow);
    iProgress->setRange(0, 0);
    iProgress->hide();
    layout->addWidget(iProgress);
    iWindow->resize(560, 460);
    iWindow->installEventFilter(this);
}

NWhatsNew::~NWhatsNew()
{
    // The worker uses this object and its abort flag, so it must have ended before the members go.
    // Setting the flag first keeps the join from waiting for a whole download.
    iAbort = true;
    if (iWorker.joinable()) iWorker.join();
    if (gWhatsNew == this) gWhatsNew = nullptr;
    delete iWindow;
}

void NWhatsNew::OpenWindow()
{
    iProgress->show();
    iWindow->show();
    iWindow->raise();
    iWindow->activateWindow();
    // A second opening during a download only brings the window forward.
    if (iLoading) return;
    const std::string folder = iDefaults.String(NUpgrade::kUpdateFolderURL);
    if (folder.empty()) {
        CannotAccess(QStringLiteral("Check your network configuration or try again later."));
        return;
    }
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // ends the program.
    if (iWorker.joinable()) iWorker.join();
    iLoading = true;
    // The name is appended as is, so the folder setting must end in a slash.
    const std::string url = folder + "english.rtf";
    iWorker = std::thread([this, url] {
        std::string data;
        SFetchOptions options;
        options.iAbort = &iAbort;
        const SFetchResult r = CUpdateFetch::ToMemory(url, CRtfText::kMaxInput, data, options);
        QMetaObject::invokeMethod(
            this, [this, ok = r.iOk, data = std::move(data), error = r.iError] { Loaded(ok, data, error); },
            Qt::QueuedConnection);
    });
}

void NWhatsNew::Loaded(bool ok, const std::string& data, const std::string& error)
{
    iLoading = false;
    iProgress->hide();
    if (!ok) {
        CannotAccess(QString::fromStdString(error));
        return;
    }
    const std::string text = CRtfText::ToText(data);
    // Notes that convert to nothing leave the earlier text in place, without an alert.
    if (text.empty()) return;
    iTextView->setPlainText(QString::fromStdString(text));
    QPalette palette = iTextView->palette();
    if (NAppHelp::DarkModeQuick()) palette.setColor(QPalette::Text, Qt::white);
    iTextView->setPalette(palette);
}

void NWhatsNew::CannotAccess(const QString& text)
{
    iProgress->hide();
    auto* alert = new QMessageBox(QMessageBox::Warning, iWindow->windowTitle(),
                                  QStringLiteral("Cannot access the server."), QMessageBox::Ok, iWindow);
    alert->setObjectName("CannotAccessAlert");
    alert->setInformativeText(text);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    connect(alert, &QMessageBox::finished, this,
            [this] { QTimer::singleShot(500, this, [this] { iWindow->close(); }); });
    alert->open();
}

bool NWhatsNew::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == iWindow && event->type() == QEvent::Close) {
        iAbort = true;
        // Cleared at once, so that an opening before the deletion makes a new window instead of
        // reusing this one.
        if (gWhatsNew == this) gWhatsNew = nullptr;
        // The window is still handling its close event here, and the destructor deletes it, so the
        // deletion has to wait.
        QTimer::singleShot(100, this, &QObject::deleteLater);
    }
    return QObject::eventFilter(watched, event);
}
