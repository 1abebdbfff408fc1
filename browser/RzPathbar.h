#pragma once
// RzPathbar: the path bar of a pane: one clickable component per folder from
// the root (or a shortened root) down to the pane's folder, with a companion
// pop-up (pCombo) whose menu holds the full path, deepest folder first.
// Choosing a folder from either asks for that folder (PathChosen).
#include <QIcon>
#include <QString>
#include <QWidget>
#include <vector>

class QComboBox;
class QHBoxLayout;

// One component: its title, icon and represented path (empty for the
// computer item).
struct RzPathbarComponentCell {
    QString title;
    QIcon image1;
    QString path;
    bool hasPath = false;
};

class RzPathbar : public QWidget {
    Q_OBJECT
public:
    explicit RzPathbar(QWidget* parent = nullptr);

    // Shows a path; the cells are root first.
    void setPathComponentCells(const std::vector<RzPathbarComponentCell>& cells);
    // The cells made from the companion pop-up's items, root first.
    std::vector<RzPathbarComponentCell> RealPathComponentCells() const;
    // The components shown, root-most first.
    QStringList ShownTitles() const;

    // A local folder: the computer item, then one cell per component.
    void SetLocalPath(const QString& path);
    // A remote folder: its components by the path type (0 guess, 1 Unix,
    // 2 Windows, 3 VMS), the root "/" first for absolute paths.
    void SetRemotePath(const QString& path, int pathType);

    // Chooses the pop-up item at index (deepest first); an index past the
    // end stands for the root.
    void ChangePathByMenu(int index);

    void setEnabled(bool enabled);
    void setIHasFocus(bool focus);
    bool iHasFocus() const { return iFocus; }
    void setILocal(bool local) { iLocalPane = local; }
    bool iLocal() const { return iLocalPane; }
    QComboBox* pCombo() const { return iCombo; }
    QString pRefUrl() const { return iRefPath; }
    void setPullsDown(bool pullsDown) { iPullsDown = pullsDown; }
    void setTag(int tag) { iTag = tag; }
    int tag() const { return iTag; }

signals:
    void PathChosen(const QString& path);

private:
    void Rebuild(const std::vector<RzPathbarComponentCell>& shown);

    QComboBox* iCombo;
    QHBoxLayout* iLayout;
    std::vector<RzPathbarComponentCell> iMenuCells; // deepest first
    QStringList iShown;
    QString iRefPath;
    bool iFocus = false;
    bool iLocalPane = true;
    bool iPullsDown = true;
    int iTag = 0;
};
