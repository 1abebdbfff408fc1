/*
 * Forwards what the user does with a hex window to the document it shows. The constructor loads
 * the form, then connects the controls and menus once; their handlers read iDocument when they
 * run, so another document can be put in without reconnecting, and commands for a document are
 * skipped when there is none. Container resizes pass through the event filter to the layout view
 * and then to the document, while resizes of the window itself also queue one width snap for the
 * next turn of the event loop. Closing asks the document first and can be refused.
 */
#include "MyDocumentWindowController.h"

#include <functional>
#include <string_view>

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QToolBar>

#include "BaseDataDocument.h"
#include "MyDocumentController.h"
#include "TextEncoding.h"
#include "ui_MyDocument.h"

namespace {

// Pairs the combo's items with the tags in order. The count check drops tags beyond the form's
// items, and an item left without a tag would read as 0. The handlers send the tag and not the
// index, so the order of the tags has to match the order of the items in the form.
void SetItemTags(QComboBox* combo, std::initializer_list<int> tags)
{
    int index = 0;
    for (int tag : tags)
        if (index < combo->count()) combo->setItemData(index++, tag);
}

// "%@" takes the name; "%%" is one percent sign.
QString FormatTitle(const QString& format, const QString& name)
{
    // One pass over the format, so a "%@" inside the name itself is not replaced again. For the
    // name "a.bin", "%@ 100%%" gives "a.bin 100%". A "%" at the end or before another character is
    // copied as it stands.
    QString title;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size()) {
            if (format[i + 1] == QLatin1Char('@')) {
                title += name;
                ++i;
                continue;
            }
            if (format[i + 1] == QLatin1Char('%')) {
                title += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        title += format[i];
    }
    return title;
}

} // namespace

MyDocumentWindowController::MyDocumentWindowController(BaseDataDocument* document)
    : iUi(std::make_unique<Ui::MyDocument>()), iDocument(document)
{
    // setupUi has to come first: it creates the container and the controls that the lines below
    // use.
    iUi->setupUi(this);
    setAcceptDrops(true);
    iUi->containerView->installEventFilter(this);
    SetUpControls();
    SetUpMenus();
}

// Defined here because the unique_ptr needs the complete Ui::MyDocument to delete it, and the
// header only declares that class.
MyDocumentWindowController::~MyDocumentWindowController() = default;

BaseDataDocument* MyDocumentWindowController::document() const
{
    // The cast down holds because the constructor and setDocument accept nothing but a
    // BaseDataDocument. It gives null once the document is deleted, as iDocument is a QPointer.
    return static_cast<BaseDataDocument*>(iDocument.data());
}

void MyDocumentWindowController::setDocument(BaseDataDocument* document)
{
    // Neither the title nor the controls are refreshed here; the caller has to do that, for the
    // title with synchronizeWindowTitleWithDocumentName.
    iDocument = document;
}

QWidget* MyDocumentWindowController::containerView() const
{
    return iUi->containerView;
}

QWidget* MyDocumentWindowController::toolbarView() const
{
    return iUi->iToolbarView;
}

void MyDocumentWindowController::setToolbar(QToolBar* toolbar)
{
    iToolbar = toolbar;
    addToolBar(Qt::TopToolBarArea, toolbar);
}

void MyDocumentWindowController::setLayoutView(QWidget* view)
{
    iLayoutView = view;
    // Sized at once, since the event filter acts only on the container's later resizes.
    if (view) view->setGeometry(iUi->containerView->rect());
}

