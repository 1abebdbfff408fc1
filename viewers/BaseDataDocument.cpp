#include "BaseDataDocument.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMimeData>
#include <QToolBar>
#include <QUrl>

#include <cmath>
#include <mutex>
#include <set>

#include "Localization.h"
#include "MyDocumentController.h"
#include "MyDocumentWindowController.h"
#include "PSheet.h"
#include "TextEncoding.h"
#include "UserDefaults.h"
#include "hexview/NHexBytes.h"
#include "hexview/NHexController.h"
#include "hexview/NHexTextRepresenter.h"
#include "hexview/NLayoutRepresenter.h"
#include "hexview/NLineCountingRepresenter.h"
#include "hexview/NStatusBarRepresenter.h"
#include "hexview/NStringEncodingTextRepresenter.h"
#include "hexview/NVerticalScrollerRepresenter.h"
#include "hexview/TextDividerRepresenter.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

BaseDataDocument::RepresenterMaker BaseDataDocument::sDataInspectorMaker;
BaseDataDocument::RepresenterMaker BaseDataDocument::sBinaryTemplateMaker;

namespace {

// The field names of the representers in tag order.
constexpr const char* kRepresenterNames[BaseDataDocument::kRepresenterCount] = {
    "lineCountingRepresenter", "hexRepresenter",           "asciiRepresenter",
    "scrollRepresenter",       "dataInspectorRepresenter", "statusBarRepresenter",
    "textDividerRepresenter",  "binaryTemplateRepresenter"};
constexpr int kDividerTag = 7;

UserDefaults& Defaults()
{
    return UserDefaults::Standard();
}

void RegisterRepresenterKeys(PropertyValue::Dictionary& table, const QString& identifier)
{
    for (int tag = 1; tag <= 6; ++tag) {
        const QString key =
            BaseDataDocument::userDefKeyForRepresenterWithName(identifier, kRepresenterNames[tag - 1]);
        if (!key.isEmpty()) table[key.toStdString()] = PropertyValue::Bool(true);
    }
}

QString PointString(QPoint p)
{
    return QStringLiteral("{%1, %2}").arg(p.x()).arg(p.y());
}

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

QString Localized(const char* text)
{
    return QString::fromStdString(PLocalization::LookupUTF8(text));
}

// A control's item with the tag: combo boxes carry the tag as item data.
bool SelectItemWithTag(QWidget* control, int tag)
{
    auto* combo = qobject_cast<QComboBox*>(control);
    if (!combo) return false;
    const int index = combo->findData(tag);
    if (index >= 0) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(index);
    }
    return true;
}

} // namespace

// Class side.

void BaseDataDocument::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        PropertyValue::Dictionary table{
            {"AntialiasText", PropertyValue::Bool(true)},
            {"ShowCallouts", PropertyValue::Bool(true)},
            {"HideNullBytes", PropertyValue::Bool(false)},
            {"DefaultFontName", PropertyValue::String("Monaco")},
            {"DefaultFontSize", PropertyValue::Real(10.0)},
            {"BytesPerColumn", PropertyValue::Integer(4)},
            {"LineNumberFormat", PropertyValue::Integer(0)},
            {"NSApplicationShowExceptions", PropertyValue::Bool(true)},
        };
        RegisterRepresenterKeys(table, QStringLiteral("BaseDataDocument"));
        Defaults().RegisterDefaults(table);
    });
}

