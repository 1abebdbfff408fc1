/*
 * Loads banner views from registered forms and runs one operation at a time for them on the global
 * thread pool. startOperation hands the worker a tracker; a timer polls that tracker on the main
 * thread and moves the bar. The end comes either from a notice the worker queues or from
 * cancelViewOperation, and both meet in spinUntilFinished, which waits, clears the state and calls
 * the completion. The shared future marks an operation as running for as long as it is valid.
 */
#include "HFDocumentOperationView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QThreadPool>

#include <cmath>

#include "CProgressTracker.h"

namespace {

// A function-local static is built on first use, so forms can be registered during static
// initialisation in whatever order that happens.
std::map<QString, HFDocumentOperationView::NibLoader>& Nibs()
{
    static std::map<QString, HFDocumentOperationView::NibLoader> nibs;
    return nibs;
}

// The form being loaded, for the views it makes (main thread only).
QString gLoadingNib;

bool DarkMode(const QWidget* view)
{
    return view->palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

// The form name is picked up from gLoadingNib, so it is empty for a view made outside loadNib. The
// poll interval is 1000 / 30, that is 33 ms.
HFDocumentOperationView::HFDocumentOperationView(QWidget* parent)
    : HFResizingView(parent), iNibName(gLoadingNib)
{
    iPoll.setInterval(1000 / 30);
    connect(&iPoll, &QTimer::timeout, this, &HFDocumentOperationView::PollTracker);
}

// The worker writes iThreadResult through this, so the members must outlive it: ask it to stop,
// then block until its promise is set. The other top-level objects are held by QPointer, so one
// already deleted reads as null and deleting it does nothing.
HFDocumentOperationView::~HFDocumentOperationView()
{
    if (iTracker) iTracker->RequestCancel();
    if (iWaitGroup.valid()) iWaitGroup.wait();
    for (const QPointer<QObject>& object : iOtherTopLevelObjects)
        delete object.data();
}

void HFDocumentOperationView::registerNib(const QString& name, NibLoader loader)
{
    Nibs()[name] = std::move(loader);
}

// The name is cleared on both ways out, so a view made later by hand does not inherit it. Whatever
// the loader throws reaches the caller as std::invalid_argument.
QList<QObject*> HFDocumentOperationView::loadNib(const QString& name, QObject* owner)
{
    auto found = Nibs().find(name);
    if (found == Nibs().end()) throw std::invalid_argument("Unable to find nib named " + name.toStdString());
    gLoadingNib = name;
    QList<QObject*> objects;
    try {
        objects = found->second(owner);
    } catch (...) {
        gLoadingNib.clear();
        throw std::invalid_argument("Unable to load nib at path " + name.toStdString());
    }
    gLoadingNib.clear();
    return objects;
}

void HFDocumentOperationView::awakeFromNib()
{
    iAwokenFromNib = true;
    HFResizingView::awakeFromNib();
    if (auto* bar = findChild<QProgressBar*>(QStringLiteral("progressIndicator"))) bar->hide();
    if (auto* cancel = findChild<QAbstractButton*>(QStringLiteral("cancelButton"))) {
        cancel->hide();
        // A unique connection keeps one click from cancelling twice if awakeFromNib runs again.
        connect(cancel, &QAbstractButton::clicked, this, &HFDocumentOperationView::cancelViewOperation,
                Qt::UniqueConnection);
    }
}

void HFDocumentOperationView::setOtherTopLevelObjects(const QList<QObject*>& objects)
{
    iOtherTopLevelObjects.clear();
    for (QObject* object : objects)
        iOtherTopLevelObjects.append(object);
}

QWidget* HFDocumentOperationView::viewNamed(const QString& name) const
{
    // Depth first, a view before its children, children in order.
    std::function<QWidget*(QWidget*)> walk = [&](QWidget* view) -> QWidget* {
        if (view->objectName() == name) return view;
        for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (QWidget* found = walk(child)) return found;
        return nullptr;
    };
    if (QWidget* found = walk(const_cast<HFDocumentOperationView*>(this))) return found;
    throw std::invalid_argument("No view named " + name.toStdString() + " in nib " + iNibName.toStdString());
}

void HFDocumentOperationView::startOperation(Operation operation, Completion completion)
{
    Q_ASSERT(!operationIsRunning());
    if (operationIsRunning()) throw std::logic_error("an operation runs already");
    iCompletionHandler = std::move(completion);
    iTracker = std::make_shared<CProgressTracker>();
    auto* bar = findChild<QProgressBar*>(QStringLiteral("progressIndicator"));
    if (bar) {
        bar->setRange(0, 1000);
        bar->setValue(0);
        bar->show();
    }
    if (auto* cancel = findChild<QAbstractButton*>(QStringLiteral("cancelButton"))) cancel->show();
    iPoll.start();

    auto done = std::make_shared<std::promise<void>>();
    // The future is set before the signal goes out, so listeners that ask operationIsRunning()
    // already get true.
    iWaitGroup = done->get_future().share();
    emit operationIsRunningChanged(true);
    std::shared_ptr<CProgressTracker> tracker = iTracker;
    std::weak_ptr<int> life = iLife;
    QThreadPool::globalInstance()->start([this, life, tracker, done, operation = std::move(operation)] {
        QVariant result = operation(*tracker);
        tracker->NoteFinished();
        // The view waits for the promise before it goes, so it is alive here.
        iThreadResult = result;
        // Set after the result is stored: waiting on the future then makes that write visible to
        // the main thread without a lock.
        done->set_value();
        // The end reaches the view on the main thread, if it is still there.
        QMetaObject::invokeMethod(
            qApp,
            [this, life, tracker] {
                // The life test comes first because iTracker may be read only while the view
                // exists. Comparing trackers drops the late notice of an operation that a cancel
                // has already finished, even when a new one has started since.
                if (life.lock() && iTracker == tracker) trackerDidFinish();
            },
            Qt::QueuedConnection);
    });
}

void HFDocumentOperationView::PollTracker()
{
    if (iTracker) trackerProgressChanged(iTracker->Progress());
}

void HFDocumentOperationView::trackerProgressChanged(double value)
{
    // Changes under 0.001, one unit of the bar's 1000, are dropped. From -1 even a value of 0 gets
    // through; 0.4567 sets the bar to 457.
    if (std::fabs(value - iProgress) < 0.001) return;
    iProgress = value;
    if (auto* bar = findChild<QProgressBar*>(QStringLiteral("progressIndicator")))
        bar->setValue(int(std::lround(value * 1000)));
    emit progressChanged(iProgress);
}

void HFDocumentOperationView::trackerDidFinish()
{
    if (!iTracker) return; // a second notice
    iProgress = -1;
    emit progressChanged(iProgress);
    spinUntilFinished();
}

// Blocks the calling thread until the worker's promise is set. Handler, tracker and future are
// cleared before the completion is called, so inside it operationIsRunning() is false.
void HFDocumentOperationView::spinUntilFinished()
{
    Q_ASSERT(operationIsRunning());
    if (!operationIsRunning()) return;
    iPoll.stop();
    if (auto* cancel = findChild<QAbstractButton*>(QStringLiteral("cancelButton"))) cancel->hide();
    if (auto* bar = findChild<QProgressBar*>(QStringLiteral("progressIndicator"))) bar->hide();
    iWaitGroup.wait();
    Completion completion = std::move(iCompletionHandler);
    iCompletionHandler = nullptr;
    iTracker.reset();
    iWaitGroup = {};
    if (completion) completion(iThreadResult);
    emit operationIsRunningChanged(false);
}

// The flag makes a nested call from the completion or a listener return at once. A cancelled
// operation still completes, with whatever result it returned after the request.
void HFDocumentOperationView::cancelViewOperation()
{
    if (!operationIsRunning() || iOperationIsCancelling) return;
    iOperationIsCancelling = true;
    iTracker->RequestCancel();
    spinUntilFinished();
    iOperationIsCancelling = false;
}

void HFDocumentOperationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (DarkMode(this)) {
        painter.fillRect(rect(), palette().color(QPalette::Base));
        return;
    }
    QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
    gradient.setColorAt(0, QColor::fromRgbF(1.0, 1.0, 1.0));
    gradient.setColorAt(0.5, QColor::fromRgbF(0.85, 0.85, 0.85));
    gradient.setColorAt(1, QColor::fromRgbF(0.9, 0.9, 0.9));
    painter.fillRect(rect(), gradient);
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(Qt::lightGray));
}
