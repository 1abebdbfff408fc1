// The hex document's window: its set-up and size, the title, the toolbar,
// the replacement of an untitled document and the files dropped on it.
#include "BaseDataDocument.h"

#include <QApplication>
#include <QComboBox>
#include <QMimeData>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cmath>

#include "HFDocumentOperationView.h"
#include "NFormat.h"
#include "MyDocumentController.h"
#include "MyDocumentWindowController.h"
#include "PSheet.h"
#include "UserDefaults.h"
#include "hexview/NHexController.h"
#include "hexview/NLayoutRepresenter.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

UserDefaults& Defaults()
{
    return UserDefaults::Standard();
}

// Written in the form ParsePointString reads, so a window at x 12, y 34 is stored as {12, 34}.
QString PointString(QPoint p)
{
    return QStringLiteral("{%1, %2}").arg(p.x()).arg(p.y());
}

// Accepts spaces around the numbers and decimals, which are rounded: {10, 20.6} gives 10 and 21.
// On malformed text it returns false and leaves the point untouched.
bool ParsePointString(const QString& text, QPoint* point)
{
    QString inner = text.trimmed();
    if (!inner.startsWith(QLatin1Char('{')) || !inner.endsWith(QLatin1Char('}'))) return false;
    const QStringList parts = inner.mid(1, inner.size() - 2).split(QLatin1Char(','));
    if (parts.size() != 2) return false;
    bool okX = false, okY = false;
    const double x = parts[0].trimmed().toDouble(&okX), y = parts[1].trimmed().toDouble(&okY);
    if (!okX || !okY) return false;
    *point = QPoint(int(std::lround(x)), int(std::lround(y)));
    return true;
}

// A control's item with the tag: combo boxes carry the tag as item data.
bool SelectItemWithTag(QWidget* control, int tag)
{
    // A null control, as toolbarItemView returns when there is no such item, fails the cast and
    // gives false. A combo box without the tag keeps its selection but still gives true.
    auto* combo = qobject_cast<QComboBox*>(control);
    if (!combo) return false;
    const int index = combo->findData(tag);
    if (index >= 0) {
        // The box is only following the controller here; with its signals on, the change would
        // look like a choice made by the user.
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(index);
    }
    return true;
}

} // namespace

// Window.

void BaseDataDocument::makeWindowControllers()
{
    // A document that already has a window keeps it. For a new one the three view pointers are set
    // first, because the toolbar and layout set-up that follow read them.
    if (!windowControllers().isEmpty()) return;
    auto* wc = new MyDocumentWindowController(this);
    iWindow = wc;
    iContainerView = wc->containerView();
    iToolbarView = wc->toolbarView();
    addWindowController(wc);
    awakeFromNib();
    windowControllerDidLoadNib();
}

void BaseDataDocument::awakeFromNib()
{
    if (!iWindow) return;
    // An adopted window brings its toolbar along, so only a window without one gets it built. Both
    // boxes are then matched to this document's controller.
    if (!iWindow->toolbar()) SetupToolbar();
    SelectItemWithTag(toolbarItemView(QStringLiteral("hexByteGrp8")), int(iController->bytesPerColumn()));
    SelectItemWithTag(toolbarItemView(QStringLiteral("hexOver5")), iController->editMode());
}

void BaseDataDocument::windowControllerDidLoadNib()
{
    // Zero asks for no particular count, which lets the stored BytesPerLine decide.
    setupWindowEnforcingBytesPerLine(0);
    updateDocumentWindowTitle();
}

int BaseDataDocument::HorizontalChrome() const
{
    // The container spans the window's width; only margins lie beside it.
    if (!iWindow) return 0;
    const QMargins window = iWindow->contentsMargins();
    const QMargins container = iContainerView ? iContainerView->contentsMargins() : QMargins();
    return window.left() + window.right() + container.left() + container.right();
}