void BaseDataDocument::registerDefaultDefaults(const QString& layoutIdentifier)
{
    static std::mutex lock;
    static bool registered = false;
    static std::set<QString> identifiersMet;
    const std::lock_guard<std::mutex> guard(lock);
    if (!registered) {
        registered = true;
        Defaults().RegisterDefaults({
            {"AntialiasText", PropertyValue::Bool(true)},
            {"ShowCallouts", PropertyValue::Bool(true)},
            {"HideNullBytes", PropertyValue::Bool(false)},
            {"DefaultFontName", PropertyValue::String("Monaco")},
            {"DefaultFontSize", PropertyValue::Real(10.0)},
            {"BytesPerColumn", PropertyValue::Integer(4)},
            {"DefaultStringEncoding", PropertyValue::Integer(kTextEncodingASCII)},
            {"DefaultEditMode", PropertyValue::Integer(kHexInsertMode)},
            {"BinaryTemplateSelectionColor", PropertyValue::String("#d3d3d3")},
            {"BinaryTemplateRepresenterWidth", PropertyValue::Integer(250)},
            {"ResolveAliases", PropertyValue::Bool(true)},
        });
    }
    if (layoutIdentifier.isEmpty() || identifiersMet.count(layoutIdentifier)) return;
    identifiersMet.insert(layoutIdentifier);
    PropertyValue::Dictionary keys;
    RegisterRepresenterKeys(keys, layoutIdentifier);
    Defaults().RegisterDefaults(keys);
}

QString BaseDataDocument::userDefKeyForRepresenterWithName(const QString& layoutIdentifier, const char* name)
{
    if (layoutIdentifier.isEmpty()) return {};
    return QStringLiteral("RepresenterIsShown %1 %2").arg(layoutIdentifier, QString::fromUtf8(name));
}

std::shared_ptr<CByteArray> BaseDataDocument::byteArrayfromURL(const QString& path, QString* error)
{
    Q_ASSERT(!path.isEmpty() && !path.contains(QStringLiteral("://")));
    if (path.isEmpty() || path.contains(QStringLiteral("://"))) {
        qWarning("byteArrayfromURL: not a file path");
        if (error) *error = QStringLiteral("Not a file path.");
        return nullptr;
    }
    std::string reason;
    auto bytes = NHexBytes::FromFile(QFile::encodeName(path).toStdString(), &reason, nullptr);
    if (!bytes && error) *error = QString::fromStdString(reason);
    return bytes;
}

uint32_t BaseDataDocument::defaultStringEncoding()
{
    const PropertyValue value = Defaults().Object("DefaultStringEncoding");
    if (value.IsNumber()) {
        const auto encoding = static_cast<uint32_t>(Defaults().Integer("DefaultStringEncoding"));
        if (TextEncodingIconvName(encoding)) return encoding;
    }
    return kTextEncodingASCII;
}

// Life of a document.

BaseDataDocument::BaseDataDocument(QString layoutIdentifier) : iLayoutIdentifier(std::move(layoutIdentifier))
{
    initialize();
    registerDefaultDefaults(iLayoutIdentifier);
    UserDefaults& defaults = Defaults();

    iLineCountingRepresenter = std::make_unique<NLineCountingRepresenter>();
    iHexRepresenter = std::make_unique<NHexTextRepresenter>();
    iAsciiRepresenter = std::make_unique<NStringEncodingTextRepresenter>();
    iScrollRepresenter = std::make_unique<NVerticalScrollerRepresenter>();
    iStatusBarRepresenter = std::make_unique<NStatusBarRepresenter>();
    iTextDividerRepresenter = std::make_unique<TextDividerRepresenter>();
    if (sDataInspectorMaker) iDataInspectorRepresenter = sDataInspectorMaker();
    if (sBinaryTemplateMaker) iBinaryTemplateRepresenter = sBinaryTemplateMaker();

    connect(iLineCountingRepresenter.get(), &NLineCountingRepresenter::minimumWidthChanged, this,
            &BaseDataDocument::lineCountingViewChangedWidth);
    connect(iLineCountingRepresenter.get(), &NLineCountingRepresenter::lineNumberFormatCycled, this,
            &BaseDataDocument::lineCountingRepCycledLineNumberFormat);
    ConnectRepresenterNotices(iDataInspectorRepresenter.get());
    iLineCountingRepresenter->setLineNumberFormat(int(defaults.Integer("LineNumberFormat")));

    iController = std::make_unique<NHexController>();
    iController->setShouldAntialias(defaults.Bool("AntialiasText"));
    iController->setShouldColorBytes(defaults.Bool("ColorBytes"));
    iController->setShouldShowCallouts(defaults.Bool("ShowCallouts"));
    iController->setShouldHideNullBytes(defaults.Bool("HideNullBytes"));
    iController->setShouldLiveReload(defaults.Bool("LiveReload"));
    // The document follows the stored live-reload choice as its controller does.
    iShouldLiveReload = iController->shouldLiveReload();
    iController->setUndoManager(&iUndo);
    iController->setBytesPerColumn(uint64_t(std::max<int64_t>(0, defaults.Integer("BytesPerColumn", 4))));

    // The stored font when it exists here; else the controller's own fixed font.
    const QString family = QString::fromStdString(defaults.String("DefaultFontName"));
    if (!family.isEmpty() && QFontDatabase::families().contains(family)) {
        QFont font(family);
        font.setPointSizeF(defaults.Real("DefaultFontSize", 10.0));
        iController->setFont(font);
    }
    iAsciiRepresenter->setEncoding(defaultStringEncoding());
}

