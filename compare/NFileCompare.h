// One directory-comparison window of the program: it owns a comparison
// module, puts the module's view under the "PallonToolbar" toolbar (title
// field and page switch), answers the module as its delegate and lends
// the application's quick-look object to the module and to the shared
// preview window. It ends 0.1 s after its window closes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

#include "NPallonDelegate.h"
#include "quicklook/NQLPanel.h"

class QButtonGroup;
class QLabel;
class QMainWindow;
class QToolBar;
class NQLPreview;
class PallonModule;
namespace Ui {
class PLDocument;
}

class NFileCompare : public QObject, public NPallonDelegate, public NQLPanelController {
    Q_OBJECT
public:
    // A new window; nullptr, logged, when its layout cannot be made. The
    // new one becomes the current comparison window.
    static NFileCompare* Create();
    // The current comparison window (the one made last), or nullptr.
    static NFileCompare* FileCompare();
    // The application's quick-look object, lent to every window; not owned.
    static void SetAppQuickLook(NQLPreview* preview);

    void SetLeftPath(const QString& left, const QString& right);
    void ThemeHasChanged(bool dark);
    // The page switch: the module shows the page of the segment.
    void SelectTabView(int segment);

    // NPallonDelegate.
    QWidget* Window() override;
    bool DarkModeQuick() override;
    void TabViewDidSelect(int page) override;

    // The toolbar's items.
    static QStringList toolbarDefaultItemIdentifiers();
    static QStringList toolbarAllowedItemIdentifiers();
    // The widget of an item, nullptr for an identifier it does not know.
    QWidget* toolbarItemForItemIdentifier(const QString& identifier);

    // The window closes: the controller ends 0.1 s later.
    void windowWillClose();

    // Control of the shared preview window.
    bool acceptsPreviewPanelControl(NQLPanel* panel) override;
    void beginPreviewPanelControl(NQLPanel* panel) override;
    void endPreviewPanelControl(NQLPanel* panel) override;

    PallonModule* Module() const { return iPLModule.get(); }
    QToolBar* Toolbar() const { return iToolbar; }
    int SelectedSegment() const;

    bool iInitialized = false;
    QLabel* iWindowTitle = nullptr;
    QWidget* iSegmentBtn = nullptr;
    QWidget* iProgressView = nullptr;
    QMainWindow* iWindow = nullptr;
    QString iLeftPath, iRightPath;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NFileCompare();
    ~NFileCompare() override;
    bool Init();
    void awakeFromNib();
    void MakeToolbar();
    void PaintSegmentImages();

    std::unique_ptr<PallonModule> iPLModule;
    std::unique_ptr<Ui::PLDocument> iUi;
    QToolBar* iToolbar = nullptr;
    QButtonGroup* iSegments = nullptr;
    bool iClosing = false;
};