// Builds the layout view inside the container and then sizes the window. A count given by the
// caller goes first, then the stored one, and without either the present frame is adjusted to fit.
void BaseDataDocument::setupWindowEnforcingBytesPerLine(uint64_t bytesPerLine)
{
    // While this is set saveWindowState returns early, so the sizes passed through during set-up
    // do not overwrite the stored ones that are still to be read.
    iLoadingWindow = true;
    iLayoutRepresenter = std::make_unique<NLayoutRepresenter>();
    iController->addRepresenter(iLayoutRepresenter.get());
    QWidget* layoutView = iLayoutRepresenter->view();
    if (iContainerView) {
        layoutView->setParent(iContainerView);
        layoutView->setGeometry(iContainerView->rect());
        layoutView->show();
        if (iWindow) iWindow->setLayoutView(layoutView);
    }
    applyDefaultRepresentersToDisplay();
    UserDefaults& defaults = Defaults();
    if (bytesPerLine > 0)
        relayoutAndResizeWindowForBytesPerLine(bytesPerLine);
    else if (defaults.Object("BytesPerLine").IsNumber())
        relayoutAndResizeWindowForBytesPerLine(
            uint64_t(std::max<int64_t>(1, defaults.Integer("BytesPerLine"))));
    else
        relayoutAndResizeWindowPreservingFrame();
    QPoint origin;
    // Height and origin are applied only together. The width is left as it is, since it follows
    // from the bytes per line.
    if (iWindow && defaults.Object("WindowHeight").IsNumber() &&
        ParsePointString(QString::fromStdString(defaults.String("WindowOrigin")), &origin)) {
        iWindow->move(origin);
        iWindow->resize(iWindow->width(), int(std::lround(defaults.Real("WindowHeight"))));
    }
    iLoadingWindow = false;
}

// The layout knows nothing of the margins, so they are taken off before asking and added back
// after. With 800 proposed and margins of 20 it is asked about 780; an answer of 771.5 becomes 772
// + 20 = 792. The height passes through.
QSize BaseDataDocument::minimumWindowFrameSizeForProposedSize(QSize proposed) const
{
    if (!iLayoutRepresenter) return proposed;
    const int chrome = HorizontalChrome();
    const double viewWidth = proposed.width() - chrome;
    const double width = iLayoutRepresenter->minimumViewWidthForLayoutInProposedWidth(viewWidth);
    return {int(std::ceil(width)) + chrome, proposed.height()};
}

QSize BaseDataDocument::windowWillResize(QSize proposed) const
{
    if (!iLayoutRepresenter) return proposed;
    return minimumWindowFrameSizeForProposedSize(proposed);
}

void BaseDataDocument::relayoutAndResizeWindowPreservingFrame()
{
    if (!iWindow) return;
    const QSize size = minimumWindowFrameSizeForProposedSize(iWindow->size());
    iWindow->resize(size);
    if (iLayoutRepresenter) iLayoutRepresenter->performLayout();
}

void BaseDataDocument::relayoutAndResizeWindowForBytesPerLine(uint64_t bytesPerLine)
{
    // The window fits that many bytes per line.
    if (!iWindow || !iLayoutRepresenter || bytesPerLine == 0) return;
    const double width = iLayoutRepresenter->minimumViewWidthForBytesPerLine(bytesPerLine);
    // Rounded up, because a view even a fraction too narrow might not hold the last bytes of the
    // line.
    iWindow->resize(int(std::ceil(width)) + HorizontalChrome(), iWindow->height());
    iLayoutRepresenter->performLayout();
}

void BaseDataDocument::windowDidResize()
{
    saveWindowState();
}

void BaseDataDocument::saveWindowState()
{
    // Stores the three values setupWindowEnforcingBytesPerLine reads back, so the window last
    // resized sets the size for the next document.
    if (iLoadingWindow || !iWindow) return;
    UserDefaults& defaults = Defaults();
    defaults.SetInteger("BytesPerLine", int64_t(iController->bytesPerLine()));
    defaults.Set("WindowHeight", PropertyValue::Real(iWindow->height()));
    defaults.SetString("WindowOrigin", PointString(iWindow->pos()).toStdString());
}

