// The hex document: its defaults, its life and its strips (the window is
// BaseDataDocumentWindow.cpp).
#include "BaseDataDocument.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>

#include <cmath>
#include <mutex>
#include <set>

#include "BannerForms.h"
#include "MyDocumentWindowController.h"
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

// Builds a hex document from the user defaults and controls which strips its window shows. The
// constructor registers the defaults first, then creates the strips and the controller from them;
// the bytes arrive later through readFromURL. A strip is shown when the layout representer lists
// it, and showing or hiding one changes the controller and the layout together. Tags 1 to 8 tie
// the strips to their names and stored keys, while the divider follows from the two text columns.
// The two makers must be installed before a document is constructed, or it has no such strip.
BaseDataDocument::RepresenterMaker BaseDataDocument::sDataInspectorMaker;
BaseDataDocument::RepresenterMaker BaseDataDocument::sBinaryTemplateMaker;

namespace {

// The field names of the representers in tag order.
constexpr const char* kRepresenterNames[BaseDataDocument::kRepresenterCount] = {
    "lineCountingRepresenter", "hexRepresenter",           "asciiRepresenter",
    "scrollRepresenter",       "dataInspectorRepresenter", "statusBarRepresenter",
    "textDividerRepresenter",  "binaryTemplateRepresenter"};
// Tags count from 1, so 7 is kRepresenterNames[6], the text divider. This number, the name array
// and the list in representers() must keep the same order.
constexpr int kDividerTag = 7;

UserDefaults& Defaults()
{
    return UserDefaults::Standard();
}

void RegisterRepresenterKeys(PropertyValue::Dictionary& table, const QString& identifier)
{
    // Tags 7 and 8 get no default here: the divider is worked out from the text columns, and the
    // template strip keeps its current state until a choice for it has been stored.
    for (int tag = 1; tag <= 6; ++tag) {
        const QString key =
            BaseDataDocument::userDefKeyForRepresenterWithName(identifier, kRepresenterNames[tag - 1]);
        if (!key.isEmpty()) table[key.toStdString()] = PropertyValue::Bool(true);
    }
}

} // namespace

// Class side.

