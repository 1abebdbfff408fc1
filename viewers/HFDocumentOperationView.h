#pragma once
// A banner of a hex document: a view made from a form of its own that can
// run one long operation on a worker thread while it shows a progress bar
// and a cancel button, and that hands the result back on the main thread.
// Forms are found by name; a view's identifier is its objectName.
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>

#include "HFResizingView.h"

class CProgressTracker;
class QProgressBar;
class QAbstractButton;

class HFDocumentOperationView : public HFResizingView {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool operationIsRunning READ operationIsRunning NOTIFY operationIsRunningChanged)
public:
    using Operation = std::function<QVariant(CProgressTracker& tracker)>;
    using Completion = std::function<void(const QVariant& result)>;
    // A form: makes its top-level objects with the owner.
    using NibLoader = std::function<QList<QObject*>(QObject* owner)>;

    explicit HFDocumentOperationView(QWidget* parent = nullptr);
    ~HFDocumentOperationView() override;

    // The forms by name; the banners' own are registered at start.
    static void registerNib(const QString& name, NibLoader loader);
    // The one view of class T among the form's top-level objects. Throws
    // std::invalid_argument for a missing form and std::logic_error unless
    // exactly one top-level object is a T.
    template <class T = HFDocumentOperationView>
    static T* viewWithNibNamed(const QString& name, QObject* owner)
    {
        QList<QObject*> objects = loadNib(name, owner);
        T* found = nullptr;
        int count = 0;
        for (QObject* object : objects)
            if (auto* view = qobject_cast<T*>(object)) found = view, ++count;
        if (count != 1) {
            qDeleteAll(objects);
            throw std::logic_error("nib " + name.toStdString() + " must hold exactly one operation view");
        }
        objects.removeOne(found);
        found->setOtherTopLevelObjects(objects);
        found->awakeFromNib();
        return found;
    }

    void awakeFromNib() override;
    QString nibName() const { return iNibName; }
    bool awokenFromNib() const { return iAwokenFromNib; }
    void setOtherTopLevelObjects(const QList<QObject*>& objects);
    // The first view in a depth-first walk from this one whose objectName is
    // name; throws std::invalid_argument "No view named %@ in nib %@".
    QWidget* viewNamed(const QString& name) const;
    template <class T> T* viewNamed(const QString& name) const { return qobject_cast<T*>(viewNamed(name)); }
    int defaultHeight() const { return defaultSize().height(); }

    QString displayName() const { return iDisplayName; }
    void setDisplayName(const QString& name) { iDisplayName = name; }
    double progress() const { return iProgress; }
    CProgressTracker* progressTracker() const { return iTracker.get(); }
    bool operationIsRunning() const { return iWaitGroup.valid(); }
    QVariant threadResult() const { return iThreadResult; }

    // Runs operation on a pool thread; completion gets its result on the
    // main thread. No operation may be running.
    void startOperation(Operation operation, Completion completion);
    // The cancel button: asks the operation to stop and waits for its end.
    void cancelViewOperation();
    // Waits for the operation block, then completes.
    void spinUntilFinished();
    // Tracker notices (main thread), public for tests.
    void trackerProgressChanged(double value);
    void trackerDidFinish();

signals:
    void progressChanged(double progress);
    void operationIsRunningChanged(bool running);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QList<QObject*> loadNib(const QString& name, QObject* owner);
    void PollTracker();

    QString iNibName;
    bool iAwokenFromNib = false;
    QVariant iThreadResult;
    std::shared_future<void> iWaitGroup;
    Completion iCompletionHandler;
    std::shared_ptr<CProgressTracker> iTracker;
    QTimer iPoll;
    QList<QPointer<QObject>> iOtherTopLevelObjects;
    double iProgress = -1;
    bool iOperationIsCancelling = false;
    QString iDisplayName;
    // Expires with the view, for notices posted from the worker.
    std::shared_ptr<int> iLife = std::make_shared<int>(0);
};