// Title and toolbar.

QString BaseDataDocument::documentWindowTitleFormatString()
{
    QString format = QStringLiteral("%@");
    // The mode box is brought in line here too, so it follows the controller when the title is
    // built.
    SelectItemWithTag(toolbarItemView(QStringLiteral("hexOver5")), iController->editMode());
    switch (iController->editMode()) {
    case kHexInsertMode:
        break;
    case kHexOverwriteMode:
        format += L(" **OVERWRITE MODE**");
        break;
    case kHexReadOnlyMode:
        format += L(" **READ-ONLY MODE**");
        break;
    default:
        Q_ASSERT(false);
        qWarning("documentWindowTitleFormatString: no edit mode %d", iController->editMode());
    }
    // Operations that go on behind a hidden banner show their progress.
    int entries = 0;
    for (HFDocumentOperationView* view : runningOperationViews()) {
        // An operation whose banner is showing needs no mention in the title. Nor does a save
        // still within its first half second, so short saves do not make the title flicker.
        if (view == iOperationView) continue;
        if (view == iSaveView && iShowSaveViewAfterDelayTimer && iShowSaveViewAfterDelayTimer->isActive())
            continue;
        if (view->displayName().isEmpty() || view->progress() == -1) continue;
        format += QLatin1String(entries++ == 0 ? " (" : ", ");
        // QString::arg leaves the doubled percent sign as it is, so the result remains a format
        // string. One operation named Saving at 0.5 adds " (Saving: 50%%)"; a second one follows
        // after a comma inside the same brackets.
        format += QStringLiteral("%1: %2%%").arg(view->displayName()).arg(int(view->progress() * 100));
    }
    if (entries > 0) format += QLatin1Char(')');
    return format;
}

void BaseDataDocument::updateDocumentWindowTitle()
{
    for (QWidget* w : windowControllers())
        if (auto* wc = qobject_cast<MyDocumentWindowController*>(w))
            wc->synchronizeWindowTitleWithDocumentName();
}

QStringList BaseDataDocument::toolbarDefaultItemIdentifiers()
{
    return {QStringLiteral("hexSave1"), QStringLiteral("hexOver2"),      QStringLiteral("space"),
            QStringLiteral("hexOver5"), QStringLiteral("hexGoto4"),      QStringLiteral("hexByteGrp8"),
            QStringLiteral("hexEncd6"), QStringLiteral("flexibleSpace"), QStringLiteral("hexSearch3")};
}

QStringList BaseDataDocument::toolbarAllowedItemIdentifiers()
{
    return {QStringLiteral("hexSave1"),     QStringLiteral("hexOver2"), QStringLiteral("hexSearch3"),
            QStringLiteral("hexGoto4"),     QStringLiteral("hexOver5"), QStringLiteral("hexByteGrp8"),
            QStringLiteral("hexEncd6"),     QStringLiteral("space"),    QStringLiteral("separator"),
            QStringLiteral("flexibleSpace")};
}

void BaseDataDocument::SetupToolbar()
{
    if (!iWindow) return;
    auto* toolbar = new QToolBar(iWindow);
    toolbar->setObjectName(QStringLiteral("mokttoolbar5"));
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    for (const QString& identifier : toolbarDefaultItemIdentifiers())
        toolbarItemForItemIdentifier(toolbar, identifier);
    iWindow->setToolbar(toolbar);
}

