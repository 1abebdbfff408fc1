// The hex window's View and Bookmarks menus: font, text encoding, edit mode,
// byte grouping, line numbers, display switches and bookmarks.
#include "MyDocumentWindowController.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "BaseDataDocument.h"
#include "TextEncoding.h"
#include "UserDefaults.h"
#include "hexview/NHexController.h"
#include "hexview/NLineCountingRepresenter.h"

namespace {

// The object name gives code a way to find the action that does not depend on its translated
// title. An empty shortcut leaves the action without a key.
QAction* AddItem(QMenu* menu, const char* name, const QString& title, const QKeySequence& shortcut = {})
{
    QAction* action = menu->addAction(title);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    return action;
}

} // namespace

// Builds both menus once per window. Commands go to the document current at the time of the click,
// and the check marks are read back from it when the View menu opens, so the menus hold no state
// of their own that has to be kept in step.
void MyDocumentWindowController::SetUpViewMenus()
{
    // Connects an action to a command that takes the document. The document is looked up at each
    // trigger, not captured, so the action follows setDocument and does nothing when there is no
    // document.
    auto run = [this](QAction* action, auto command) {
        connect(action, &QAction::triggered, this, [this, command] {
            if (BaseDataDocument* doc = document()) command(doc);
        });
    };
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("HexViewMenu"));
    run(AddItem(view, "HexFontAction", tr("&Font…"), QKeySequence(Qt::CTRL | Qt::Key_T)),
        [](BaseDataDocument* d) { d->showFontPanel(); });
    run(AddItem(view, "HexBiggerAction", tr("&Bigger"), QKeySequence(Qt::CTRL | Qt::Key_Plus)),
        [](BaseDataDocument* d) { d->increaseFontSize(); });
    run(AddItem(view, "HexSmallerAction", tr("&Smaller"), QKeySequence(Qt::CTRL | Qt::Key_Minus)),
        [](BaseDataDocument* d) { d->decreaseFontSize(); });
    QMenu* sizes = view->addMenu(tr("Font Si&ze"));
    for (int size : {9, 10, 11, 12, 13, 14, 18, 24, 36, 48, 64}) {
        QAction* action = sizes->addAction(QString::number(size));
        // Size 12 gives the name "HexFontSize12".
        action->setObjectName(QStringLiteral("HexFontSize%1").arg(size));
        run(action, [size](BaseDataDocument* d) { d->setFontSizeFromMenuItem(size); });
    }

    QMenu* encodings = view->addMenu(tr("Text &Encoding"));
    const std::pair<uint32_t, const char*> table[] = {
        {kTextEncodingASCII, "ASCII"},
        {kTextEncodingISOLatin1, "Western (ISO Latin 1)"},
        {kTextEncodingMacRoman, "Western (Mac OS Roman)"},
        {kTextEncodingWindowsLatin1, "Western (Windows Latin 1)"},
        {kTextEncodingISOLatin2, "Central European (ISO Latin 2)"},
        {kTextEncodingWindowsCyrillic, "Cyrillic (Windows)"},
        {kTextEncodingKOI8R, "Cyrillic (KOI8-R)"},
        {kTextEncodingShiftJIS, "Japanese (Shift JIS)"},
        {kTextEncodingEUCJP, "Japanese (EUC)"},
        {kTextEncodingUTF8, "Unicode (UTF-8)"},
    };
    // An action group is exclusive by default, so choosing one encoding unchecks the last one.
    auto* encodingGroup = new QActionGroup(this);
    for (const auto& [encoding, title] : table) {
        QAction* action = encodings->addAction(tr(title));
        action->setCheckable(true);
        // The data is what the check marks are compared with when the View menu opens, so it has
        // to equal the value that the command sends.
        action->setData(encoding);
        // The number is written in base 16 without padding: an encoding of 256 would give
        // "HexEncoding100".
        action->setObjectName(QStringLiteral("HexEncoding%1").arg(encoding, 0, 16));
        encodingGroup->addAction(action);
        run(action,
            [encoding = encoding](BaseDataDocument* d) { d->setStringEncodingFromMenuItem(encoding); });
    }

    view->addSeparator();
    auto* modeGroup = new QActionGroup(this);
    const std::tuple<const char*, QString, int> modes[] = {
        {"HexInsertModeAction", tr("&Insert Mode"), kHexInsertMode},
        {"HexOverwriteModeAction", tr("&Overwrite Mode"), kHexOverwriteMode},
        {"HexReadOnlyModeAction", tr("&Read-Only Mode"), kHexReadOnlyMode},
    };
    for (const auto& [name, title, mode] : modes) {
        QAction* action = AddItem(view, name, title);
        action->setCheckable(true);
        action->setData(mode);
        modeGroup->addAction(action);
        // The init capture makes a plain copy of the structured binding, which refers to an array
        // that is gone when the action runs.
        run(action, [mode = mode](BaseDataDocument* d) { d->toggleOverwriteMode(mode); });
    }

    QMenu* grouping = view->addMenu(tr("Byte &Grouping"));
    auto* groupingGroup = new QActionGroup(this);
    for (int b : {0, 1, 2, 4, 8, 16}) {
        // Zero stands for no grouping and gets its own word. For the others tr puts the number in
        // place of %n and lets the translation choose the plural form.
        QAction* action = grouping->addAction(b == 0 ? tr("None") : tr("%n Byte(s)", nullptr, b));
        action->setObjectName(QStringLiteral("HexByteGrouping%1").arg(b));
        action->setCheckable(true);
        action->setData(b);
        groupingGroup->addAction(action);
        run(action, [b](BaseDataDocument* d) { d->modifyByteGrouping(b); });
    }
    QMenu* lineNumbers = view->addMenu(tr("&Line Numbers"));
    auto* formatGroup = new QActionGroup(this);
    // These numbers go to setLineNumberFormat and are compared with lineNumberFormat() later: 0 is
    // decimal, 1 hexadecimal.
    for (int format : {0, 1}) {
        QAction* action = lineNumbers->addAction(format == 0 ? tr("Decimal") : tr("Hexadecimal"));
        action->setObjectName(format == 0 ? QStringLiteral("HexLineNumbersDecimal")
                                          : QStringLiteral("HexLineNumbersHexadecimal"));
        action->setCheckable(true);
        action->setData(format);
        formatGroup->addAction(action);
        run(action, [format](BaseDataDocument* d) { d->setLineNumberFormat(format); });
    }

    view->addSeparator();
    // A switch pairs the document's command, which takes no argument, with the controller's getter
    // for the same setting. The new check state is not passed on; the getter supplies the true one
    // when the menu next opens.
    struct Switch {
        const char* name;
        QString title;
        void (BaseDataDocument::*command)();
        bool (NHexController::*state)() const;
    };
    // Each getter has to be true when the title's statement holds. The null byte row is the one to
    // watch: its command speaks of showing, while its title and getter speak of hiding.
    const Switch switches[] = {
        {"HexAntialiasAction", tr("&Antialias Text"), &BaseDataDocument::setAntialiasFromMenuItem,
         &NHexController::shouldAntialias},
        {"HexCalloutsAction", tr("Show &Callouts"), &BaseDataDocument::setShowCalloutsFromMenuItem,
         &NHexController::shouldShowCallouts},
        {"HexHideNullBytesAction", tr("&Hide Null Bytes"), &BaseDataDocument::setShowNullBytesFromMenuItem,
         &NHexController::shouldHideNullBytes},
        {"HexColorBytesAction", tr("C&olor Bytes"), &BaseDataDocument::setColorBytesFromMenuItem,
         &NHexController::shouldColorBytes},
        {"HexLiveReloadAction", tr("Live &Reload"), &BaseDataDocument::setLiveReloadFromMenuItem,
         &NHexController::shouldLiveReload},
    };
    // Keeps the actions with their getters beyond this method; the handler below captures a copy,
    // as the table of switches is local.
    std::vector<std::pair<QAction*, bool (NHexController::*)() const>> checks;
    for (const Switch& s : switches) {
        QAction* action = AddItem(view, s.name, s.title);
        action->setCheckable(true);
        run(action, [command = s.command](BaseDataDocument* d) { (d->*command)(); });
        checks.emplace_back(action, s.state);
    }
    // The strips, by their tags; the divider comes and goes with the columns.
    view->addSeparator();
    // A tag is both the argument of toggleVisibleControllerView and, less one, the index into
    // representers(). Tag 7 has no item here.
    const std::tuple<const char*, QString, int> strips[] = {
        {"HexLineNumbersStripAction", tr("Line &Number Column"), 1},
        {"HexBytesStripAction", tr("He&x Column"), 2},
        {"HexTextStripAction", tr("&Text Column"), 3},
        {"HexScrollerStripAction", tr("Scro&ll Bar"), 4},
        {"HexInspectorStripAction", tr("&Data Inspector"), 5},
        {"HexStatusStripAction", tr("Stat&us Bar"), 6},
        {"HexTemplateStripAction", tr("Binary Tem&plate"), 8},
    };
    std::vector<QAction*> stripItems;
    for (const auto& [name, title, tag] : strips) {
        QAction* action = AddItem(view, name, title);
        action->setCheckable(true);
        action->setData(tag);
        run(action, [tag = tag](BaseDataDocument* d) { d->toggleVisibleControllerView(tag); });
        stripItems.push_back(action);
    }
    // The check marks follow the document when the menu opens.
    connect(view, &QMenu::aboutToShow, this,
            [this, checks, stripItems, encodings, modeGroup, groupingGroup, formatGroup] {
                // One handler on the View menu also serves its submenus, as they are opened from
                // it. Without a document the marks stay as they were.
                BaseDataDocument* d = document();
                if (!d) return;
                for (const auto& [action, state] : checks)
                    action->setChecked((d->controller()->*state)());
                const std::vector<NRepresenter*> list = d->representers();
                for (QAction* action : stripItems) {
                    // Tag 1 reads entry 0 and tag 8 reads entry 7, so the list needs at least
                    // eight entries, with null for a strip that does not exist. A null entry
                    // leaves its item disabled and unchecked.
                    NRepresenter* representer = list[size_t(action->data().toInt() - 1)];
                    action->setEnabled(representer != nullptr);
                    action->setChecked(representer && d->representerIsShown(representer));
                }
                // If the document uses an encoding that is not in the table, no item is checked.
                for (QAction* action : encodings->actions())
                    action->setChecked(action->data().toUInt() == d->stringEncoding());
                for (QAction* action : modeGroup->actions())
                    action->setChecked(action->data().toInt() == d->controller()->editMode());
                // A value of 0 bytes per column checks "None"; a value outside the list checks
                // nothing.
                for (QAction* action : groupingGroup->actions())
                    action->setChecked(action->data().toULongLong() == d->controller()->bytesPerColumn());
                for (QAction* action : formatGroup->actions())
                    action->setChecked(action->data().toInt() ==
                                       d->lineCountingRepresenter()->lineNumberFormat());
            });

    QMenu* bookmarks = menuBar()->addMenu(tr("&Bookmarks"));
    bookmarks->setObjectName(QStringLiteral("HexBookmarksMenu"));
    QAction* set =
        AddItem(bookmarks, "HexSetBookmarkAction", tr("&Set Bookmark"), QKeySequence(Qt::CTRL | Qt::Key_D));
    // Calls the rebuild through the member because the lambda is made further down and itself
    // needs this action. The member is set before this method returns, so before the user can
    // trigger anything.
    run(set, [this](BaseDataDocument* d) {
        d->setBookmark();
        iRebuildBookmarks();
    });
    QAction* remove = AddItem(bookmarks, "HexDeleteBookmarkAction", tr("&Remove Bookmark"),
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    run(remove, [this](BaseDataDocument* d) {
        d->deleteBookmark();
        iRebuildBookmarks();
    });
    bookmarks->addSeparator();
    // The bookmark items are made anew when the menu opens and after each
    // change, so that their keys work with the menu closed.
    auto rebuild = [this, bookmarks, set, remove] {
        // Valid data marks a bookmark item; the two fixed items and the separator have none and
        // stay. New items therefore have to be direct children of this menu and carry data,
        // including the alternates added to the window, or old ones would pile up.
        for (QAction* action : bookmarks->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
            if (action->data().isValid()) delete action;
        BaseDataDocument* d = document();
        set->setEnabled(d && d->canSetBookmark());
        remove->setEnabled(d && d->selectedBookmark() != BaseDataDocument::kNoBookmark);
        // Returns only after the old items are removed and both commands disabled, so a window
        // without a document shows no stale bookmarks.
        if (!d) return;
        for (QAction* action : d->copyBookmarksMenuItems(bookmarks))
            // Alternates (Alt held) have no menu entry here; their keys still work.
            if (action->property("alternate").toBool())
                addAction(action);
            else
                bookmarks->addAction(action);
    };
    connect(bookmarks, &QMenu::aboutToShow, this, rebuild);
    // Kept as a member for the set and remove commands, which change the bookmarks without the
    // menu being opened again.
    iRebuildBookmarks = rebuild;

    // Read once while the window is built, so a change of this default affects windows made later.
    if (tarvo::foundation::UserDefaults::Standard().Bool("HFDebugMenu")) {
        QMenu* debug = menuBar()->addMenu(tr("Debug"));
        debug->setObjectName(QStringLiteral("HexDebugMenu"));
        // Passes a function instead of the document, so the debug items also follow a change of
        // document.
        BaseDataDocument::installDebuggingMenuItems(debug, [this] { return document(); });
    }
}
