#pragma once
// NPreviewArea: the preview drawer's five views and their controls. The
// document decides what to show (NWindowPreview); this switches the views,
// fills their controls by tag and keeps the web and quick-look views clean
// when they are left. It is also the shared quick-look window's controller
// for its connection window.
//
// Views: 0 none, 1 volume (usage level), 2 web (the item's address as a
// link, opened in the system browser; no page is loaded here), 3 general
// information, 4 quick look (the file in an NQLView). Controls by tag: 99
// image, 100 name, 101 size, 102 date, 103 owner or usage, 104 permissions
// or web link, 105 dimensions; 153 and 154 the labels before 103 and 104;
// the buttons 1 quick look, 2 get info, 4 reveal, 5 open; 3 the stop button
// beside the busy indicator.
#include <QCheckBox>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "quicklook/NQLPanel.h"

class NFileBrowser;
class NQLView;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class NPreviewArea : public QObject, public NQLPanelController {
    Q_OBJECT
public:
    enum EView {
        WndPreviewNone = 0,
        WndPreviewVolume,
        WndPreviewWeb,
        WndPreviewGeneral,
        WndPreviewQuickLook
    };
    static constexpr int kImageTag = 99;
    static constexpr int kNameTag = 100;
    static constexpr int kDimTag = 105;

    // quickLook: the frame of view 4 (the window's drawer frame); the other
    // views are made beside it in its parent.
    explicit NPreviewArea(QWidget* quickLook);
    ~NPreviewArea() override;

    void SetPreView(int index);
    int CurrentPVview() const { return iCurrent; }
    // The view of the current index; view 4 for any index outside 0 to 3.
    QWidget* CurrentPVViewObject() const;
    bool CheckWebPreView() const { return iCurrent == WndPreviewWeb; }
    // general, web, none, volume, quick look
    std::vector<QWidget*> PVViews() const;
    QWidget* View(int index) const;

    void SetPreviewImage(const QImage& image, const QString& name, const QString& dim, const QString& size,
                         const QString& date, const QString& ownerUsage, const QString& perm,
                         const std::optional<QString>& path, NFileBrowser* pane, bool delay = false);
    void ExchangePreview(int index, const QString& filePath, const QString& dim, const QString& itemPath);

    QLabel* PVImage() const;
    // Slot 105 read as "%d x %d"; the zero size when it does not match.
    QSize PVImageSize() const;
    static QSize ParseImageSize(const QString& text);
    // The control of the current view with the tag (null when none).
    QWidget* Control(int tag) const;
    QString ControlText(int tag) const;

    // Stored in "autoPreviewPV"; turning it on refreshes the preview.
    void AutoPreviewAction(bool on);
    bool AutoPreview() const;

    const std::optional<QString>& iPVPath() const { return iPath; }
    void SetPVPath(const std::optional<QString>& path);
    QPointer<NFileBrowser> iCurrentPVBrowser;
    QLabel* iPVProgress() const { return iProgress; }
    QWidget* BusyIndicator() const;
    QCheckBox* iAutoPreview() const { return iAuto; }
    QProgressBar* iPVvolusage() const { return iUsage; }
    NQLView* iQLView() const { return iQuickLook; }
    // The address view 2 links to once its load is due (empty before).
    QString WebAddress() const;

    // The window places a new current view (null: none).
    std::function<void(QWidget*)> placeView;
    // The auto-preview box was turned on.
    std::function<void()> refreshPreview;
    // A button of the views was pressed (its tag).
    std::function<void(int)> action;
    // The field tagged 104 was clicked: the item's web link is wanted.
    std::function<void()> webLink;

    // Settings: the video site's address (its watch page is "/watch?v=id").
    static QString VideoSite();

    bool acceptsPreviewPanelControl(NQLPanel* panel) override;
    void beginPreviewPanelControl(NQLPanel* panel) override;
    void endPreviewPanelControl(NQLPanel* panel) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* MakeInfoView(int index, const char* name);
    QWidget* MakeWebView();
    // A hidden button that answers with its tag.
    QPushButton* Button(QWidget* parent, int tag, const QString& title);
    void LookUpControls();
    void ShowImage(const QImage& image);
    void SetButtonsShown();

    std::array<QPointer<QWidget>, 5> iViews;
    QPointer<QWidget> iParent;
    int iCurrent = -1;
    std::optional<QString> iPath;
    QLabel* iProgress = nullptr;
    QPointer<QCheckBox> iAuto; // placed in the current view
    QProgressBar* iUsage = nullptr;
    NQLView* iQuickLook = nullptr;
    QTimer iImageTimer; // the delayed image of views 1 and 3
    QTimer iWebTimer;   // the web view's load 0.6 s later
    QImage iDelayedImage;
    QString iWebDue;
};
