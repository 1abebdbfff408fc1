/*
 * Builds a comparison window around a comparison module and keeps the two in step. Create runs the
 * constructor and then Init, which sets up the form and calls awakeFromNib to add the module's
 * view, the title, the page switch and the toolbar before it shows the window. Page changes travel
 * both ways: a click on the switch goes through SelectTabView to the module, and a change made by
 * the module comes back through TabViewDidSelect. A close is noticed in eventFilter and ends,
 * through windowWillClose, in the object deleting itself, so callers of Create hold a pointer they
 * do not own.
 */
#include "NFileCompare.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "NFormat.h"
#include "PallonModule.h"
#include "platform/ui/ScreenPlacement.h"
#include "quicklook/NQLPreview.h"
#include "services/NAppHelp.h"
#include "ui_PLDocument.h"

namespace {

// Not an owner: the destructor clears it only if it still points at the window being destroyed, so
// the end of an older window leaves a newer one current.
NFileCompare* gCurrent = nullptr;
// A QPointer, so it reads as null once the preview object has been destroyed.
QPointer<NQLPreview> gAppQuickLook;

const QString kSpace = QStringLiteral("space");
const QString kTitle = QStringLiteral("toolTVtitle");
const QString kSegment = QStringLiteral("toolSegment");
const QString kProgress = QStringLiteral("toolProgView");

} // namespace

// A window that fails in Init is deleted before gCurrent is touched, so the previous current
// window stays current.
NFileCompare* NFileCompare::Create()
{
    auto* controller = new NFileCompare;
    if (!controller->Init()) {
        qWarning("The comparison window's layout PLDocument did not load");
        delete controller;
        return nullptr;
    }
    gCurrent = controller;
    return controller;
}

NFileCompare* NFileCompare::FileCompare()
{
    return gCurrent;
}

void NFileCompare::SetAppQuickLook(NQLPreview* preview)
{
    gAppQuickLook = preview;
}

// The quick-look object is read once, here, so SetAppQuickLook has to run before Create to have an
// effect on the new window.
NFileCompare::NFileCompare() : iPLModule(std::make_unique<PallonModule>())
{
    iPLModule->iLeftPathValue.clear();
    iPLModule->iRightPathValue.clear();
    iPLModule->iQLPreview = gAppQuickLook;
}

NFileCompare::~NFileCompare()
{
    // endPreviewPanelControl reads iPLModule, so the panel is told to let go while the module
    // still exists.
    if (NQLPanel* panel = NQLPanel::existingPreviewPanel()) panel->releaseController(this);
    // The view goes first (its outline lets go of the module), then the
    // module, which cancels and joins a running comparison.
    QWidget* view = iPLModule->iMainView;
    iPLModule->iMainView = nullptr;
    delete view;
    iPLModule.reset();
    // Takes the widgets parented to the window with it: the toolbar, the items placed in it and
    // the progress view.
    delete iWindow;
    if (gCurrent == this) gCurrent = nullptr;
}

bool NFileCompare::Init()
{
    iWindow = new QMainWindow;
    iUi = std::make_unique<Ui::PLDocument>();
    iUi->setupUi(iWindow);
    if (iUi->iContentView == nullptr) return false;
    awakeFromNib();
    return true;
}