QAction* BaseDataDocument::toolbarItemForItemIdentifier(QToolBar* toolbar, const QString& identifier)
{
    if (identifier.isEmpty()) return nullptr;
    if (identifier == QLatin1String("space") || identifier == QLatin1String("flexibleSpace")) {
        auto* spacer = new QWidget(toolbar);
        if (identifier == QLatin1String("space"))
            spacer->setFixedWidth(16);
        else
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return toolbar->addWidget(spacer);
    }
    if (identifier == QLatin1String("separator")) return toolbar->addSeparator();
    static const char* const kLabels[] = {"",     "Save",     "Save As", "Search",     "Go To",
                                          "Mode", "Encoding", "Save",    "Byte Groups"};
    const QChar last = identifier.back();
    // The digit at the end of the identifier picks both the label and the ready-made control:
    // hexGoto4 gives 4, the label "Go To" and the child whose tag property is 4. A new item must
    // have its digit within the label table, which runs from 0 to 8.
    const int d = last.isDigit() ? last.digitValue() : 0;
    const QString label = QString::fromLatin1(kLabels[d]);
    QWidget* view = nullptr;
    if (iToolbarView)
        for (QWidget* child : iToolbarView->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->property("tag").toInt() == d) view = child;
    QAction* item = nullptr;
    if (view) {
        // The toolbar takes the control over as its own child, so it leaves iToolbarView. Without
        // such a control the item is a plain labelled button.
        item = toolbar->addWidget(view);
        view->show();
    } else {
        item = toolbar->addAction(label);
    }
    item->setText(label);
    item->setData(d);
    // toolbarItemView finds the item again by this name.
    item->setObjectName(identifier);
    return item;
}

QWidget* BaseDataDocument::toolbarItemView(const QString& identifier) const
{
    if (!iWindow || !iWindow->toolbar()) return nullptr;
    QToolBar* toolbar = iWindow->toolbar();
    for (QAction* item : toolbar->actions())
        if (item->objectName() == identifier) return toolbar->widgetForAction(item);
    return nullptr;
}

void BaseDataDocument::toggleOverwriteMode(int tag)
{
    // Relies on insert being the lowest mode constant and read-only the highest; a tag outside
    // them is ignored.
    if (tag < kHexInsertMode || tag > kHexReadOnlyMode) return;
    iController->setEditMode(tag);
    updateDocumentWindowTitle();
}

// Replacement of an untitled document.

void BaseDataDocument::updateChangeCount()
{
    // After the first change the document is no longer one that an opened file may replace.
    iIsTransient = false;
}

bool BaseDataDocument::isTransientAndCanBeReplaced() const
{
    if (!iIsTransient) return false;
    // A sheet on the window is waiting for an answer about this document, so the window cannot be
    // handed over yet.
    for (QWidget* w : windowControllers())
        if (PSheetQueue::HasSheet(w)) return false;
    return true;
}

// Moves the window of an untitled document over to this one. The old layout and its views go
// before the new ones are built in the same container, and the toolbar stays.
void BaseDataDocument::adoptWindowController(QWidget* windowController, MyDocument* fromTransientDocument)
{
    Q_ASSERT(windowController && fromTransientDocument);
    auto* wc = qobject_cast<MyDocumentWindowController*>(windowController);
    auto* transient = dynamic_cast<BaseDataDocument*>(fromTransientDocument);
    if (!wc || !transient) {
        qWarning("adoptWindowController: no window or no hex document to adopt from");
        return;
    }
    // Taken from the old document before its layout is torn down; passing it on keeps the line
    // length the user was looking at, ahead of the stored default.
    const uint64_t bytesPerLine = transient->controller()->bytesPerLine();
    wc->setDocument(this);
    iWindow = wc;
    iToolbarView = wc->toolbarView();
    iContainerView = wc->containerView();
    // The old document's strips leave with it.
    transient->iLayoutRepresenter.reset();
    for (QWidget* child : iContainerView->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != iToolbarView) delete child;
    setupWindowEnforcingBytesPerLine(bytesPerLine);
    awakeFromNib();
    updateDocumentWindowTitle();
}

bool BaseDataDocument::performDragOperation(const QMimeData* data)
{
    if (!data) return false;
    // Each local file dropped is opened as a document of its own; other links are passed over, and
    // the drop still counts as handled.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            MyDocumentController::Shared().openDocumentWithContentsOfURL(url.toLocalFile(), true, {});
    return true;
}
