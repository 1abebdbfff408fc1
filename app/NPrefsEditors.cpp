/*
 * Lets the user pair file extensions with applications in a table and pick one default editor in a
 * pop-up. Fill loads both from the store and the user defaults. The table goes back through
 * StoreTable, while the default editor is only kept in iLastUserEditor for the owner to read and
 * store. Every choice of an application passes through OpenChooser, whose answer arrives later in
 * a callback, so rows and widgets are looked up again then instead of being remembered by number.
 * Much of the follow-up work is put off to the next turn of the event loop, when the table has
 * settled.
 */
#include "NPrefsEditors.h"

#include <unistd.h>

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "DesktopApps.h"
#include "NFormat.h"
#include "NPrefs.h"
#include "UserDefaults.h"
#include "platform/ui/PSheet.h"

using tarvo::foundation::DesktopApps;
using tarvo::foundation::PropertyValue;

namespace {

// The pop-up's items carry a tag that says what they do and, where they name an application, its
// path. The table uses only the path role, on the item of the application column.
constexpr int kTagRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;

bool IsDesktopEntry(const std::string& path)
{
    return QString::fromStdString(path).endsWith(QLatin1String(".desktop"));
}

// Gives -1 for an item without a tag, such as the separator, and for an index that has no item.
int TagAt(const QComboBox* popup, int index)
{
    const QVariant tag = popup->itemData(index, kTagRole);
    return tag.isValid() ? tag.toInt() : -1;
}

} // namespace

