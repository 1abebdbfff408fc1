#pragma once
// NBackFwd: a pane's back and forward history of visited folders, with the
// two buttons (tags 100 and 101) and their press-and-hold menus.
// NBackFwdObject is one visited folder: its path (empty for the volume list;
// a folder inside an archive is "<archive>*_&_*<inner path>"), the expanded
// subfolders and the scroll point.
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <vector>

class QMenu;
class QToolButton;
class NFileBrowser;

struct NBackFwdObject {
    QString pPath;
    QStringList pExpanded;
    QPointF iSPoint;

    static NBackFwdObject ObjectWith(const QString& path, const QStringList& expanded, QPointF point)
    {
        return NBackFwdObject{path, expanded, point};
    }
    static NBackFwdObject ObjectWithPath(const QString& path) { return NBackFwdObject{path, {}, {}}; }
    static NBackFwdObject ObjectWithObject(const NBackFwdObject& other) { return other; }
    bool isEqual(const QString& path) const { return pPath == path; }
};

inline constexpr const char* kZipPathMarker = "*_&_*";

class NBackFwd : public QObject {
    Q_OBJECT
public:
    static constexpr int kBackTag = 100;
    static constexpr int kForwardTag = 101;
    static constexpr size_t kMaxBack = 25;

    explicit NBackFwd(QObject* parent = nullptr);

    void SetDelegate(NFileBrowser* pane) { iDelegate = pane; }
    void AddPath(const QString& path);
    void AddPathForZip(const QString& innerPath, const QString& archivePath);
    void AddObject(const NBackFwdObject& entry);
    void UpdatePath(const QString& path, const QStringList& expanded, QPointF scroll);
    bool GoBack();
    bool GoForward();
    void Clear();
    void SetControls();
    void SetEnabled(bool enabled);
    void SetFolderAsNotValid(const QString& path);
    // The history menu of a button (tag 100 or 101), or none; the caller owns it.
    QMenu* GetButtonMenuFor(int tag);
    // Moves in the history: 100 back, 101 forward, -(k+1) back entry k,
    // k+1 forward entry k, 0 nothing.
    void Action(int tag);

    void setIBack(QToolButton* button);
    void setIFwd(QToolButton* button);
    QToolButton* iBack() const { return iBackButton; }
    QToolButton* iFwd() const { return iFwdButton; }
    const std::vector<NBackFwdObject>& BackStack() const { return iBackStack; }
    const std::vector<NBackFwdObject>& FwdStack() const { return iFwdStack; }

signals:
    // After a move: 100 back, 101 forward, 0 a jump from a menu.
    void Moved(int code, const NBackFwdObject& entry);

private:
    void Notify(int code, const NBackFwdObject& entry);
    void FillMenu(QMenu* menu, int tag);

    QToolButton* iBackButton = nullptr;
    QToolButton* iFwdButton = nullptr;
    std::vector<NBackFwdObject> iBackStack; // oldest first; the last is shown
    std::vector<NBackFwdObject> iFwdStack;  // farthest first; the next is last
    NFileBrowser* iDelegate = nullptr;
};
