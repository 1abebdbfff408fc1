#pragma once
// RzPathbar: the path bar of a pane: one clickable component per folder from
// the root (or a shortened root) down to the pane's folder, with a companion
// pop-up (pCombo) whose menu holds the full path, deepest folder first.
// Choosing a folder from either asks for that folder (PathChosen). Style 2
// shows the pop-up in place of the components.
//
// Each entry carries the folder it stands for (object): an NSpec for a
// local folder or a folder inside an archive, the path text for a remote
// folder, nothing for the computer item and the "/" root item.
#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <vector>

#include "browser/NSpec.h"

class QComboBox;
class QHBoxLayout;

// One component: its title, icon, the path choosing it asks for (none for
// the computer item), the folder it stands for and a title colour.
struct RzPathbarComponentCell {
    QString title;
    QIcon image1;
    QString path;
    bool hasPath = false;
    QVariant object;
    QColor color;
};

class RzPathbar : public QWidget {
    Q_OBJECT
public:
    explicit RzPathbar(QWidget* parent = nullptr);
    ~RzPathbar() override;

    // Shows a path; the cells are root first.
    void setPathComponentCells(const std::vector<RzPathbarComponentCell>& cells);
    // The cells made from the companion pop-up's items, root first.
    std::vector<RzPathbarComponentCell> RealPathComponentCells() const;
    // The components shown, root-most first.
    QStringList ShownTitles() const;

    // A local folder: the computer item, then one cell per component; no
    // path: the computer item alone.
    void SetLocalPath(const QString& path);
    // A remote folder: its components by the path type (0 guess, 1 Unix,
    // 2 Windows, 3 VMS), the root "/" first for absolute paths. A YouTube
    // server (protocol 12) with more than one pop-up entry keeps the pop-up
    // and shows its selected entry alone; the answer is false then.
    bool SetRemotePath(const QString& path, int pathType, int protocol = 0);
    // The computer item alone (the pop-up selects it when select is set).
    void SetComputerItemInCombo(bool select);
    // A single "/" entry without a folder.
    void SetRootItemInCombo();
    // Appends a folder inside an archive (inner path ending in "/"), drawn
    // in the packed-item colour; the icon file's icon when there is one.
    bool AddZipFolderToCombo(const QString& title, const QByteArray& innerPath, const QString& iconPath);
    // The archive's folder, the archive, then each folder of the inner path.
    void FillZipFolderInCombo(const QString& archivePath, const QByteArray& innerPath,
                              const QString& iconPath);

    // The folder of the current entry's parent and the current entry's
    // title; none with fewer than two entries.
    QVariant GetUpFolderFromCombo(QString* title) const;
    // The chosen entry's folder (the clicked cell, else the last; the
    // pop-up's selected item), how many entries lie below it, and the title
    // of the entry one level deeper (none for the deepest).
    QVariant GetSelectedFolderFromCombo(std::optional<QString>* title, int* levels) const;
    void RemoveLastFolderFromCombo();
    void RemoveLastFoldersFromCombo(int count);
    // "folder/archive/inner path" of the current entry inside an archive:
    // the nearest plain folder above it, the archive's name, the inner path;
    // empty when the entry is not inside an archive.
    QString GetZipPathFromCombo(const QString& archiveName) const;
    // The count deepest entries of both have equal titles.
    static bool HasComboTheSameSubfolders(int count, const RzPathbar& a, const RzPathbar& b);
    // The entries, deepest first (the pop-up's order).
    int EntryCount() const { return static_cast<int>(iMenuCells.size()); }
    QString EntryTitle(int index) const;
    QVariant EntryObject(int index) const;

    // 2 shows the pop-up in place of the components; other styles the
    // components.
    void setPathStyle(int style);
    int pathStyle() const { return iStyle; }
    // The style new path bars start with.
    static void SetDefaultPathStyle(int style) { sDefaultStyle = style; }
    static int DefaultPathStyle() { return sDefaultStyle; }
    // The window's path bar menu, offered on a right click.
    void setMenu(QMenu* menu) { iMenu = menu; }
    QMenu* menu() const { return iMenu; }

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
    // A local folder shown is held open, so that it is found again when it
    // moves: its present path, the bar showing it; empty when it went.
    QString UpdateUrlPath();
    void setPullsDown(bool pullsDown) { iPullsDown = pullsDown; }
    void setTag(int tag) { iTag = tag; }
    int tag() const { return iTag; }

signals:
    void PathChosen(const QString& path);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Rebuild(const std::vector<RzPathbarComponentCell>& shown);
    RzPathbarComponentCell ComputerCell() const;
    // Shows the entries again, deepest first, keeping the pop-up's choice
    // at index selected (-1 none).
    void SetEntries(std::vector<RzPathbarComponentCell> deepestFirst, int selected);

    QComboBox* iCombo;
    QHBoxLayout* iLayout;
    std::vector<RzPathbarComponentCell> iMenuCells; // deepest first
    QStringList iShown;
    QString iRefPath;
    int iRefFd = -1; // O_PATH descriptor of the local folder shown
    bool iFocus = false;
    bool iLocalPane = true;
    bool iPullsDown = true;
    int iTag = 0;
    int iStyle = 0;
    int iClicked = -1; // the clicked entry, deepest first; -1 none
    QPointer<QMenu> iMenu;
    static int sDefaultStyle;
};