void MyDocumentWindowController::SetUpControls()
{
    SetItemTags(iUi->iModeControl, {0, 1, 2});
    SetItemTags(iUi->iEncodingControl,
                {int(kTextEncodingASCII), int(kTextEncodingISOLatin1), int(kTextEncodingMacRoman),
                 int(kTextEncodingWindowsLatin1), int(kTextEncodingUTF8)});
    SetItemTags(iUi->iByteGroupControl, {0, 1, 2, 4, 8, 16});
    const std::pair<QAbstractButton*, void (BaseDataDocument::*)()> buttons[] = {
        {iUi->iSaveButton, &BaseDataDocument::saveDocument},
        {iUi->iSaveAsButton, &BaseDataDocument::saveDocumentAs},
        {iUi->iSearchButton, &BaseDataDocument::performHFFindPanelAction},
        {iUi->iGotoButton, &BaseDataDocument::jumpToOffset},
    };
    for (const auto& [button, command] : buttons)
        connect(button, &QAbstractButton::clicked, this, [this, command = command] {
            if (iDocument) (document()->*command)();
        });
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so setting
    // the combo from code does not send a command back to the document.
    connect(iUi->iModeControl, &QComboBox::activated, this, [this](int index) {
        if (iDocument) document()->toggleOverwriteMode(iUi->iModeControl->itemData(index).toInt());
    });
    connect(iUi->iEncodingControl, &QComboBox::activated, this, [this](int index) {
        if (iDocument)
            document()->setStringEncodingFromMenuItem(iUi->iEncodingControl->itemData(index).toUInt());
    });
    connect(iUi->iByteGroupControl, &QComboBox::activated, this, [this](int index) {
        if (iDocument) document()->modifyByteGrouping(iUi->iByteGroupControl->itemData(index).toInt());
    });
}

void MyDocumentWindowController::SetUpMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* open = file->addAction(tr("&Open…"));
    open->setObjectName(QStringLiteral("HexOpenAction"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] {
        auto* panel = new QFileDialog(this, tr("Open"));
        // The panel is made on the heap and deletes itself when closed, so the handler need not
        // keep it.
        panel->setAttribute(Qt::WA_DeleteOnClose);
        MyDocumentController::Shared().beginOpenPanel(*panel, [](const QStringList& paths) {
            for (const QString& path : paths)
                MyDocumentController::Shared().openDocumentWithContentsOfURL(path, true, {});
        });
    });
    struct Item {
        QMenu* menu;
        const char* name;
        QString title;
        QKeySequence shortcut;
        // std::function calls a member pointer on the reference it is given, so the table below
        // can name the document's methods directly.
        std::function<void(BaseDataDocument&)> command;
    };
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    // Items appear in the order of this table within their own menu; the rows for File and Edit
    // may be mixed.
    const Item items[] = {
        {edit, "HexUndoAction", tr("&Undo"), QKeySequence::Undo, &BaseDataDocument::undo},
        {edit, "HexRedoAction", tr("&Redo"), QKeySequence::Redo, &BaseDataDocument::redo},
        {edit, "HexCutAction", tr("Cu&t"), QKeySequence::Cut, &BaseDataDocument::cut},
        {edit, "HexCopyAction", tr("&Copy"), QKeySequence::Copy, &BaseDataDocument::copy},
        {edit, "HexPasteAction", tr("&Paste"), QKeySequence::Paste, &BaseDataDocument::paste},
        {edit, "HexSelectAllAction", tr("Select &All"), QKeySequence::SelectAll,
         &BaseDataDocument::selectAll},
        {file, "HexSaveAction", tr("&Save"), QKeySequence::Save, &BaseDataDocument::saveDocument},
        {file, "HexSaveAsAction", tr("Save &As…"), QKeySequence::SaveAs, &BaseDataDocument::saveDocumentAs},
        {file, "HexSaveToAction", tr("Save a &Copy…"), QKeySequence(), &BaseDataDocument::saveDocumentTo},
        {edit, "HexFindAction", tr("&Find…"), QKeySequence::Find,
         &BaseDataDocument::performHFFindPanelAction},
        {edit, "HexFindNextAction", tr("Find &Next"), QKeySequence::FindNext, &BaseDataDocument::findNext},
        {edit, "HexFindPreviousAction", tr("Find &Previous"), QKeySequence::FindPrevious,
         &BaseDataDocument::findPrevious},
        {edit, "HexJumpAction", tr("&Jump to Offset…"), QKeySequence(Qt::CTRL | Qt::Key_L),
         &BaseDataDocument::jumpToOffset},
        {edit, "HexMoveSelectionAction", tr("&Move Selection By…"), QKeySequence(),
         &BaseDataDocument::moveSelectionForwards},
        {edit, "HexExtendSelectionAction", tr("&Extend Selection By…"), QKeySequence(),
         &BaseDataDocument::extendSelectionForwards},
    };
    for (const Item& item : items) {
        // The clipboard's and the find's groups, each after a line.
        if (item.name == std::string_view("HexCutAction") || item.name == std::string_view("HexFindAction"))
            item.menu->addSeparator();
        QAction* action = item.menu->addAction(item.title);
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(item.shortcut);
        connect(action, &QAction::triggered, this, [this, command = item.command] {
            if (iDocument) command(*document());
        });
    }
    auto* escape = new QAction(this);
    escape->setObjectName(QStringLiteral("HexCancelAction"));
    escape->setShortcut(Qt::Key_Escape);
    // Escape has no menu entry, so the action is added to the window itself; without that its
    // shortcut would not work.
    addAction(escape);
    connect(escape, &QAction::triggered, this, [this] {
        if (iDocument) document()->cancelOperation();
    });
    // Added after the loop so that Close ends the File menu.
    QAction* close = file->addAction(tr("&Close"));
    close->setObjectName(QStringLiteral("HexCloseAction"));
    // Ctrl+W on every platform theme, with the theme's own keys for Close.
    QList<QKeySequence> closeKeys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    // The theme's keys may already hold Ctrl+W, so duplicates are left out. Ctrl+W stays first,
    // which makes it the key shown in the menu.
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close))
        if (!closeKeys.contains(key)) closeKeys.append(key);
    close->setShortcuts(closeKeys);
    connect(close, &QAction::triggered, this, &QWidget::close);
    SetUpViewMenus();
}

