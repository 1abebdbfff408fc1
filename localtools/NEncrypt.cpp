/*
 * Runs a password sheet and then encrypts or decrypts the chosen files on a worker thread. Encrypt
 * fills the sheet, EncryptActivated packs the answers into a job, and EncryptThread works through
 * its files. The worker does no window work itself: names, questions, errors and the end of the
 * job are queued to the main thread, and questions and errors make the worker wait. iCanceled is
 * the shared stop signal, and iJobId tells the end of an old job from the current one.
 */
#include "NEncrypt.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtDebug>

#include <condition_variable>
#include <mutex>

#include <openssl/crypto.h>
#include <sys/stat.h>

#include "CEncryptJob.h"
#include "FileInfoClass.h"
#include "Localization.h"
#include "NFormat.h"
#include "QuestionRules.h"
#include "ui_Encrypt.h"

namespace {

QString Format(const char* key, const QString& a, const QString& b = QString())
{
    return QString::fromStdString(
        FormatWithArguments(PLocalization::LookupUTF8(key), a.toStdString(), b.toStdString()));
}

void Wipe(QString& text)
{
    if (!text.isEmpty()) OPENSSL_cleanse(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

// Overwrites the bytes before the string lets them go. OPENSSL_cleanse is used because a plain
// memset on memory about to be dropped may be optimised away.
void Wipe(std::string& text)
{
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

void Clear(QLineEdit* field)
{
    QString text = field->text();
    Wipe(text);
    field->clear();
}

// lstat looks at the name itself, so a link whose target is gone still counts as existing.
bool Exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

NEncrypt::NEncrypt(QWidget* window) : PSheet(window), iUi(std::make_unique<Ui::Encrypt>())
{
    iUi->setupUi(this);
    iEncryptView = iUi->iEncryptView;
    iDecryptView = iUi->iDecryptView;
    connect(iUi->iOverwriteBox, &QCheckBox::toggled, this, [this] {
        OverwriteCheckbox();
        // Clearing an output that is already empty sends no textChanged, so the OK button is
        // worked out again here.
        controlTextDidChange(iUi->iOutput);
    });
    for (QLineEdit* field : {iUi->iPassword1, iUi->iPassword2, iUi->iOutput, iUi->iPassword3})
        connect(field, &QLineEdit::textChanged, this, [this, field] { controlTextDidChange(field); });
    connect(iUi->iBrowse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(iUi->iOK, &QPushButton::clicked, this, [this] { EndSheet(1); });
    connect(iUi->iCancelButton, &QPushButton::clicked, this, [this] { EndSheet(2); });
}

NEncrypt::~NEncrypt()
{
    // The flag must come before the join: a worker waiting for an answer from the main thread,
    // which is blocked here, leaves its wait only when it sees the flag.
    iCanceled = true;
    if (iThread.joinable()) iThread.join();
    WipePassword();
    iOneFileName.clear();
    iPath.clear();
}

std::vector<std::string> NEncrypt::FilesOf(const std::vector<SEncItem>& items)
{
    std::vector<std::string> files;
    for (const SEncItem& item : items) {
        const uint32_t a = item.attributes;
        // Passing one of the three tests is enough; an item that passes none is left out without a
        // message.
        if (a < WENX_ATTR_FOLDER || a == WENX_ATTR_HIDDEN || (a & WENX_ATTR_ZIPTYPE) != 0)
            files.push_back(item.path);
    }
    return files;
}

QLineEdit* NEncrypt::PasswordField() const
{
    return iEncrypt ? iUi->iPassword1 : iUi->iPassword3;
}

// An empty list reuses the single file of the last call and returns without a sheet if there was
// none. iOneFileName is set just for a single item, and its being empty is how the other methods
// recognise several files.
void NEncrypt::Encrypt(bool encrypt, std::vector<SEncItem> items, const QString& folder)
{
    if (items.empty()) {
        if (iOneFileName.isEmpty()) return;
        items.push_back({iOneFileName.toStdString(), 0});
    } else {
        iOneFileName = items.size() == 1 ? QString::fromStdString(items.front().path) : QString();
    }
    iItems = std::move(items);
    iFolder = folder;
    iEncrypt = encrypt;
    setWindowTitle(L(encrypt ? "EncTitle" : "DecTitle"));
    iEncryptView->setVisible(encrypt);
    iDecryptView->setVisible(!encrypt);
    for (QLineEdit* field : {iUi->iPassword1, iUi->iPassword2, iUi->iPassword3})
        Clear(field);
    iUi->iOK->setEnabled(false);
    OverwriteCheckbox();
    controlTextDidChange(nullptr);
    adjustSize();
    BeginSheet(parentWidget(), [this](int code) { EncryptActivated(code); });
    PasswordField()->setFocus();
}

void NEncrypt::OverwriteCheckbox()
{
    const bool overwrite = iUi->iOverwriteBox->isChecked();
    const bool one = !iOneFileName.isEmpty();
    // With several files the output cannot be typed, but Browse can still fill in a folder.
    iUi->iOutput->setEnabled(!overwrite && one);
    iUi->iBrowse->setEnabled(!overwrite);
    const std::string source = QFileInfo(iOneFileName).fileName().toStdString();
    if (overwrite)
        iUi->iOutput->setPlaceholderText(one ? QString::fromStdString(CEncryptJob::StripExtension(source))
                                             : L("EncOverwrite"));
    else if (one)
        iUi->iOutput->setPlaceholderText(QString::fromStdString(CEncryptJob::OutputName(iEncrypt, source)));
    else
        iUi->iOutput->setPlaceholderText(iEncrypt ? Format("EncAddExtension", "enc")
                                                  : Format("DecRemoveExtension", "enc"));
    // An output typed earlier must not reach the job once overwriting is chosen.
    if (overwrite) iUi->iOutput->clear();
}

void NEncrypt::controlTextDidChange(QLineEdit*)
{
    const bool passwordOk =
        iEncrypt ? !iUi->iPassword1->text().isEmpty() && iUi->iPassword1->text() == iUi->iPassword2->text()
                 : !iUi->iPassword3->text().isEmpty();
    bool outputOk = true;
    const QString text = iUi->iOutput->text();
    // An empty output is accepted. A bare name needs a single file, while a path must exist or
    // have an existing parent folder: /tmp/a.enc passes when /tmp is a folder.
    if (!text.isEmpty()) {
        if (!text.contains('/'))
            outputOk = !iOneFileName.isEmpty();
        else
            outputOk = QFileInfo::exists(text) || QFileInfo(QFileInfo(text).path()).isDir();
    }
    iUi->iOK->setEnabled(passwordOk && outputOk);
}

void NEncrypt::Browse()
{
    auto* panel = new QFileDialog(this, L("Select"), iFolder);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setLabelText(QFileDialog::Accept, L("Select"));
    // Setting the text fires textChanged, which checks the output and updates the OK button.
    connect(panel, &QFileDialog::fileSelected, this,
            [this](const QString& path) { iUi->iOutput->setText(path); });
    panel->open();
}

void NEncrypt::EncryptActivated(int code)
{
    // The password is taken first, because the loop below empties the fields it comes from.
    if (code == 1) iPassword = PasswordField()->text();
    for (QLineEdit* field : {iUi->iPassword1, iUi->iPassword2, iUi->iPassword3})
        Clear(field);
    std::vector<std::string> files = FilesOf(iItems);
    if (code != 1 || iPassword.isEmpty() || files.empty()) {
        WipePassword();
        return;
    }
    if (iOnStart) iOnStart(iEncrypt);
    iPath = iUi->iOutput->text();
    iCanceled = false;
    iOverwrite = iUi->iOverwriteBox->isChecked();
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // stopped and joined first. The flag is then lowered again, or the new job would stop at its
    // first file.
    if (iThread.joinable()) {
        iCanceled = true;
        iThread.join();
        iCanceled = false;
    }
    // A "do not ask again" answer holds for one job.
    iCanOverwrite = iSuppressOverwrite = iSuppressError = false;
    SJob job;
    job.files = std::move(files);
    QByteArray utf8 = iPassword.toUtf8();
    job.password.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
    OPENSSL_cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
    job.folder = iFolder.toStdString();
    job.text = iPath.toStdString();
    job.encrypt = iEncrypt;
    job.overwrite = iOverwrite;
    job.oneFile = !iOneFileName.isEmpty();
    // The new number makes the end message of an earlier job, which may still be queued, return
    // without touching this one.
    job.id = ++iJobId;
    iThread = std::thread(&NEncrypt::EncryptThread, this, std::move(job));
}

void NEncrypt::Cancel()
{
    // Returns at once; the worker sees the flag later and reports its end through iOnFinished.
    iCanceled = true;
}

void NEncrypt::EncryptThread(SJob job)
{
    for (const std::string& source : job.files) {
        if (iCanceled) break;
        const SEncOutput out =
            CEncryptJob::OutputFor(job.encrypt, source, job.text, job.overwrite, job.oneFile, job.folder);
        // An empty path means that this file has no output; the reason is logged and the next file
        // follows.
        if (out.path.empty()) {
            qWarning("%s", out.skipLog.c_str());
            continue;
        }
        // The question comes up just for an output that exists and may not be overwritten; a
        // refusal skips this file, not the job.
        if (!out.overwrite && Exists(out.path) && !ShowOverwrite(out.path)) continue;
        if (iCanceled) break;
        const std::string name = QFileInfo(QString::fromStdString(source)).fileName().toStdString();
        SendName(name);
        std::string error;
        const CEncryptJob::Result r =
            CEncryptJob::Process(job.encrypt, source, out.path, job.password, &iCanceled, &error);
        // Other results, a canceled one among them, show no error.
        if (r == CEncryptJob::kFailed || r == CEncryptJob::kBadPassword) {
            qWarning("%s: %s", name.c_str(), error.c_str());
            const QString file = QString::fromStdString(name);
            ShowError((r == CEncryptJob::kBadPassword
                           ? Format("DecWrongPassword", file)
                           : Format("EncCantFile", job.encrypt ? "encrypt" : "decrypt", file))
                          .toStdString());
        }
    }
    Wipe(job.password);
    // Copied now, because a later job may have lowered the flag by the time the queued call runs.
    const bool canceled = iCanceled;
    QMetaObject::invokeMethod(
        this,
        [this, canceled, id = job.id] {
            if (id != iJobId) return; // a later job took over
            ReleaseThread();
            WipePassword();
            if (iOnFinished) iOnFinished(canceled);
        },
        Qt::QueuedConnection);
}

// Runs fn on the main thread and waits for its answer, or gives false on cancel. It must be called
// from the worker: on the main thread the queued call could not run while this waits.
bool NEncrypt::WaitOnMain(std::function<bool()> fn)
{
    struct SWait {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
        bool answer = false;
    };
    // Shared ownership is needed because a canceled worker leaves while the call may still be
    // queued, and the call then writes to this state.
    auto wait = std::make_shared<SWait>();
    QMetaObject::invokeMethod(
        this,
        [wait, fn] {
            // fn runs without the lock, since a question can stay open for long and the worker
            // must retake the lock after each timed wait to look at iCanceled.
            const bool answer = fn();
            std::lock_guard<std::mutex> guard(wait->lock);
            wait->answer = answer;
            wait->done = true;
            wait->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> guard(wait->lock);
    while (!wait->done) {
        if (iCanceled) return false;
        // Raising iCanceled does not wake the condition variable, so the wait ends every 100 ms to
        // look at it.
        wait->cv.wait_for(guard, std::chrono::milliseconds(100));
    }
    return wait->answer;
}

bool NEncrypt::ShowOverwrite(const std::string& output)
{
    return WaitOnMain([this, path = QString::fromStdString(output)] {
        if (iCanceled) return false; // stopped while the question waited
        // Once suppressed, the last answer stands for the rest of the job: after Replace further
        // outputs are replaced, after Cancel they are skipped.
        if (iSuppressOverwrite) return iCanOverwrite;
        if (iAskReplace) {
            iCanOverwrite = iAskReplace(path);
            return iCanOverwrite;
        }
        const QFileInfo info(path);
        QMessageBox box(QMessageBox::Warning, QString(), Format("FileExists", info.fileName()),
                        QMessageBox::NoButton, window());
        box.setInformativeText(Format("FileExists1", QFileInfo(info.path()).fileName()));
        QPushButton* replace = box.addButton(L("BtnReplace"), QMessageBox::AcceptRole);
        box.addButton(L("BtnCancel"), QMessageBox::RejectRole);
        auto* suppress = new QCheckBox(QStringLiteral("Do not ask again"));
        box.setCheckBox(suppress);
        box.exec();
        iCanOverwrite = box.clickedButton() == replace;
        // The box owns the check box, so its state is read before box goes out of scope.
        iSuppressOverwrite = suppress->isChecked();
        return iCanOverwrite;
    });
}

// The answer is ignored, but waiting for it holds the next file back until the message is
// dismissed.
void NEncrypt::ShowError(const std::string& text)
{
    WaitOnMain([this, message = QString::fromStdString(text)] {
        if (iSuppressError || iCanceled) return true;
        if (iReportError) {
            iReportError(message);
            return true;
        }
        QMessageBox box(QMessageBox::Critical, QString(), L("Error:"), QMessageBox::Ok, window());
        box.setInformativeText(message);
        auto* suppress = new QCheckBox(QStringLiteral("Do not show again"));
        box.setCheckBox(suppress);
        box.exec();
        iSuppressError = suppress->isChecked();
        return true;
    });
}

// Queued without waiting. Calls queued to one object keep their order, so a file's name arrives
// before its error.
void NEncrypt::SendName(const std::string& name)
{
    QMetaObject::invokeMethod(
        this,
        [this, text = QString::fromStdString(name)] {
            if (iOnName) iOnName(text);
        },
        Qt::QueuedConnection);
}

void NEncrypt::ReleaseThread()
{
    // A thread cannot join itself, hence the id test. In the end message the join is short, as the
    // worker queues that message as its last step.
    if (iThread.joinable() && iThread.get_id() != std::this_thread::get_id()) iThread.join();
}

void NEncrypt::WipePassword()
{
    Wipe(iPassword);
}