BaseDataDocument::~BaseDataDocument()
{
    // The representers' views go with them (their layout view first).
    iLayoutRepresenter.reset();
}

void BaseDataDocument::ConnectRepresenterNotices(NRepresenter* inspector)
{
    if (!inspector) return;
    // The inspector's notices, by name: its class lives with its own strip.
    const QMetaObject* meta = inspector->metaObject();
    if (meta->indexOfSignal("dataInspectorDidChangeRowCount(double)") >= 0)
        connect(inspector, SIGNAL(dataInspectorDidChangeRowCount(double)), this,
                SLOT(dataInspectorChangedRowCount(double)));
    if (meta->indexOfSignal("dataInspectorDidDeleteAllRows()") >= 0)
        connect(inspector, SIGNAL(dataInspectorDidDeleteAllRows()), this,
                SLOT(dataInspectorDeletedAllRows()));
}

bool BaseDataDocument::readFromURL(const QString& path, QString* error)
{
    std::shared_ptr<CByteArray> bytes = byteArrayfromURL(path, error);
    if (!bytes) return false;
    iController->setByteArray(std::move(bytes));
    SetFilePath(path);
    return true;
}

QString BaseDataDocument::displayName() const
{
    return FilePath().isEmpty() ? QStringLiteral("Untitled") : QFileInfo(FilePath()).fileName();
}

std::shared_ptr<CByteArray> BaseDataDocument::byteArray() const
{
    return iController->byteArray();
}

std::vector<NRepresenter*> BaseDataDocument::representers() const
{
    return {iLineCountingRepresenter.get(), iHexRepresenter.get(),           iAsciiRepresenter.get(),
            iScrollRepresenter.get(),       iDataInspectorRepresenter.get(), iStatusBarRepresenter.get(),
            iTextDividerRepresenter.get(),  iBinaryTemplateRepresenter.get()};
}

// Strips.

bool BaseDataDocument::representerIsShown(NRepresenter* representer) const
{
    Q_ASSERT(representer);
    if (!representer) qWarning("representerIsShown: no representer");
    if (!representer || !iLayoutRepresenter) return false;
    const auto& shown = iLayoutRepresenter->representers();
    return std::find(shown.begin(), shown.end(), representer) != shown.end();
}

void BaseDataDocument::showViewForRepresenter(NRepresenter* representer)
{
    Q_ASSERT(representer && iLayoutRepresenter);
    if (!representer || !iLayoutRepresenter) {
        qWarning("showViewForRepresenter: no representer or no layout");
        return;
    }
    QWidget* view = representer->view();
    Q_ASSERT(!view->parentWidget());
    if (view->parentWidget()) {
        qWarning("showViewForRepresenter: the view is shown already");
        return;
    }
    if (representer == iStatusBarRepresenter.get() && iWindow)
        iWindow->setBottomContentBorderThickness(representer->preferredHeight());
    iController->addRepresenter(representer);
    iLayoutRepresenter->addRepresenter(representer);
    representer->controllerDidChange(~0u); // its view is there now
}

