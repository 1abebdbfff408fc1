/*
 * Prepares the comparison module, checks the two typed paths and starts or stops a run. The typed
 * paths live in iLeftField and iRightField; Compare copies them and the options into separate
 * members, so a run works on its own set. CheckComparedFolders picks the page, which decides
 * between a scan on iThread and CompareFiles. While iThread is joinable or iDiff is set, another
 * Compare only asks the current run to stop. Changes reach the views through signals and the host
 * through iDelegate, which may be null.
 */
#include "PallonModule.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QCheckBox>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include "PLDefaults.h"
#include "PLStrings.h"

NPallonDelegate::~NPallonDelegate() = default;
PLModuleProtocol::~PLModuleProtocol() = default;
PLOutlineRows::~PLOutlineRows() = default;

namespace {

// The constructor registers these before it reads an option. The hidden-files option has no key
// here and starts from its initializer in Options.
QVariantMap RegisteredDefaults()
{
    return {{QStringLiteral("optCmpContents"), true},
            {QStringLiteral("optIgnoreDates"), false},
            {QStringLiteral("opCmpSubfolders"), true},
            {QStringLiteral("optInclEmptyDirs"), true},
            {QStringLiteral("optCalcFolders"), true},
            {QStringLiteral("shIdent"), true},
            {QStringLiteral("shDiff"), true},
            {QStringLiteral("shLeft"), true},
            {QStringLiteral("shRight"), true},
            {QStringLiteral("colorBcg"), false},
            {QStringLiteral("overwrittenToTrash"), true}};
}

// A QMessageBox as a window-modal sheet on the host's window.
void ShowMessageSheet(QWidget* window, const QString& message, const QString& info, bool suppression,
                      std::function<void(bool)> done)
{
    auto* box = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::Ok, window);
    box->setInformativeText(info);
    // open() returns at once, so the box must outlive this function; it deletes itself once
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality needs a parent window; without one the box blocks the whole application.
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    if (suppression) box->setCheckBox(new QCheckBox(PLLocalized(QStringLiteral("dontShowAgain"))));
    // The deletion on close is deferred, so the box and its check box can still be read here.
    // Without a suppression box checkBox() is null and done gets false.
    QObject::connect(box, &QMessageBox::finished, box, [box, done](int) {
        if (done) done(box->checkBox() && box->checkBox()->isChecked());
    });
    box->open();
}

struct PathFacts {
    bool exists = false;
    bool folder = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

// An empty path or a failed stat gives the default facts, with exists false. stat follows links,
// so a link whose target is gone counts as missing.
PathFacts FactsOf(const QString& path)
{
    PathFacts facts;
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return facts;
    facts.exists = true;
    facts.folder = S_ISDIR(st.st_mode);
    facts.dev = st.st_dev;
    facts.ino = st.st_ino;
    return facts;
}

// Device and inode together identify a file, so two spellings, a link and its target, or two hard
// links count as one item. Two missing paths both hold 0 and 0, hence the exists tests.
bool SameItem(const PathFacts& a, const PathFacts& b)
{
    return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino;
}

// "/a/b" gives "b". "/" would give an empty name, so the whole path is returned instead.
QString LastComponent(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? path : name;
}

} // namespace

PallonModule::PallonModule(QObject* parent) : QObject(parent)
{
    PLDefaults& defaults = PLDefaults::Shared();
    defaults.RegisterDefaults(RegisteredDefaults());
    iOptions.subfolders = defaults.Bool(QStringLiteral("opCmpSubfolders"));
    iOptions.ignoreDate = defaults.Bool(QStringLiteral("optIgnoreDates"));
    iOptions.fileContents = defaults.Bool(QStringLiteral("optCmpContents"));
    iOptions.calcFolders = defaults.Bool(QStringLiteral("optCalcFolders"));
    // The delegate is looked up when an alert is shown, so it can be set or changed after
    // construction.
    iAlertPresenter = [this](const QString& message, const QString& info, bool suppression,
                             std::function<void(bool)> done) {
        ShowMessageSheet(iDelegate ? iDelegate->Window() : nullptr, message, info, suppression,
                         std::move(done));
    };
    iCompareBtnTitle = iCompareBtn2Title = PLLocalized(QStringLiteral("CmpBtn"));
}

