#pragma once
// NQLPreviewMokt: the program's one quick-look object, made by NMain at
// start and lent to every connection window and comparison module. It fills
// the shared preview window (NQLPanel) with a path or a pane's selection.
//
//     NQLPreviewMokt* ql = NQLPreviewMokt::Shared();
//     ql->OpenPreviewforPath("/home/joe/photo.jpg");
//     ql->SelectionDidChanged(pane); // follows the pane while shown
#include <QPointer>
#include <QString>

#include "quicklook/NQLPreview.h"

class NFileBrowser;

class NQLPreviewMokt : public NQLPreview {
    Q_OBJECT
public:
    explicit NQLPreviewMokt(QObject* parent = nullptr);
    ~NQLPreviewMokt() override;

    // The program's one object (set by NMain; null before it and in tests
    // that make none).
    static NQLPreviewMokt* Shared();
    static void SetShared(NQLPreviewMokt* preview);

    // The shared window exists and is shown.
    static bool QuickLookShown();

    using NQLPreview::OpenPreviewforPath;
    using NQLPreview::SelectionDidChanged;

    // The items become the path and the window opens on them (forced: never
    // toggles), taken from any other source that filled it.
    void OpenPreviewforPath(const QString& path);
    // While the shared window is shown, the items become the path and the
    // window reloads; else nothing.
    void PreviewNextforPath(const QString& path);
    // Opens the window on the present items (forced).
    void Preview();
    // Brings the shared window to the front on this object's items.
    void ForcePreview();
    // While the shared window is shown, the items become the pane's selected
    // entries that have a local path, and the window reloads.
    void SelectionDidChanged(const NFileBrowser* pane);
    // Closes the shown window; else fills it with the pane's selected local
    // entries (none: nothing) and opens it with this object as its source.
    void ToggleForSelection(const NFileBrowser* pane);

    // With one entry of a pane shown, the arrows step to the pane's row
    // above or below it; with several, the window steps through them.
    bool previewPanelHandleEvent(NQLPanel* panel, QKeyEvent* event) override;

private:
    // The shared window shows this object's items from now on.
    NQLPanel* TakePanel();
    // The items become the pane's selected entries with a local path.
    void AddSelection(const NFileBrowser* pane);

    // The pane whose selection the items are, while they are.
    QPointer<NFileBrowser> iPane;
};