void BaseDataDocument::hideViewForRepresenter(NRepresenter* representer)
{
    Q_ASSERT(representer && representerIsShown(representer));
    if (!representer || !representerIsShown(representer)) {
        qWarning("hideViewForRepresenter: the representer is not shown");
        return;
    }
    if (representer == iStatusBarRepresenter.get() && iWindow) iWindow->setBottomContentBorderThickness(0);
    iController->removeRepresenter(representer);
    iLayoutRepresenter->removeRepresenter(representer);
}

bool BaseDataDocument::dividerRepresenterShouldBeShown() const
{
    return representerIsShown(iHexRepresenter.get()) && representerIsShown(iAsciiRepresenter.get());
}

void BaseDataDocument::showOrHideDividerRepresenter()
{
    const bool should = dividerRepresenterShouldBeShown();
    const bool shown = representerIsShown(iTextDividerRepresenter.get());
    if (should && !shown)
        showViewForRepresenter(iTextDividerRepresenter.get());
    else if (!should && shown)
        hideViewForRepresenter(iTextDividerRepresenter.get());
}

void BaseDataDocument::saveOrApplyDefaultRepresentersToDisplay(bool apply)
{
    UserDefaults& defaults = Defaults();
    const std::vector<NRepresenter*> list = representers();
    for (int tag = 1; tag <= kRepresenterCount; ++tag) {
        if (tag == kDividerTag) continue;
        NRepresenter* representer = list[tag - 1];
        const QString key = userDefKeyForRepresenterWithName(iLayoutIdentifier, kRepresenterNames[tag - 1]);
        if (!representer || key.isEmpty()) continue;
        const std::string k = key.toStdString();
        if (apply) {
            const PropertyValue value = defaults.Object(k);
            if (value.IsNull()) continue;
            const bool wanted = defaults.Bool(k);
            if (wanted != representerIsShown(representer)) {
                if (wanted)
                    showViewForRepresenter(representer);
                else
                    hideViewForRepresenter(representer);
            }
        } else {
            defaults.SetBool(k, representerIsShown(representer));
        }
    }
    if (apply) showOrHideDividerRepresenter();
}

void BaseDataDocument::toggleVisibleControllerView(int tag)
{
    if (tag < 1 || tag > kRepresenterCount) {
        QApplication::beep();
        return;
    }
    NRepresenter* representer = representers()[tag - 1];
    if (!representer) return; // a strip not built yet
    if (representerIsShown(representer))
        hideViewForRepresenter(representer);
    else
        showViewForRepresenter(representer);
    showOrHideDividerRepresenter();
    relayoutAndResizeWindowPreservingFrame();
    saveDefaultRepresentersToDisplay();
}

void BaseDataDocument::lineCountingViewChangedWidth()
{
    Q_ASSERT(sender() == nullptr || sender() == iLineCountingRepresenter.get());
    NLineCountingRepresenter* lines = iLineCountingRepresenter.get();
    if (!lines->hasView() || !iWindow) return;
    QWidget* view = lines->view();
    if (view->window() != iWindow) return;
    const double difference = lines->preferredWidth() - view->width();
    if (difference == 0) return;
    const int change = difference < 0 ? int(std::floor(difference)) : int(std::ceil(difference));
    QRect frame = iWindow->geometry();
    frame.setWidth(frame.width() + change);
    // The byte columns stay where they are: the window grows to the left,
    // except during a font change.
    if (!iCurrentlySettingFont) frame.moveLeft(frame.left() - change);
    iWindow->setGeometry(frame);
    if (iLayoutRepresenter) iLayoutRepresenter->performLayout();
}

void BaseDataDocument::lineCountingRepCycledLineNumberFormat()
{
    Defaults().SetInteger("LineNumberFormat", iLineCountingRepresenter->lineNumberFormat());
}