PallonModule::~PallonModule()
{
    // The worker uses this module and its tree until it ends.
    if (iRootItem) iRootItem->Cancel();
    // Destroying a joinable std::thread ends the program, so the join is required. Cancel comes
    // before it, or the join would wait for the whole scan.
    if (iThread.joinable()) iThread.join();
    if (iDiff) {
        // Disconnected before the kill, so the end of the process cannot call into a module that
        // is being destroyed. kill() does not wait, hence the bounded wait after it.
        iDiff->disconnect(this);
        iDiff->kill();
        iDiff->waitForFinished(5000);
    }
    RemoveCopies();
    ReleaseViews();
}

// Runs its set-up once; iInitialized turns later calls into no-ops.
void PallonModule::awakeFromNib()
{
    if (iInitialized) return;
    iParentItem = nullptr;
    iStatus.clear();
    iDiffStatus1 = iDiffStatus2 = PLLocalized(QStringLiteral("StartCmp"));
    CheckComparedFolders();
    NItemList::setCFilter(SHOW_ALL);
    if (!iLeftPathValue.isEmpty()) iLeftField = iLeftPathValue;
    if (!iRightPathValue.isEmpty()) iRightField = iRightPathValue;
    iLeftPathValue.clear();
    iExpanded.clear();
    // The title waits for the next turn of the event loop, and the delegate is read only then.
    // With this as context, the call is dropped if the module goes first.
    QTimer::singleShot(0, this, [this] {
        if (iDelegate) iDelegate->UpdateTitle();
    });
    // The value paths may have replaced the field texts since the first check.
    CheckComparedFolders();
    iCompareBtnTitle = iCompareBtn2Title = PLLocalized(QStringLiteral("CmpBtn"));
    MergeItemsUpdated();
    AwakeViews();
    iInitialized = true;
    emit TextsChanged();
}

// Sets both fields despite its name, and only checks them; a run still needs Compare.
void PallonModule::SetLeftPath(const QString& left, const QString& right)
{
    iLeftField = left;
    iRightField = right;
    CheckComparedFolders();
}

// Once set, iCustomCompareBtn keeps Compare from changing the button title and ThemeHasChanged
// from replacing the result colour.
void PallonModule::SetCompareBtn()
{
    iCustomCompareBtn = true;
    if (iRootItem) iRootItem->iStatus = false;
}

void PallonModule::ThemeHasChanged(bool dark)
{
    if (!iCustomCompareBtn)
        iResultTextColor = dark ? QColor(10, 132, 255) : QColor::fromRgbF(0.09f, 0.56f, 0.8f);
    iTextColor = dark ? QColor(Qt::white) : QColor(Qt::black);
    iOneColor = dark ? QColor::fromRgbF(0.16f, 0.19f, 0.3f) : QColor::fromRgbF(0.85f, 0.95f, 1.0f);
    iRedColor = dark ? QColor::fromRgbF(0.25f, 0.14f, 0.12f) : QColor::fromRgbF(1.0f, 0.85f, 0.85f);
    iSameColor = QColor(Qt::transparent);
    // The colours are all assigned by now, so the views and the signal receivers read the new
    // ones.
    ThemeViews(dark);
    emit TextsChanged();
    emit OutlineReload();
    emit TableReload();
}

void PallonModule::CloseWindow()
{
    if (iDelegate) iDelegate->NotifyChangeLeftPath(&iLeftField, &iRightField);
}

// The palette needs a QGuiApplication; under a plain core application the answer is light.
// Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
bool PallonModule::DarkMode()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// Keeps the first answer for the life of the process: -1 not asked yet, 0 light, 1 dark.
bool PallonModule::DarkModeQuick()
{
    static std::atomic<int> cached{-1};
    int value = cached.load();
    if (value < 0) {
        value = DarkMode() ? 1 : 0;
        cached.store(value);
    }
    return value == 1;
}

