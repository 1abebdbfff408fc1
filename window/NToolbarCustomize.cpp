/*
 * Lets the user arrange toolbar items in a dialog with two lists, the allowed items and the
 * current ones. The current list is a working copy: the buttons, double clicks and the Return key
 * change only its rows, and Chosen reads the result back as identifiers in row order. Nothing here
 * writes to the toolbar, so the caller has to apply Chosen once the dialog is accepted. Each edit
 * ends in Enable, which matches the buttons to the selected row.
 */
#include "window/NToolbarCustomize.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/foundation/Localization.h"
#include "window/NMainToolbar.h"
#include "NFormat.h"

namespace {

// Each row keeps its identifier under this role, because its visible text is only a label.
constexpr int kIdentifierRole = Qt::UserRole + 1;

} // namespace

NToolbarCustomize::NToolbarCustomize(NMainToolbar* toolbar) : QDialog(toolbar->window()), iToolbar(toolbar)
{
    setObjectName("ToolbarCustomize");
    setWindowTitle(L("TbCustomizeTitle"));
    setWindowModality(Qt::WindowModal);
    // The grid and the widgets in it are created without a parent; adding the grid to the dialog's
    // layout below makes the dialog their owner.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(L("TbAllowed")), 0, 0);
    grid->addWidget(new QLabel(L("TbCurrent")), 0, 2);
    iAllowed = new QListWidget;
    iAllowed->setObjectName("allowed");
    iCurrent = new QListWidget;
    iCurrent->setObjectName("current");
    grid->addWidget(iAllowed, 1, 0);
    grid->addWidget(iCurrent, 1, 2);
    auto* buttons = new QVBoxLayout;
    iAdd = new QPushButton(L("TbAdd"));
    iAdd->setObjectName("add");
    iRemove = new QPushButton(L("TbRemove"));
    iRemove->setObjectName("remove");
    iUp = new QPushButton(L("TbUp"));
    iUp->setObjectName("up");
    iDown = new QPushButton(L("TbDown"));
    iDown->setObjectName("down");
    iDefaults = new QPushButton(L("TbDefaults"));
    iDefaults->setObjectName("defaults");
    for (QPushButton* button : {iAdd, iRemove, iUp, iDown, iDefaults}) {
        // Push buttons in a dialog are auto-default unless told otherwise, and Return could then
        // trigger one of these instead of OK.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    grid->addLayout(buttons, 1, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(iAdd, &QPushButton::clicked, this, &NToolbarCustomize::Add);
    connect(iRemove, &QPushButton::clicked, this, &NToolbarCustomize::Remove);
    connect(iUp, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(iDown, &QPushButton::clicked, this, [this] { Move(1); });
    connect(iDefaults, &QPushButton::clicked, this, &NToolbarCustomize::RestoreDefaults);
    connect(iAllowed, &QListWidget::itemDoubleClicked, this, &NToolbarCustomize::Add);
    // Return in the list of items adds the item; the list keeps the key, so
    // that it does not also reach the default button and close the dialog.
    iAllowed->installEventFilter(this);
    connect(iCurrent, &QListWidget::itemDoubleClicked, this, &NToolbarCustomize::Remove);
    connect(iAllowed, &QListWidget::currentRowChanged, this, &NToolbarCustomize::Enable);
    connect(iCurrent, &QListWidget::currentRowChanged, this, &NToolbarCustomize::Enable);
    Fill(iAllowed, toolbar->AllowedItemIdentifiers());
    Fill(iCurrent, toolbar->ItemIdentifiers());
    // Filling a list selects no row, so the row signals cannot be relied on to set the buttons for
    // the first time.
    Enable();
    iAllowed->setFocus();
}

bool NToolbarCustomize::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == iAllowed && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Add();
            // The key is consumed even when Add refuses the item as a duplicate, so Return in this
            // list does not close the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void NToolbarCustomize::Fill(QListWidget* list, const QStringList& identifiers)
{
    list->clear();
    for (const QString& identifier : identifiers) {
        // Passing the list to the constructor appends the item and hands over its ownership; clear
        // above deletes the earlier ones.
        auto* item = new QListWidgetItem(iToolbar->LabelFor(identifier), list);
        item->setData(kIdentifierRole, identifier);
    }
}

QStringList NToolbarCustomize::Chosen() const
{
    QStringList ids;
    for (int i = 0; i < iCurrent->count(); ++i)
        ids.append(iCurrent->item(i)->data(kIdentifierRole).toString());
    return ids;
}

void NToolbarCustomize::Add()
{
    QListWidgetItem* chosen = iAllowed->currentItem();
    if (chosen == nullptr) return;
    const QString identifier = chosen->data(kIdentifierRole).toString();
    // Every item but the spaces is on the toolbar once.
    const bool space = identifier == NMainToolbar::kFlexibleSpace || identifier == NMainToolbar::kSpace ||
                       identifier == NMainToolbar::kSeparator;
    if (!space && Chosen().contains(identifier)) return;
    // Inserts below the selected row, or at the end when none is selected: with row 1 selected the
    // item becomes row 2. The new row is then selected, so several additions in a row keep their
    // order.
    const int at = iCurrent->currentRow() < 0 ? iCurrent->count() : iCurrent->currentRow() + 1;
    auto* item = new QListWidgetItem(chosen->text());
    item->setData(kIdentifierRole, identifier);
    iCurrent->insertItem(at, item);
    iCurrent->setCurrentRow(at);
    Enable();
}

void NToolbarCustomize::Remove()
{
    // takeItem releases the item from the list, so it must be deleted here. With no row selected
    // it returns null, and deleting null does nothing.
    delete iCurrent->takeItem(iCurrent->currentRow());
    Enable();
}

void NToolbarCustomize::Move(int by)
{
    const int row = iCurrent->currentRow();
    const int to = row + by;
    // Refuses steps past either end: with 4 rows, moving row 3 down gives 4, which is no row.
    if (row < 0 || to < 0 || to >= iCurrent->count()) return;
    QListWidgetItem* item = iCurrent->takeItem(row);
    // After the item is taken out, the rows below it move up by one, so the target index needs no
    // correction: row 1 moved down lands at 2, behind the former row 2.
    iCurrent->insertItem(to, item);
    iCurrent->setCurrentRow(to);
    Enable();
}

void NToolbarCustomize::RestoreDefaults()
{
    // Replaces only the working list, so Cancel still discards the defaults.
    Fill(iCurrent, NMainToolbar::DefaultItemIdentifiers());
    Enable();
}

// Called after edits as well as on row changes, since the number of rows can change while the
// current row number stays the same. With 3 rows, row 0 allows only Down, row 2 only Up, and no
// selection (-1) disables both along with Remove.
void NToolbarCustomize::Enable()
{
    const int row = iCurrent->currentRow();
    iAdd->setEnabled(iAllowed->currentItem() != nullptr);
    iRemove->setEnabled(row >= 0);
    iUp->setEnabled(row > 0);
    iDown->setEnabled(row >= 0 && row + 1 < iCurrent->count());
}