void BaseDataDocument::dataInspectorChangedRowCount(double height)
{
    if (!iDataInspectorRepresenter || !iDataInspectorRepresenter->hasView()) return;
    QWidget* view = iDataInspectorRepresenter->view();
    view->resize(view->width(), int(std::lround(height)));
    if (iLayoutRepresenter) iLayoutRepresenter->performLayout();
}

void BaseDataDocument::dataInspectorDeletedAllRows()
{
    if (!iDataInspectorRepresenter || !representerIsShown(iDataInspectorRepresenter.get())) return;
    hideViewForRepresenter(iDataInspectorRepresenter.get());
    saveDefaultRepresentersToDisplay();
}

// Window.

void BaseDataDocument::makeWindowControllers()
{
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
    if (!iWindow->toolbar()) SetupToolbar();
    SelectItemWithTag(toolbarItemView(QStringLiteral("hexByteGrp8")), int(iController->bytesPerColumn()));
    SelectItemWithTag(toolbarItemView(QStringLiteral("hexOver5")), iController->editMode());
}

void BaseDataDocument::windowControllerDidLoadNib()
{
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

void BaseDataDocument::setupWindowEnforcingBytesPerLine(uint64_t bytesPerLine)
{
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
    if (iWindow && defaults.Object("WindowHeight").IsNumber() &&
        ParsePointString(QString::fromStdString(defaults.String("WindowOrigin")), &origin)) {
        iWindow->move(origin);
        iWindow->resize(iWindow->width(), int(std::lround(defaults.Real("WindowHeight"))));
    }
    iLoadingWindow = false;
}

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
    iWindow->resize(int(std::ceil(width)) + HorizontalChrome(), iWindow->height());
    iLayoutRepresenter->performLayout();
}

void BaseDataDocument::windowDidResize()
{
    saveWindowState();
}

void BaseDataDocument::saveWindowState()
{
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
    SelectItemWithTag(toolbarItemView(QStringLiteral("hexOver5")), iController->editMode());
    switch (iController->editMode()) {
    case kHexInsertMode:
        break;
    case kHexOverwriteMode:
        format += Localized(" **OVERWRITE MODE**");
        break;
    case kHexReadOnlyMode:
        format += Localized(" **READ-ONLY MODE**");
        break;
    default:
        Q_ASSERT(false);
        qWarning("documentWindowTitleFormatString: no edit mode %d", iController->editMode());
    }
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
    const int d = last.isDigit() ? last.digitValue() : 0;
    const QString label = QString::fromLatin1(kLabels[d]);
    QWidget* view = nullptr;
    if (iToolbarView)
        for (QWidget* child : iToolbarView->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->property("tag").toInt() == d) view = child;
    QAction* item = nullptr;
    if (view) {
        item = toolbar->addWidget(view);
        view->show();
    } else {
        item = toolbar->addAction(label);
    }
    item->setText(label);
    item->setData(d);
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
    if (tag < kHexInsertMode || tag > kHexReadOnlyMode) return;
    iController->setEditMode(tag);
    updateDocumentWindowTitle();
}

// Replacement of an untitled document.

void BaseDataDocument::updateChangeCount()
{
    iIsTransient = false;
}

bool BaseDataDocument::isTransientAndCanBeReplaced() const
{
    if (!iIsTransient) return false;
    for (QWidget* w : windowControllers())
        if (PSheetQueue::HasSheet(w)) return false;
    return true;
}

void BaseDataDocument::adoptWindowController(QWidget* windowController, MyDocument* fromTransientDocument)
{
    Q_ASSERT(windowController && fromTransientDocument);
    auto* wc = qobject_cast<MyDocumentWindowController*>(windowController);
    auto* transient = dynamic_cast<BaseDataDocument*>(fromTransientDocument);
    if (!wc || !transient) {
        qWarning("adoptWindowController: no window or no hex document to adopt from");
        return;
    }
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
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            MyDocumentController::Shared().openDocumentWithContentsOfURL(url.toLocalFile(), true, {});
    return true;
}