// A thread stays joinable after its function has returned, so a folder run counts as going on
// until iThread is joined.
bool PallonModule::Comparing() const
{
    return iThread.joinable() || iDiff != nullptr;
}

// Rewrites both fields with their resolved paths and returns true only for two different existing
// items of the same kind. With "/a/x" present and the right path missing, iLeftMsg is "x",
// iRightMsg the "Invalid" text, and the answer false.
bool PallonModule::CheckComparedFolders()
{
    iLeftField = StringByResolvingSymlinksAndAliases(iLeftField);
    iRightField = StringByResolvingSymlinksAndAliases(iRightField);
    const PathFacts left = FactsOf(iLeftField), right = FactsOf(iRightField);
    const auto message = [](const QString& field, const PathFacts& facts) {
        if (facts.exists) return LastComponent(field);
        return PLLocalized(field.isEmpty() ? QStringLiteral("notset") : QStringLiteral("Invalid"));
    };
    iLeftMsg = message(iLeftField, left);
    iRightMsg = message(iRightField, right);
    bool answer = false;
    if (left.exists && right.exists && !iLeftMsg.isEmpty() && !iRightMsg.isEmpty()) {
        if (left.folder != right.folder) {
            iDiffStatus1 = PLLocalized(QStringLiteral("leftRightNotFolder"));
        } else if (SameItem(left, right)) {
            iDiffStatus1 = PLLocalized(QStringLiteral("sameFiles"));
        } else {
            iSelectedPage = left.folder ? 0 : 1;
            if (iDelegate) iDelegate->TabViewDidSelect(iSelectedPage);
            // This also empties the two messages just set, so they stay only when the pair cannot
            // be compared.
            ClearResults();
            answer = true;
        }
    } else {
        iDiffStatus1 = PLLocalized(QStringLiteral("SelCmpDirs"));
    }
    emit TextsChanged();
    if (answer && iDelegate) iDelegate->UpdateTitle();
    return answer;
}

void PallonModule::ClearResults()
{
    iDiffStatus1 = iDiffStatus2 = PLLocalized(QStringLiteral("StartCmp"));
    iLeftMsg.clear();
    iRightMsg.clear();
    iStatus.clear();
    iParentItem = nullptr;
    iNodes.clear();
    emit OutlineReload();
    emit TableReload();
}

// Tests the value paths, not the fields, so Compare has to copy them first. The first matching key
// wins: emptiness is tested before existence, since an empty path also counts as missing, and the
// kinds come last because they mean nothing for a missing item.
bool PallonModule::FoldersOk()
{
    const PathFacts left = FactsOf(iLeftPathValue), right = FactsOf(iRightPathValue);
    QString key;
    if (iLeftPathValue.isEmpty())
        key = QStringLiteral("emptyLeft");
    else if (iRightPathValue.isEmpty())
        key = QStringLiteral("emptyRight");
    else if (SameItem(left, right))
        key = QStringLiteral("sameFiles");
    else if (!left.exists)
        key = QStringLiteral("leftDontExist");
    else if (!right.exists)
        key = QStringLiteral("rightDontExist");
    else if (left.folder != right.folder)
        key = QStringLiteral("leftRightNotFolder");
    if (key.isEmpty()) return true;
    ShowOkAlert(key);
    return false;
}

// The informative text has the same key with a 2 added: "sameFiles" goes with "sameFiles2".
void PallonModule::ShowOkAlert(const QString& key)
{
    if (iAlertPresenter)
        iAlertPresenter(PLLocalized(key), PLLocalized(key + QLatin1Char('2')), false, nullptr);
}