void NFileCompare::awakeFromNib()
{
    // A second run would build another toolbar and another set of buttons.
    if (iInitialized) return;
    iInitialized = true;
    // From here on the module can call TabViewDidSelect, which returns early until iSegments
    // exists.
    iPLModule->iDelegate = this;
    // A row's Compare item: the two entries in a window of their own.
    iPLModule->iNewDocumentHook = [](const QString& left, const QString& right) {
        if (NFileCompare* window = Create()) {
            window->SetLeftPath(left, right);
            window->Module()->Compare(0);
        }
    };
    // What the view layout of the Mac form held is the module's own form:
    // nothing is loaded here.
    if (!iPLModule->LoadNibsSetProgress(true)) qWarning("The comparison module's view did not load");
    // Runs the module's own setup only if loading its view has not done so already.
    if (!iPLModule->iInitialized) iPLModule->awakeFromNib();
    if (QWidget* view = iPLModule->iMainView) iUi->iContentLayout->addWidget(view);
    iPLModule->ThemeHasChanged(DarkModeQuick());

    // The title is shown in the toolbar; the window manager gets it too.
    iWindowTitle = new QLabel(L("CmpWinTitle"));
    iWindowTitle->setObjectName(QStringLiteral("iWindowTitle"));
    iWindowTitle->setAlignment(Qt::AlignCenter);
    iWindow->setWindowTitle(iWindowTitle->text());
    iSegmentBtn = new QWidget;
    iSegmentBtn->setObjectName(QStringLiteral("iSegmentBtn"));
    auto* row = new QHBoxLayout(iSegmentBtn);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    iSegments = new QButtonGroup(iSegmentBtn);
    iSegments->setExclusive(true);
    const char* tips[] = {"CmpSegFolders", "CmpSegFiles"};
    for (int segment = 0; segment < 2; ++segment) {
        auto* button = new QToolButton(iSegmentBtn);
        button->setObjectName(QStringLiteral("segment%1").arg(segment));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolTip(L(tips[segment]));
        button->setAccessibleName(button->toolTip());
        // The id is the page index: idClicked passes it to SelectTabView and checkedId returns it.
        iSegments->addButton(button, segment);
        row->addWidget(button);
    }
    PaintSegmentImages();
    // Page 1 checks the second button and any other value the first, so the switch starts with one
    // button checked.
    iSegments->button(iPLModule->iSelectedPage == 1 ? 1 : 0)->setChecked(true);
    // idClicked is emitted for clicks but not for setChecked, so setting the switch from code does
    // not select a page again.
    connect(iSegments, &QButtonGroup::idClicked, this, &NFileCompare::SelectTabView);
    // Owned by the window; hidden until a toolbar takes it.
    iProgressView = new QWidget(iWindow);
    iProgressView->hide();

    // The toolbar takes the title and the switch made above, so it has to come after them.
    MakeToolbar();
    // Installed before the window is shown, so that the first activation is seen too.
    iWindow->installEventFilter(this);
    ScreenPlacement::KeepOnScreen(iWindow);
    iWindow->show();
    iWindow->raise();
    iWindow->activateWindow();
}

QStringList NFileCompare::toolbarDefaultItemIdentifiers()
{
    return {kSpace, kTitle, kSpace, kSegment};
}

QStringList NFileCompare::toolbarAllowedItemIdentifiers()
{
    return toolbarDefaultItemIdentifiers();
}

// Hands out the window's one widget for the identifier, not a new one. A space gives nullptr
// because MakeToolbar makes its own spacers.
QWidget* NFileCompare::toolbarItemForItemIdentifier(const QString& identifier)
{
    if (identifier == kTitle) {
        // The width may grow from 100 while the height stays at the label's hint, so the title
        // fills the free room of the toolbar.
        iWindowTitle->setMinimumWidth(100);
        iWindowTitle->setMaximumWidth(10000);
        iWindowTitle->setFixedHeight(iWindowTitle->sizeHint().height());
        iWindowTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return iWindowTitle;
    }
    if (identifier == kSegment) {
        PaintSegmentImages();
        return iSegmentBtn;
    }
    if (identifier == kProgress) return iProgressView;
    return nullptr;
}

void NFileCompare::MakeToolbar()
{
    iToolbar = new QToolBar(iWindow);
    iToolbar->setObjectName(QStringLiteral("PallonToolbar"));
    iToolbar->setMovable(false);
    iToolbar->setFloatable(false);
    iToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A main window's context menu lists the toggle actions of its toolbars; hiding this one keeps
    // the toolbar from being switched off there.
    iToolbar->toggleViewAction()->setVisible(false);
    iToolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    for (const QString& identifier : toolbarDefaultItemIdentifiers()) {
        if (identifier == kSpace) {
            auto* space = new QWidget(iToolbar);
            space->setFixedWidth(8);
            iToolbar->addWidget(space);
        } else if (QWidget* item = toolbarItemForItemIdentifier(identifier)) {
            iToolbar->addWidget(item);
        }
    }
    iWindow->addToolBar(Qt::TopToolBarArea, iToolbar);
}