NPrefsEditors::NPrefsEditors(NPrefs& prefs, tarvo::foundation::UserDefaults& defaults, QWidget* window,
                             QWidget* parent)
    : QWidget(parent), iPrefs(prefs), iDefaults(defaults), iWindow(window)
{
    iTableView = new QTableWidget(0, 2, this);
    iTableView->setObjectName("iTableView");
    iTableView->setHorizontalHeaderLabels({L("EdExtensions"), L("EdApplication")});
    iTableView->horizontalHeader()->setStretchLastSection(true);
    iTableView->verticalHeader()->hide();
    iTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Editing starts by double click or the edit key; a plain click only selects.
    iTableView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The refresh waits for the next turn of the event loop, as it walks all rows and should see
    // the table after the change, not in the middle of it. The timer is bound to this object and
    // dies with it.
    connect(iTableView, &QTableWidget::itemChanged, this,
            [this] { QTimer::singleShot(0, this, [this] { RefreshButtons(); }); });
    connect(iTableView, &QTableWidget::itemSelectionChanged, this,
            [this] { QTimer::singleShot(0, this, [this] { RefreshButtons(); }); });

    iAddExtBtn = new QPushButton(QStringLiteral("+"), this);
    iAddExtBtn->setObjectName("iAddExtBtn");
    connect(iAddExtBtn, &QPushButton::clicked, this, [this] { AddExtension(); });
    iRemoveExtBtn = new QPushButton(QStringLiteral("\u2212"), this);
    iRemoveExtBtn->setObjectName("iRemoveExtBtn");
    connect(iRemoveExtBtn, &QPushButton::clicked, this, [this] { RemoveFE(); });

    iEditorCombo = new QComboBox(this);
    iEditorCombo->setObjectName("iEditorCombo");
    iEditorCombo->setIconSize(QSize(16, 16));
    // Fills the pop-up before the signal is connected. As activated fires only on the user's
    // choice, later changes of the index by SelectEditor do not call GetEditor either.
    FillPopup();
    connect(iEditorCombo, &QComboBox::activated, this, [this] { GetEditor(iEditorCombo); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(iAddExtBtn);
    buttons->addWidget(iRemoveExtBtn);
    buttons->addStretch();
    auto* editor = new QHBoxLayout;
    editor->addWidget(new QLabel(L("EdDefault"), this));
    editor->addWidget(iEditorCombo, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(iTableView, 1);
    layout->addLayout(buttons);
    layout->addLayout(editor);
    RefreshButtons();
}

void NPrefsEditors::FillPopup()
{
    // The fixed indexes 0 and 1 hold only here, while the pop-up is still empty. Once SelectEditor
    // inserts an item at the top they shift, which is why the other methods go by tag.
    iEditorCombo->addItem(L("EdNone"));
    iEditorCombo->setItemData(0, kTagNone, kTagRole);
    if (auto text = DesktopApps::DefaultForContentType("text/plain"); text && !text->file.empty()) {
        iEditorCombo->addItem(IconOf(text->file), QString::fromStdString(text->name));
        iEditorCombo->setItemData(1, kTagTextEditor, kTagRole);
        iEditorCombo->setItemData(1, QString::fromStdString(text->file), kPathRole);
    }
    // The text editor's item may be missing, so from here on the last index is taken from the
    // count.
    iEditorCombo->insertSeparator(iEditorCombo->count());
    iEditorCombo->addItem(L("EdChooseApp"));
    iEditorCombo->setItemData(iEditorCombo->count() - 1, kTagChooseApp, kTagRole);
    iEditorCombo->addItem(L("EdChooseAny"));
    iEditorCombo->setItemData(iEditorCombo->count() - 1, kTagChooseAny, kTagRole);
}

void NPrefsEditors::Fill()
{
    // The stored editor is passed with add set, so it gets an item of its own at the top even when
    // it is not the system's text editor.
    iLastUserEditor = iPrefs.Editor();
    SelectEditor(iEditorCombo, iLastUserEditor, true);
    InitExtEditors();
}

// ---------------------------------------------------------------- the table

void NPrefsEditors::InitExtEditors()
{
    // A table that already has rows is left alone, so a second Fill neither doubles the rows nor
    // overwrites what was typed.
    const PropertyValue::Array rows = iDefaults.Array("editorExtensions");
    if (!rows.empty() && iTableView->rowCount() > 0) return;
    for (const PropertyValue& row : rows) {
        const PropertyValue* path = row.Find("appPath");
        const PropertyValue* extensions = row.Find("extensions");
        // Rows without a path or without extensions are not shown. As StoreTable writes only what
        // the table holds, they are gone from the defaults after the next store.
        if (!path || !extensions || path->AsString().empty() || extensions->AsString().empty()) continue;
        const PropertyValue* name = row.Find("appName");
        AddRow(path->AsString(), name ? name->AsString() : std::string(), extensions->AsString());
    }
    RefreshButtons();
}

void NPrefsEditors::StoreTable()
{
    PropertyValue::Array rows;
    // Each row comes from AddRow, which sets both items, so they are used unchecked. A row without
    // an application yet gives an empty path, and InitExtEditors passes over such an entry when it
    // loads the list.
    for (int row = 0; row < iTableView->rowCount(); ++row) {
        const QTableWidgetItem* extensions = iTableView->item(row, kColExtensions);
        const QTableWidgetItem* application = iTableView->item(row, kColApplication);
        PropertyValue::Dictionary entry;
        entry["appPath"] = PropertyValue::String(application->data(kPathRole).toString().toStdString());
        entry["appName"] = PropertyValue::String(application->text().toStdString());
        entry["extensions"] = PropertyValue::String(extensions->text().toStdString());
        rows.push_back(PropertyValue::MakeDictionary(std::move(entry)));
    }
    iDefaults.Set("editorExtensions", PropertyValue::MakeArray(std::move(rows)));
}

// The item of the application column holds the data, name and path, and the cell widget laid over
// it shows them; whoever changes one must change the other, as SetRowApplication does. An empty
// path leaves icon and label blank.
void NPrefsEditors::AddRow(const std::string& path, const std::string& name, const std::string& extensions)
{
    // Keeps itemChanged from firing for a row that is half built. The callers see to the buttons
    // themselves.
    const QSignalBlocker quiet(iTableView);
    const int row = iTableView->rowCount();
    iTableView->insertRow(row);
    iTableView->setItem(row, kColExtensions, new QTableWidgetItem(QString::fromStdString(extensions)));
    auto* application = new QTableWidgetItem(QString::fromStdString(name));
    // The application is set through the chooser button only, never by typing.
    application->setFlags(application->flags() & ~Qt::ItemIsEditable);
    iTableView->setItem(row, kColApplication, application);

    auto* cell = new QWidget;
    auto* icon = new QLabel(cell);
    icon->setObjectName("iAppIcon");
    auto* label = new QLabel(cell);
    label->setObjectName("iAppName");
    auto* choose = new QToolButton(cell);
    choose->setObjectName("iChooseEditorBtn");
    choose->setText(QStringLiteral("\u2026"));
    // The lambda keeps the button and not the row number, which would go stale once a row above is
    // removed.
    connect(choose, &QToolButton::clicked, this, [this, choose] { GetTableEditor(choose); });
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(icon);
    layout->addWidget(label, 1);
    layout->addWidget(choose);
    iTableView->setCellWidget(row, kColApplication, cell);
    if (!path.empty()) {
        application->setData(kPathRole, QString::fromStdString(path));
        icon->setPixmap(IconOf(path).pixmap(16, 16));
        label->setText(application->text());
    }
}

// The row must exist. Signals are blocked as in AddRow, so the caller refreshes the buttons.
void NPrefsEditors::SetRowApplication(int row, const std::string& path)
{
    QTableWidgetItem* application = iTableView->item(row, kColApplication);
    const QSignalBlocker quiet(iTableView);
    application->setData(kPathRole, QString::fromStdString(path));
    application->setText(DisplayName(path));
    if (QWidget* cell = iTableView->cellWidget(row, kColApplication)) {
        cell->findChild<QLabel*>("iAppIcon")->setPixmap(IconOf(path).pixmap(16, 16));
        cell->findChild<QLabel*>("iAppName")->setText(application->text());
    }
}

// Finds the row whose cell widget contains the button; -1 when that row is gone.
int NPrefsEditors::RowOfButton(QWidget* button) const
{
    for (int row = 0; row < iTableView->rowCount(); ++row)
        if (QWidget* cell = iTableView->cellWidget(row, kColApplication); cell && cell->isAncestorOf(button))
            return row;
    return -1;
}

void NPrefsEditors::AddExtension()
{
    // The old count is the index of the new row: with three rows, 0 to 2, the new one is 3.
    const int before = iTableView->rowCount();
    AddRow("", "", "");
    iTableView->selectRow(before);
    QTimer::singleShot(0, this, [this] { DelayedSelection(); });
}

void NPrefsEditors::DelayedSelection()
{
    iTableView->setFocus();
    // Counted again because the table may have changed since AddExtension; the last row is the one
    // it appended.
    const int rows = iTableView->rowCount();
    if (rows > 0) {
        iTableView->selectRow(rows - 1);
        QTableWidgetItem* item = iTableView->item(rows - 1, kColExtensions);
        iTableView->setCurrentItem(item);
        iTableView->editItem(item);
        // The editor opened by editItem is a child of the viewport and exists only from that call
        // on, so the placeholder can't be set earlier.
        for (QLineEdit* edit : iTableView->viewport()->findChildren<QLineEdit*>())
            edit->setPlaceholderText(L("EdExtPlaceholder"));
    }
    QTimer::singleShot(0, this, [this] { RefreshButtons(); });
}

void NPrefsEditors::RemoveFE()
{
    QList<int> rows;
    // The row numbers are copied first, since removing rows changes the selection being walked.
    for (const QModelIndex& index : iTableView->selectionModel()->selectedRows())
        rows.append(index.row());
    // Removed from the bottom up, so the remaining numbers stay right: for rows 1 and 3, taking 1
    // first would turn row 3 into row 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        iTableView->removeRow(row);
    // An emptied table applies at once: no editor per extension is left.
    if (iTableView->rowCount() == 0) StoreTable();
    iTableView->setFocus();
    RefreshButtons();
}

void NPrefsEditors::GetTableEditor(QWidget* button)
{
    // Taking the focus away closes an open cell editor and commits its text. The chooser follows
    // one turn later, and the row is worked out only then, if the button still exists.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    QPointer<QWidget> alive(button);
    QTimer::singleShot(0, this, [this, alive] {
        if (alive) ChooseEditor(RowOfButton(alive));
    });
}

void NPrefsEditors::ChooseEditor(int row)
{
    // Also catches the -1 that RowOfButton gives for a row that is gone.
    if (row < 0 || row >= iTableView->rowCount()) return;
    const std::vector<std::string> folders = DesktopApps::ApplicationFolders();
    const QString start =
        folders.empty() ? QStringLiteral("/usr/share/applications") : QString::fromStdString(folders.front());
    // The row is found again by its cell: rows above it may go meanwhile.
    QPointer<QWidget> cell(iTableView->cellWidget(row, kColApplication));
    OpenChooser("EditorChooser", start, false, [this, cell](int code, const QString& path) {
        // The cell pointer turns null when its row is removed, which gives -1 and leaves the table
        // untouched. Had row 2 moved up to 1 meanwhile, the answer would go to row 1.
        const int now = cell ? RowOfButton(cell->findChild<QToolButton*>()) : -1;
        if (code == QDialog::Accepted && now >= 0 && IsApplication(path.toStdString()))
            SetRowApplication(now, path.toStdString());
        iTableView->setFocus();
        QTimer::singleShot(0, this, [this] { RefreshButtons(); });
    });
}

bool NPrefsEditors::CanAddObject() const
{
    // One row with an empty extension cell is enough to switch adding off until it is filled or
    // removed. An empty table allows adding.
    for (int row = 0; row < iTableView->rowCount(); ++row)
        if (iTableView->item(row, kColExtensions)->text().isEmpty()) return false;
    return true;
}

bool NPrefsEditors::CanRemoveObject() const
{
    return iTableView->rowCount() > 0 && iTableView->selectionModel()->hasSelection();
}

void NPrefsEditors::RefreshButtons()
{
    iAddExtBtn->setEnabled(CanAddObject());
    iRemoveExtBtn->setEnabled(CanRemoveObject());
}

// ---------------------------------------------------------------- the default editor

void NPrefsEditors::GetEditor(QComboBox* popup)
{
    // A tag that matches no branch changes nothing. The two chooser items leave iLastUserEditor
    // alone until the dialog is answered.
    const int tag = TagAt(popup, popup->currentIndex());
    if (tag == kTagNone) {
        iLastUserEditor.reset();
    } else if (tag == kTagTextEditor || tag == kTagChosen) {
        // Either item names its application: the choice is that one.
        iLastUserEditor = popup->currentData(kPathRole).toString().toStdString();
    } else if (tag == kTagChooseApp || tag == kTagChooseAny) {
        const std::vector<std::string> folders = DesktopApps::ApplicationFolders();
        QString start = QStringLiteral("/usr/bin");
        if (tag == kTagChooseApp && !folders.empty()) start = QString::fromStdString(folders.front());
        // This is the editor in the store, not a choice made since the window opened, which
        // reaches the store only on closing.
        const QString current = QString::fromStdString(iPrefs.Editor().value_or(""));
        QPointer<QComboBox> target(popup);
        QFileDialog* chooser = OpenChooser("EditorChooser", start, tag == kTagChooseAny,
                                           [this, target](int code, const QString& path) {
                                               if (target) EditorChoosen(code, path, target);
                                           });
        if (!current.isEmpty()) chooser->selectFile(QFileInfo(current).fileName());
    }
}

// Runs for a cancelled dialog as well: nothing is added then, and SelectEditor moves the pop-up
// from the chooser item back to the editor in effect.
void NPrefsEditors::EditorChoosen(int code, const QString& path, QComboBox* popup)
{
    const bool chosen = code == QDialog::Accepted && !path.isEmpty() && IsApplication(path.toStdString());
    if (chosen) {
        iLastUserEditor = path.toStdString();
        // Only the latest chosen application stays at the top.
        if (popup->count() > 2 && TagAt(popup, 0) == kTagChosen) popup->removeItem(0);
    }
    SelectEditor(popup, iLastUserEditor, chosen);
}

// With add set and a path given, a new item goes to the top and becomes current. Otherwise the
// pop-up only moves to an item it already has, and iLastUserEditor is not touched in either case.
void NPrefsEditors::SelectEditor(QComboBox* popup, const std::optional<std::string>& path, bool add)
{
    if (path && !path->empty() && add) {
        QString title = DisplayName(*path);
        // An application listed already, such as the system's text editor, would show up twice
        // under one text; a trailing space keeps the two texts apart.
        if (popup->findText(title, Qt::MatchExactly) >= 0) title += QLatin1Char(' ');
        popup->insertItem(0, IconOf(*path), title);
        popup->setItemData(0, kTagChosen, kTagRole);
        popup->setItemData(0, QString::fromStdString(*path), kPathRole);
        popup->setCurrentIndex(0);
        return;
    }
    // Nothing added: the item of the editor in effect.
    const QString wanted = QString::fromStdString(path.value_or(""));
    // The item for no editor is the starting answer and stays when the path is empty or not
    // listed. The search runs from the top, so a chosen item wins over the text editor's item with
    // the same path.
    int index = popup->findData(kTagNone, kTagRole);
    for (int i = 0; i < popup->count(); ++i) {
        const int tag = TagAt(popup, i);
        if ((tag == kTagChosen || tag == kTagTextEditor) && !wanted.isEmpty() &&
            popup->itemData(i, kPathRole).toString() == wanted) {
            index = i;
            break;
        }
    }
    popup->setCurrentIndex(index >= 0 ? index : 0);
}

// Returns while the dialog is still open, so the caller can preselect a file in it. The callback
// gets the result code, and a path that is empty unless a file was accepted; it is not called once
// this object is gone.
QFileDialog* NPrefsEditors::OpenChooser(const QString& objectName, const QString& folder, bool anyFile,
                                        std::function<void(int code, const QString& path)> done)
{
    auto* chooser = new QFileDialog(iWindow);
    chooser->setObjectName(objectName);
    // The sidebar places set below are a feature of Qt's own dialog, not of the native one.
    chooser->setOption(QFileDialog::DontUseNativeDialog, true);
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setDirectory(folder);
    QList<QUrl> places;
    for (const std::string& applications : DesktopApps::ApplicationFolders())
        places.append(QUrl::fromLocalFile(QString::fromStdString(applications)));
    places.append(QUrl::fromLocalFile(QStringLiteral("/usr/bin")));
    chooser->setSidebarUrls(places);
    QStringList filters{L("EdDesktopEntries") + QStringLiteral(" (*.desktop)"),
                        L("EdAllFiles") + QStringLiteral(" (*)")};
    // The first filter is the one in force when the dialog opens, so the swap starts it with all
    // files showing.
    if (anyFile) std::swap(filters[0], filters[1]);
    chooser->setNameFilters(filters);
    // The dialog belongs to the window and this object to its own parent, so either may be gone
    // when the answer comes; both are checked before use.
    QPointer<QFileDialog> alive(chooser);
    QPointer<NPrefsEditors> self(this);
    PSheetQueue::Begin(iWindow, chooser, [alive, self, done](int code) {
        QString path;
        if (code == QDialog::Accepted && alive && !alive->selectedFiles().isEmpty())
            path = alive->selectedFiles().front();
        if (alive) alive->deleteLater();
        if (self) done(code, path);
    });
    return chooser;
}

// ---------------------------------------------------------------- applications

bool NPrefsEditors::IsApplication(const std::string& path)
{
    // A desktop entry counts when it can be read as an application, and needs no execute
    // permission. Anything else must be a regular file this user may execute; access alone would
    // let directories through.
    if (IsDesktopEntry(path)) return DesktopApps::FromFile(path).has_value();
    const QFileInfo info(QString::fromStdString(path));
    return info.isFile() && access(path.c_str(), X_OK) == 0;
}

QString NPrefsEditors::DisplayName(const std::string& path)
{
    if (IsDesktopEntry(path))
        if (auto app = DesktopApps::FromFile(path); app && !app->name.empty())
            return QString::fromStdString(app->name);
    // Reached for plain programs and for entries that can't be read or have no name:
    // "/usr/bin/foo" gives "foo". A path ending in a slash has no file name and is shown whole.
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    return name.isEmpty() ? QString::fromStdString(path) : name;
}

QIcon NPrefsEditors::IconOf(const std::string& path)
{
    QIcon icon;
    if (IsDesktopEntry(path))
        if (auto app = DesktopApps::FromFile(path); app && !app->icon.empty()) {
            const QString name = QString::fromStdString(app->icon);
            // An entry names its icon either by absolute path or by a name to be looked up in the
            // icon theme.
            icon = name.startsWith(QLatin1Char('/')) ? QIcon(name) : QIcon::fromTheme(name);
        }
    // Covers plain programs, entries without an icon and names the theme does not know.
    if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon;
}