QString MyDocumentWindowController::windowTitleForDocumentDisplayName(const QString& displayName) const
{
    if (!iDocument) return displayName;
    return FormatTitle(document()->documentWindowTitleFormatString(), displayName);
}

void MyDocumentWindowController::synchronizeWindowTitleWithDocumentName()
{
    if (!iDocument) return;
    // An edited document's title starts with "*", as desktop editors mark it.
    const QString title = windowTitleForDocumentDisplayName(document()->displayName());
    // Computed from the document's state at this moment, so it has to be called again after the
    // name or the edited state changes.
    setWindowTitle(document()->isDocumentEdited() ? QLatin1Char('*') + title : title);
}

bool MyDocumentWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == iUi->containerView && event->type() == QEvent::Resize && iLayoutView) {
        iLayoutView->setGeometry(iUi->containerView->rect());
        // Comes after setGeometry, so that the document can correct the full-size geometry just
        // set.
        if (iDocument) document()->layoutContainer(); // below a banner
    }
    return QMainWindow::eventFilter(watched, event);
}

void MyDocumentWindowController::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!iDocument || document()->loadingWindow()) return;
    // The width always snaps to what the columns fill.
    if (!iSnapPending) {
        // A drag sends many resize events; the flag lets them share one pending snap. The zero
        // timer puts it after this handler, so the window is not resized from inside its own
        // resize event, and it is dropped if the window is destroyed first.
        iSnapPending = true;
        QTimer::singleShot(0, this, &MyDocumentWindowController::SnapWidth);
    }
    document()->windowDidResize();
}

void MyDocumentWindowController::SnapWidth()
{
    // Cleared before resize(), whose own resize event may queue another snap. If 803 becomes 790,
    // the second snap asks about 790 and stops when the answer is 790 again. windowWillResize
    // therefore has to return a width it chose unchanged, or the snaps would go on.
    iSnapPending = false;
    if (!iDocument) return;
    const QSize snapped = document()->windowWillResize(size());
    // Only a different width leads to a resize; a changed height alone is ignored.
    if (snapped.width() != width()) resize(snapped);
}

void MyDocumentWindowController::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (iDocument) document()->windowDidMove();
}

void MyDocumentWindowController::closeEvent(QCloseEvent* event)
{
    // The close button, Close and Ctrl+W: an edited document asks first.
    if (iDocument && !document()->WindowShouldClose(false)) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    // The pointer is tested again because the document may have been deleted since the question
    // above.
    if (iDocument) document()->close();
}

void MyDocumentWindowController::dragEnterEvent(QDragEnterEvent* event)
{
    // Without accepting here Qt would send no drop event. What the URLs point to is left for the
    // document to judge at the drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MyDocumentWindowController::dropEvent(QDropEvent* event)
{
    // Accepted only if the document took the data, so the drag's source learns of a refusal.
    if (iDocument && document()->performDragOperation(event->mimeData())) event->acceptProposedAction();
}