void NFileCompare::PaintSegmentImages()
{
    // A theme change may arrive before the switch has been built.
    if (iSegments == nullptr) return;
    // Template images: drawn in the appearance's neutral tint.
    const QStyle* style = QApplication::style();
    const QStyle::StandardPixmap images[] = {QStyle::SP_DirIcon, QStyle::SP_FileIcon};
    for (int segment = 0; segment < 2; ++segment) {
        const QImage image = style->standardIcon(images[segment]).pixmap(16, 16).toImage();
        iSegments->button(segment)->setIcon(QPixmap::fromImage(NAppHelp::TintedImage(image, nullptr)));
    }
}

void NFileCompare::SetLeftPath(const QString& left, const QString& right)
{
    iPLModule->SetLeftPath(left, right);
}

void NFileCompare::ThemeHasChanged(bool dark)
{
    iPLModule->ThemeHasChanged(dark);
    PaintSegmentImages();
}

void NFileCompare::SelectTabView(int segment)
{
    // Also turns away -1, the id a button group uses for no button.
    if (segment < 0 || segment > 1) return;
    // The tab view tells the module of the new page.
    if (QTabWidget* tabs = iPLModule->iTabView; tabs && tabs->count() > segment) {
        tabs->setCurrentIndex(segment);
        return;
    }
    // Without a tab view, or with too few pages in it, nothing else would tell the module, so it
    // gets the page directly: first the field, then the handler, then the signal.
    iPLModule->iSelectedPage = segment;
    iPLModule->TabViewDidSelect(segment);
    emit iPLModule->TextsChanged();
}

// Gives -1 both before the switch exists and when no button is checked.
int NFileCompare::SelectedSegment() const
{
    return iSegments ? iSegments->checkedId() : -1;
}

QWidget* NFileCompare::Window()
{
    return iWindow;
}

bool NFileCompare::DarkModeQuick()
{
    return NAppHelp::DarkModeQuick();
}

void NFileCompare::TabViewDidSelect(int page)
{
    if (iSegments == nullptr) return;
    // A page without a button, such as 2, gives a null button here and leaves the switch as it is.
    if (QAbstractButton* button = iSegments->button(page)) {
        const QSignalBlocker quiet(iSegments);
        button->setChecked(true);
    }
}

void NFileCompare::windowWillClose()
{
    // Several close events can arrive within the 0.1 s; only the first may schedule the deletion.
    if (iClosing) return;
    iClosing = true;
    // Deleting later lets the calls now on the stack return first. With this as the timer's
    // context, the lambda does not run if the object is gone sooner.
    QTimer::singleShot(100, this, [this] { delete this; });
}

bool NFileCompare::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == iWindow) {
        if (event->type() == QEvent::WindowActivate) {
            // The window being activated claims the shared panel, so the preview follows the
            // window in use.
            if (iPLModule->iQLPreview) NQLPanel::sharedPreviewPanel()->setController(this);
        } else if (event->type() == QEvent::Close) {
            // The filter sees the event before the window has handled it, and the close may still
            // be refused. The check therefore waits for the next turn of the event loop and acts
            // only if the window is really hidden.
            QTimer::singleShot(0, this, [this] {
                if (iWindow && !iWindow->isVisible()) windowWillClose();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

bool NFileCompare::acceptsPreviewPanelControl(NQLPanel*)
{
    return iPLModule->iQLPreview != nullptr;
}

// Links both directions: the preview learns its panel and the panel gets the preview as its data
// source.
void NFileCompare::beginPreviewPanelControl(NQLPanel* panel)
{
    NQLPreview* preview = iPLModule->iQLPreview;
    if (preview == nullptr) return;
    preview->setPPreviewPanel(panel);
    panel->setDataSource(preview);
}

void NFileCompare::endPreviewPanelControl(NQLPanel*)
{
    if (NQLPreview* preview = iPLModule->iQLPreview) preview->setPPreviewPanel(nullptr);
}