void PallonModule::Compare(int tag)
{
    if (tag < 0) tag = 0;
    // Returns without joining, so the main thread is not held up while the worker stops.
    if (iThread.joinable()) {
        if (iRootItem) iRootItem->Cancel();
        return;
    }
    if (iDiff) {
        // Set before the kill, so the flag already holds when the end of the process is handled.
        iDiffStopped = true;
        iDiff->kill();
        return;
    }
    // Must come before the value paths are overwritten below: they still hold the previous run's
    // pair, and expanded rows are kept only for the same pair.
    if (tag == 0) StoreExpandedItems(iLeftField == iLeftPathValue && iRightField == iRightPathValue);
    iDontShowErrors = false;
    // Resolves the fields and picks the page. Its answer is not needed, as FoldersOk repeats the
    // tests and shows an alert.
    CheckComparedFolders();
    const int page = iSelectedPage;
    iLeftPathValue = iLeftField;
    iRightPathValue = iRightField;
    iFilter = iNameFilterField.isEmpty() ? std::nullopt : std::optional<QString>(iNameFilterField);
    iCmpFileContents = iOptions.fileContents;
    iCalFoldersSize = iOptions.calcFolders;
    // The next run's root replaces the old tree and destroys it, so this pointer is cleared and
    // the outline reloaded first.
    iParentItem = nullptr;
    emit OutlineReload();
    if (!FoldersOk()) return;

    iRootItem = NRootItem::ItemWithFolder(iRightPathValue, SideRight);
    iRootItem->iModule = this;
    iRootItem->iProgress = page;
    iRootItem->iStatus = page == 0 && !iCustomCompareBtn;
    iStatus.clear();
    iStatusLabel = PLLocalized(QStringLiteral("StatusLabel"));
    if (page == 1) {
        CompareFiles();
    } else {
        emit ProgressChanged(0, true, -1);
        emit OutlineReload();
        iIgnoreDate = iOptions.ignoreDate;
        iIgnoreSubfolders = !iOptions.subfolders;
        iIncludeHidden = iOptions.hidden;
        iRootItem->setILeftPath(iLeftPathValue);
        iRootItem->setIRightPath(iRightPathValue);
        iRootItem->iIgnoreDate = iIgnoreDate;
        iRootItem->iCmpFileContents = iCmpFileContents;
        iRootItem->iFilter = iFilter;
        // Everything the worker reads from the options is copied above, before it starts; check
        // boxes changed later affect the next run only.
        iThread = std::thread([this] { CompareThread(); });
        if (!iCustomCompareBtn) {
            iCompareBtnTitle = PLLocalized(QStringLiteral("StopBtn"));
            iCompareBtnKeyEquivalent = false;
            iDiffStatus1 = PLLocalized(QStringLiteral("comparing"));
        } else {
            iDiffStatus1.clear();
        }
    }
    emit TextsChanged();
    if (iDelegate) iDelegate->UpdateTitle();
}

void PallonModule::ExchangeFolders()
{
    std::swap(iLeftField, iRightField);
    // Compare during a run would stop it, so a swap then changes only the fields.
    if (CheckComparedFolders() && !Comparing()) Compare(0);
}

QString StringByResolvingSymlinksAndAliases(const QString& typed)
{
    QString path = typed;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    if (!path.startsWith(QLatin1Char('/'))) return typed;
    // Cleaning also removes a trailing slash, with which lstat would follow the link instead of
    // reporting it.
    path = QDir::cleanPath(path);
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) return path;
    if (!S_ISLNK(st.st_mode)) return path;
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(native.constData(), target.data(), size_t(target.size()));
    // readlink cuts a long target silently, so a result that fills all 4096 bytes may be
    // incomplete. realpath then takes over, and unlike the normal way it resolves every link in
    // the path.
    if (n <= 0 || n >= target.size()) {
        char* resolved = ::realpath(native.constData(), nullptr);
        if (!resolved) return path;
        const QString answer = QFile::decodeName(resolved);
        ::free(resolved);
        return answer;
    }
    target.truncate(n);
    QString destination = QFile::decodeName(target);
    // A relative target counts from the link's own folder: "/a/link" pointing to "../b" gives
    // "/a/../b", cleaned to "/b".
    if (!destination.startsWith(QLatin1Char('/')))
        destination = path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + destination;
    return QDir::cleanPath(destination);
}