void BaseDataDocument::initialize()
{
    static std::once_flag once;
    // Each constructor comes through here, but the forms and these defaults are registered once
    // per process, even when threads race.
    std::call_once(once, [] {
        RegisterBannerForms();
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
    // These statics are shared by all documents: the general defaults are registered on the first
    // call, the strip keys once for each layout identifier.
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
    // A second document with the identifier "BaseDataDocument" leaves here. An empty identifier
    // has no keys to register, and its strips are neither stored nor restored.
    if (layoutIdentifier.isEmpty() || identifiersMet.count(layoutIdentifier)) return;
    identifiersMet.insert(layoutIdentifier);
    PropertyValue::Dictionary keys;
    RegisterRepresenterKeys(keys, layoutIdentifier);
    Defaults().RegisterDefaults(keys);
}

QString BaseDataDocument::userDefKeyForRepresenterWithName(const QString& layoutIdentifier, const char* name)
{
    if (layoutIdentifier.isEmpty()) return {};
    // For the hex column of a default document this gives "RepresenterIsShown BaseDataDocument
    // hexRepresenter". Passing both arguments in one arg() call keeps a "%2" inside the identifier
    // from being replaced in turn.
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
    // The caller's error string is written only on failure, so after a success it still holds
    // whatever it held before.
    if (!bytes && error) *error = QString::fromStdString(reason);
    return bytes;
}

uint32_t BaseDataDocument::defaultStringEncoding()
{
    const PropertyValue value = Defaults().Object("DefaultStringEncoding");
    if (value.IsNumber()) {
        const auto encoding = static_cast<uint32_t>(Defaults().Integer("DefaultStringEncoding"));
        // A stored number counts only if it maps to an iconv name; a missing, non-numeric or
        // unknown encoding falls through to ASCII.
        if (TextEncodingIconvName(encoding)) return encoding;
    }
    return kTextEncodingASCII;
}

// Life of a document.

BaseDataDocument::BaseDataDocument(QString layoutIdentifier) : iLayoutIdentifier(std::move(layoutIdentifier))
{
    // Both registrations must come before the first read of the defaults below, which relies on
    // the values they supply.
    initialize();
    registerDefaultDefaults(iLayoutIdentifier);
    UserDefaults& defaults = Defaults();

    iLineCountingRepresenter = std::make_unique<NLineCountingRepresenter>();
    iHexRepresenter = std::make_unique<NHexTextRepresenter>();
    iAsciiRepresenter = std::make_unique<NStringEncodingTextRepresenter>();
    iScrollRepresenter = std::make_unique<NVerticalScrollerRepresenter>();
    iStatusBarRepresenter = std::make_unique<NStatusBarRepresenter>();
    iTextDividerRepresenter = std::make_unique<TextDividerRepresenter>();
    // Without a maker the pointer stays null, so code that walks representers() must expect null
    // at tags 5 and 8.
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
    // Any edit, undo or redo counts as a change.
    connect(&iUndo, &QUndoStack::indexChanged, this, [this] { updateChangeCount(); });
    // The title marks an edited document.
    connect(&iUndo, &QUndoStack::cleanChanged, this, [this] { updateDocumentWindowTitle(); });
    // A negative stored value is raised to 0 before the cast; otherwise -1 would become
    // 18446744073709551615 bytes per column.
    iController->setBytesPerColumn(uint64_t(std::max<int64_t>(0, defaults.Integer("BytesPerColumn", 4))));

    // The stored font when it exists here; else the controller's own fixed font.
    const QString family = QString::fromStdString(defaults.String("DefaultFontName"));
    // Qt silently substitutes another family for an unknown one, so the name is looked up before a
    // font is made from it.
    if (!family.isEmpty() && QFontDatabase::families().contains(family)) {
        QFont font(family);
        font.setPointSizeF(defaults.Real("DefaultFontSize", 10.0));
        iController->setFont(font);
    }
    iAsciiRepresenter->setEncoding(defaultStringEncoding());
}

// Members are destroyed in reverse order of declaration, which would end the status bar, inspector
// and template strips before the layout that may list them. The explicit reset puts the layout
// first.
BaseDataDocument::~BaseDataDocument()
{
    // The undo stack's own end tells of a change; nothing here hears it.
    iUndo.disconnect(this);
    DeleteOperationViews();
    // The representers' views go with them (their layout view first).
    iLayoutRepresenter.reset();
}

void BaseDataDocument::ConnectRepresenterNotices(NRepresenter* inspector)
{
    if (!inspector) return;
    // The inspector's notices, by name: its class lives with its own strip.
    const QMetaObject* meta = inspector->metaObject();
    // Connecting by name to a signal the class lacks would only fail with a run-time warning, so
    // each signal is looked up first. The signature text must match the declaration exactly,
    // parameter type included.
    if (meta->indexOfSignal("dataInspectorDidChangeRowCount(double)") >= 0)
        connect(inspector, SIGNAL(dataInspectorDidChangeRowCount(double)), this,
                SLOT(dataInspectorChangedRowCount(double)));
    if (meta->indexOfSignal("dataInspectorDidDeleteAllRows()") >= 0)
        connect(inspector, SIGNAL(dataInspectorDidDeleteAllRows()), this,
                SLOT(dataInspectorDeletedAllRows()));
}

// The bytes are loaded before anything is changed, so a failed read leaves the current bytes and
// path in place. The path is set before noteFileRead, which records the state of that file.
bool BaseDataDocument::readFromURL(const QString& path, QString* error)
{
    std::shared_ptr<CByteArray> bytes = byteArrayfromURL(path, error);
    if (!bytes) return false;
    iController->setByteArray(std::move(bytes));
    SetFilePath(path);
    noteFileRead();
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
    // The position is the contract: the strip with tag n is at index n - 1. The pointers are
    // borrowed and stay owned by the document.
    return {iLineCountingRepresenter.get(), iHexRepresenter.get(),           iAsciiRepresenter.get(),
            iScrollRepresenter.get(),       iDataInspectorRepresenter.get(), iStatusBarRepresenter.get(),
            iTextDividerRepresenter.get(),  iBinaryTemplateRepresenter.get()};
}

// Strips.

bool BaseDataDocument::representerIsShown(NRepresenter* representer) const
{
    Q_ASSERT(representer);
    if (!representer) qWarning("representerIsShown: no representer");
    // Until the layout representer exists, every strip counts as hidden.
    if (!representer || !iLayoutRepresenter) return false;
    const auto& shown = iLayoutRepresenter->representers();
    return std::find(shown.begin(), shown.end(), representer) != shown.end();
}

// Needs a layout and a strip that is not yet shown. A view that already has a parent is taken as
// shown and refused, so callers check representerIsShown first.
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
    // The window's bottom border makes room for the status bar; hideViewForRepresenter sets it
    // back to 0.
    if (representer == iStatusBarRepresenter.get() && iWindow)
        iWindow->setBottomContentBorderThickness(representer->preferredHeight());
    iController->addRepresenter(representer);
    iLayoutRepresenter->addRepresenter(representer);
    // All change bits are set because the strip may have missed any number of controller changes
    // while it was hidden.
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
    // The strip leaves both lists but is not destroyed, so it can be shown again later.
    iController->removeRepresenter(representer);
    iLayoutRepresenter->removeRepresenter(representer);
}

bool BaseDataDocument::dividerRepresenterShouldBeShown() const
{
    return representerIsShown(iHexRepresenter.get()) && representerIsShown(iAsciiRepresenter.get());
}

// Call this after any change to the hex or text column. It acts only when the wanted and actual
// states differ, since showing a shown strip or hiding a hidden one is refused.
void BaseDataDocument::showOrHideDividerRepresenter()
{
    const bool should = dividerRepresenterShouldBeShown();
    const bool shown = representerIsShown(iTextDividerRepresenter.get());
    if (should && !shown)
        showViewForRepresenter(iTextDividerRepresenter.get());
    else if (!should && shown)
        hideViewForRepresenter(iTextDividerRepresenter.get());
}

// One loop serves both directions, so saving and applying use the same tags and keys. The divider
// is skipped and, when applying, settled once the columns are in place.
void BaseDataDocument::saveOrApplyDefaultRepresentersToDisplay(bool apply)
{
    UserDefaults& defaults = Defaults();
    const std::vector<NRepresenter*> list = representers();
    for (int tag = 1; tag <= kRepresenterCount; ++tag) {
        if (tag == kDividerTag) continue;
        NRepresenter* representer = list[tag - 1];
        const QString key = userDefKeyForRepresenterWithName(iLayoutIdentifier, kRepresenterNames[tag - 1]);
        // A strip that was not built is passed over when saving too, so a choice stored for it
        // earlier survives.
        if (!representer || key.isEmpty()) continue;
        const std::string k = key.toStdString();
        if (apply) {
            const PropertyValue value = defaults.Object(k);
            // Null means there is neither a stored nor a registered value; the strip then stays as
            // it is instead of being read as false.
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

// Flips one strip, then corrects the divider, then fits the window, then stores the result; each
// step depends on the one before. Tag 7 has no lasting effect: with both columns shown, the
// divider is hidden here and shown again by showOrHideDividerRepresenter.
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
    // A view outside this window, such as that of a hidden strip, must not resize it.
    if (view->window() != iWindow) return;
    const double difference = lines->preferredWidth() - view->width();
    if (difference == 0) return;
    // Rounds away from zero so that a fraction still moves the window by a whole pixel: 10.5
    // becomes 11 and -10.5 becomes -11.
    const int change = difference < 0 ? int(std::floor(difference)) : int(std::ceil(difference));
    QRect frame = iWindow->geometry();
    // With left 100, width 800 and a change of 11, the width becomes 811 and the left edge 89, so
    // the right edge stays put. During a font change the left edge stays at 100 instead.
    frame.setWidth(frame.width() + change);
    // The byte columns stay where they are: the window grows to the left,
    // except during a font change.
    if (!iCurrentlySettingFont) frame.moveLeft(frame.left() - change);
    iWindow->setGeometry(frame);
    if (iLayoutRepresenter) iLayoutRepresenter->performLayout();
}

void BaseDataDocument::lineCountingRepCycledLineNumberFormat()
{
    // The constructor reads this key, so documents opened later start with the format chosen here.
    Defaults().SetInteger("LineNumberFormat", iLineCountingRepresenter->lineNumberFormat());
}

void BaseDataDocument::dataInspectorChangedRowCount(double height)
{
    if (!iDataInspectorRepresenter || !iDataInspectorRepresenter->hasView()) return;
    QWidget* view = iDataInspectorRepresenter->view();
    // The height is rounded to the nearest pixel, 23.5 to 24, and the layout must then run again
    // to place the other strips around it.
    view->resize(view->width(), int(std::lround(height)));
    if (iLayoutRepresenter) iLayoutRepresenter->performLayout();
}

void BaseDataDocument::dataInspectorDeletedAllRows()
{
    if (!iDataInspectorRepresenter || !representerIsShown(iDataInspectorRepresenter.get())) return;
    hideViewForRepresenter(iDataInspectorRepresenter.get());
    // Storing the hidden state keeps the emptied inspector from coming back when the stored
    // choices are next applied. The window's frame is left alone, unlike in
    // toggleVisibleControllerView.
    saveDefaultRepresentersToDisplay();
}
