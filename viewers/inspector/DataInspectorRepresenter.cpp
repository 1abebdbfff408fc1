/*
 * Shows a list of inspectors as table rows and writes edited values back into the selected bytes.
 * The list is the state; the table's widgets are refilled from it after each change of rows,
 * settings, contents or selection. The type and subtype widgets and the value editor report to
 * setObjectValue, under the same column names that objectValue reads, while the plus and minus
 * buttons add and remove rows. Rows are kept in the user defaults and can also be archived to and
 * restored from a property list.
 */
#include "inspector/DataInspectorRepresenter.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include "Localization.h"
#include "UserDefaults.h"
#include "hexview/NHexBytes.h"
#include "hexview/NHexController.h"
#include "inspector/DataInspectorTableView.h"
#include "ui_DataInspectorView.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

constexpr const char* kDefaultsKey = "DataInspectorDefaults";
// The index is the type number: the combo box index is stored as the type and set from it, so the
// order must match DataInspector::Type.
constexpr const char* kTypeTitles[] = {"Signed Integer", "Unsigned Integer", "Floating Point", "UTF-8",
                                       "SLEB128",        "ULEB128",          "Binary"};
constexpr int kRowHeight = 22;

// The value editor accepts only a text the row can write.
class ValueValidator : public QValidator {
public:
    ValueValidator(const DataInspectorRepresenter* owner, int row, QObject* parent)
        : QValidator(parent), iOwner(owner), iRow(row)
    {
    }
    State validate(QString& text, int&) const override
    {
        // Intermediate, not Invalid, for text that can't be written: QLineEdit would reject the
        // keystroke on Invalid, and a half-typed value such as "-" could not be entered.
        return iOwner->textShouldEndEditing(iRow, text) ? Acceptable : Intermediate;
    }

private:
    const DataInspectorRepresenter* iOwner;
    int iRow;
};

// Edits the value column, but commits to the document's bytes through the representer instead of
// to the table's model.
class ValueDelegate : public QStyledItemDelegate {
public:
    explicit ValueDelegate(DataInspectorRepresenter* owner) : QStyledItemDelegate(owner), iOwner(owner) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        // The validator is bound to the row being edited and is deleted with the editor.
        editor->setValidator(new ValueValidator(iOwner, index.row(), editor));
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* line = static_cast<QLineEdit*>(editor);
        line->setText(index.data(Qt::EditRole).toString());
        line->selectAll();
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        auto* line = static_cast<QLineEdit*>(editor);
        // A commit can also come while the text is not acceptable; such text is dropped and the
        // bytes stay as they are.
        if (line->hasAcceptableInput())
            iOwner->setObjectValue(line->text(),
                                   QString::fromLatin1(DataInspectorRepresenter::ColumnIdentifier(
                                       DataInspectorRepresenter::kValueColumn)),
                                   index.row());
    }

private:
    DataInspectorRepresenter* iOwner;
};

} // namespace

const char* DataInspectorRepresenter::ColumnIdentifier(int column)
{
    static const char* const ids[] = {"inspector_type", "inspector_subtype", "inspected_value", "add_button",
                                      "subtract_button"};
    // An unknown column gives an empty name, which matches none of the identifiers.
    return column >= 0 && column < 5 ? ids[column] : "";
}

DataInspectorRepresenter::DataInspectorRepresenter()
{
    loadDefaultInspectors();
}

void DataInspectorRepresenter::loadDefaultInspectors()
{
    // A stored array replaces the list as it is. With nothing usable stored, the list starts with
    // one default row: signed, little-endian, decimal.
    iInspectors.clear();
    const PropertyValue stored = UserDefaults::Standard().Object(kDefaultsKey);
    if (stored.IsArray()) {
        for (const PropertyValue& plist : stored.AsArray()) {
            DataInspector inspector;
            inspector.setPropertyListRepresentation(plist);
            iInspectors.push_back(inspector);
        }
    } else {
        iInspectors.emplace_back();
    }
}

void DataInspectorRepresenter::saveDefaultInspectors() const
{
    PropertyValue::Array rows;
    for (const DataInspector& inspector : iInspectors)
        rows.push_back(inspector.propertyListRepresentation());
    UserDefaults::Standard().Set(kDefaultsKey, PropertyValue::MakeArray(std::move(rows)));
}

PropertyValue DataInspectorRepresenter::archive() const
{
    // Same row format as the defaults, but handed to the caller; the user defaults are not
    // touched.
    PropertyValue::Array rows;
    for (const DataInspector& inspector : iInspectors)
        rows.push_back(inspector.propertyListRepresentation());
    return PropertyValue::MakeDictionary({{"HFInspectors", PropertyValue::MakeArray(std::move(rows))}});
}

void DataInspectorRepresenter::unarchive(const PropertyValue& archive)
{
    if (!archive.IsDictionary()) return;
    const auto& dict = archive.AsDictionary();
    const auto it = dict.find("HFInspectors");
    // The archive is checked before the list is cleared, so a malformed one leaves the current
    // rows alone.
    if (it == dict.end() || !it->second.IsArray()) return;
    iInspectors.clear();
    for (const PropertyValue& plist : it->second.AsArray()) {
        DataInspector inspector;
        inspector.setPropertyListRepresentation(plist);
        iInspectors.push_back(inspector);
    }
    // Rows may be restored before the view exists; createView then builds the table from them.
    if (iTable) resizeTableViewAfterChangingRowCount();
}

QWidget* DataInspectorRepresenter::createView()
{
    auto* view = new QWidget;
    Ui::DataInspectorView ui;
    ui.setupUi(view);
    // The table belongs to the returned view and this is a plain pointer to it. It must be set
    // before the resize call below, which does nothing without a table.
    iTable = ui.table;
    // Sets all columns to Fixed first; the value column is then switched to take the remaining
    // width.
    iTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    iTable->horizontalHeader()->setSectionResizeMode(kValueColumn, QHeaderView::Stretch);
    iTable->setColumnWidth(kTypeColumn, 150);
    iTable->setColumnWidth(kSubtypeColumn, 90);
    iTable->setColumnWidth(kAddColumn, 26);
    iTable->setColumnWidth(kSubtractColumn, 26);
    iTable->verticalHeader()->setDefaultSectionSize(kRowHeight);
    iTable->setItemDelegateForColumn(kValueColumn, new ValueDelegate(this));
    connect(iTable, &QTableWidget::cellDoubleClicked, this, &DataInspectorRepresenter::doubleClickedTable);
    resizeTableViewAfterChangingRowCount();
    return view;
}

void DataInspectorRepresenter::controllerDidChange(uint32_t bits)
{
    // The shown values depend on the selected bytes and on which bytes are selected, so other
    // changes are ignored.
    if (bits & (kHexChangeContentValue | kHexChangeContentLength | kHexChangeSelection)) refreshTableValues();
}

int64_t DataInspectorRepresenter::selectedByteCountForEditing() const
{
    NHexController* c = controller();
    // -1 means that no edit is possible: no controller, several ranges, or more bytes than the
    // edit buffer holds. A single empty range gives 0.
    if (!c || c->selectedRanges().size() != 1) return -1;
    const uint64_t length = c->selectedRanges().front().length;
    return length <= DataInspector::kMaxBytes ? int64_t(length) : -1;
}

DataInspectorValue DataInspectorRepresenter::valueFromInspector(const DataInspector& inspector) const
{
    NHexController* c = controller();
    // Without a controller the empty range list leads to the "select some data" hint before the
    // null pointer is used.
    if (!c) return inspector.valueForController(nullptr, {});
    return inspector.valueForController(c, c->selectedRanges());
}

QVariant DataInspectorRepresenter::objectValue(const QString& column, int row) const
{
    if (row < 0 || row >= rowCount()) return {};
    if (column == QLatin1String("inspector_type")) return iInspectors[size_t(row)].type();
    // The subtype has no single value; its text comes from subtypeTitle.
    if (column == QLatin1String("inspector_subtype")) return {};
    if (column == QLatin1String("inspected_value")) return valueFromInspector(iInspectors[size_t(row)]).text;
    if (column == QLatin1String("add_button") || column == QLatin1String("subtract_button")) return 1;
    qWarning().noquote() << "Unknown column identifier" << column;
    return {};
}

void DataInspectorRepresenter::setObjectValue(const QVariant& value, const QString& column, int row)
{
    // Also drops calls from a widget no longer in the table, for which RowOfWidget gives -1.
    if (row < 0 || row >= rowCount()) return;
    DataInspector& inspector = iInspectors[size_t(row)];
    if (column == QLatin1String("inspector_type")) {
        inspector.setType(value.toInt());
        refreshTableValues();
    } else if (column == QLatin1String("inspector_subtype")) {
        // The numbers are the item numbers from MakeRowWidgets. 3 is the separator there and ends
        // in the default case, which neither refreshes nor saves.
        switch (value.toInt()) {
        case 1:
            inspector.setEndianness(DataInspector::kLittleEndian);
            break;
        case 2:
            inspector.setEndianness(DataInspector::kBigEndian);
            break;
        case 4:
            inspector.setNumberBase(DataInspector::kDecimal);
            break;
        case 5:
            inspector.setNumberBase(DataInspector::kHex);
            break;
        default:
            return;
        }
        refreshTableValues();
        saveDefaultInspectors();
    } else if (column == QLatin1String("inspected_value")) {
        const int64_t count = selectedByteCountForEditing();
        NHexController* c = controller();
        if (count < 0 || !c) return;
        // Large enough because the count is at most kMaxBytes.
        uint8_t buffer[DataInspector::kMaxBytes];
        // Parses again for the current selection, which is what decides the byte count.
        if (!inspector.acceptStringValue(value.toString(), size_t(count), buffer)) return;
        // Keeps its own copy of the selection to restore after the replacement. The new bytes are
        // as many as the old ones, so the ranges still fit and the same bytes stay selected.
        const std::vector<HFRange> previous = c->selectedRanges();
        const std::string bytes(reinterpret_cast<const char*>(buffer), size_t(count));
        if (c->replaceRange(previous.front(), NHexBytes::FromBytes(bytes), false))
            c->setSelectedRanges(previous);
    } else if (column != QLatin1String("add_button") && column != QLatin1String("subtract_button")) {
        qWarning().noquote() << "Unknown column identifier" << column;
    }
}

QString DataInspectorRepresenter::subtypeTitle(int row) const
{
    if (row < 0 || row >= rowCount()) return {};
    const DataInspector& inspector = iInspectors[size_t(row)];
    // Lists just the settings the type uses: "le, dec" for a default row, "be" for a big-endian
    // float, nothing for UTF-8.
    QStringList words;
    if (DataInspector::TypeHasEndianness(inspector.type()))
        words << (inspector.endianness() == DataInspector::kBigEndian ? "be" : "le");
    if (DataInspector::TypeHasBase(inspector.type()))
        words << (inspector.numberBase() == DataInspector::kHex ? "hex" : "dec");
    return words.join(QStringLiteral(", "));
}

bool DataInspectorRepresenter::textShouldEndEditing(int row, const QString& text) const
{
    // A row that no longer exists must not hold the editor open.
    if (row < 0 || row >= rowCount()) return true;
    const int64_t count = selectedByteCountForEditing();
    if (count < 0) return false;
    // The null output makes this a test that writes nothing.
    return iInspectors[size_t(row)].acceptStringValue(text, size_t(count), nullptr);
}

void DataInspectorRepresenter::addRow(int clickedRow)
{
    const DataInspector added = DataInspector::dataInspectorSupplementing(iInspectors);
    // The new row goes below the clicked one. A clicked row of -1 inserts at the top, and a row
    // past the end appends.
    const size_t at = std::min(size_t(std::max(clickedRow + 1, 0)), iInspectors.size());
    iInspectors.insert(iInspectors.begin() + qsizetype(at), added);
    saveDefaultInspectors();
    resizeTableViewAfterChangingRowCount();
}

void DataInspectorRepresenter::removeRow(int clickedRow)
{
    // The last row is not removed; the signal leaves it to the receiver what to do. This keeps
    // removal from emptying the list.
    if (iInspectors.size() <= 1) {
        emit dataInspectorDidDeleteAllRows();
        return;
    }
    if (clickedRow < 0 || clickedRow >= rowCount()) return;
    iInspectors.erase(iInspectors.begin() + clickedRow);
    saveDefaultInspectors();
    resizeTableViewAfterChangingRowCount();
}

void DataInspectorRepresenter::doubleClickedTable(int row, int column)
{
    if (!iTable || column != kValueColumn || row < 0 || row >= rowCount()) return;
    // Hints count as errors too, as do the valid but read-only LEB128 and binary values, so those
    // only beep.
    if (valueFromInspector(iInspectors[size_t(row)]).isError) {
        QApplication::beep();
        return;
    }
    iTable->editItem(iTable->item(row, kValueColumn));
}

void DataInspectorRepresenter::resizeTableViewAfterChangingRowCount()
{
    if (!iTable) return;
    // The refresh must come first, since the heights below are summed over the table's rows. Three
    // rows of 22 with no margins give 66 + 2 = 68.
    refreshTableValues();
    // With no rows the last height stands and no signal is sent.
    if (iInspectors.empty()) return;
    int content = 0;
    for (int row = 0; row < iTable->rowCount(); ++row)
        content += iTable->rowHeight(row);
    const QMargins frame = iTable->contentsMargins();
    iHeight = double(content + frame.top() + frame.bottom() + 2);
    emit dataInspectorDidChangeRowCount(iHeight);
}

void DataInspectorRepresenter::refreshTableValues()
{
    if (!iTable) return;
    const int old = iTable->rowCount();
    // Rows are added and cut at the end of the table, whichever inspector was inserted or removed;
    // the loop then refills each row with its new contents.
    iTable->setRowCount(rowCount());
    for (int row = 0; row < rowCount(); ++row) {
        // Existing widgets are reused. A refresh often starts in a signal from one of them, which
        // would otherwise be replaced while its handler is still running.
        if (row >= old || !iTable->cellWidget(row, kTypeColumn)) MakeRowWidgets(row);
        FillRow(row);
    }
}

int DataInspectorRepresenter::RowOfWidget(QWidget* widget) const
{
    // Searches the table at the moment of the click, so the handlers need not store a row number;
    // -1 if the widget is not in it.
    for (int row = 0; row < iTable->rowCount(); ++row)
        for (int column = 0; column < 5; ++column)
            if (iTable->cellWidget(row, column) == widget) return row;
    return -1;
}

void DataInspectorRepresenter::MakeRowWidgets(int row)
{
    // The table takes ownership of the cell widgets and the item set here.
    auto* type = new QComboBox;
    type->setObjectName(QStringLiteral("inspector_type"));
    for (const char* title : kTypeTitles)
        type->addItem(QString::fromLatin1(title));
    // activated fires on a user's choice but not on setCurrentIndex, so FillRow can set the box
    // without coming back here.
    connect(type, &QComboBox::activated, this, [this, type](int index) {
        setObjectValue(index, QStringLiteral("inspector_type"), RowOfWidget(type));
    });
    iTable->setCellWidget(row, kTypeColumn, type);

    // The pull-down: item 0 is its title; 1 le, 2 be, 3 a separator, 4 dec, 5 hex.
    auto* subtype = new QToolButton;
    subtype->setObjectName(QStringLiteral("inspector_subtype"));
    subtype->setPopupMode(QToolButton::InstantPopup);
    subtype->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(subtype);
    const char* titles[] = {"Little Endian", "Big Endian", nullptr, "Decimal", "Hexadecimal"};
    // The item number is the index into titles plus 1. The null entry uses up number 3, which
    // keeps 4 and 5 for the number bases.
    for (int item = 1; item <= 5; ++item) {
        if (!titles[item - 1]) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(titles[item - 1]));
        action->setCheckable(true);
        // FillRow reads the number back from the action to decide its state.
        action->setData(item);
        connect(action, &QAction::triggered, this, [this, subtype, item] {
            setObjectValue(item, QStringLiteral("inspector_subtype"), RowOfWidget(subtype));
        });
    }
    subtype->setMenu(menu);
    iTable->setCellWidget(row, kSubtypeColumn, subtype);

    auto* value = new QTableWidgetItem;
    value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsEditable);
    iTable->setItem(row, kValueColumn, value);

    auto* add = new DataInspectorPlusMinusButtonCell(QStringLiteral("+"));
    add->setObjectName(QStringLiteral("add_button"));
    connect(add, &QToolButton::clicked, this, [this, add] { addRow(RowOfWidget(add)); });
    iTable->setCellWidget(row, kAddColumn, add);
    auto* subtract = new DataInspectorPlusMinusButtonCell(QStringLiteral("-"));
    subtract->setObjectName(QStringLiteral("subtract_button"));
    connect(subtract, &QToolButton::clicked, this, [this, subtract] { removeRow(RowOfWidget(subtract)); });
    iTable->setCellWidget(row, kSubtractColumn, subtract);
}

// Needs the widgets from MakeRowWidgets in place: the casts and the value item rely on them.
void DataInspectorRepresenter::FillRow(int row)
{
    const DataInspector& inspector = iInspectors[size_t(row)];
    auto* type = static_cast<QComboBox*>(iTable->cellWidget(row, kTypeColumn));
    // A type without a title, as a stored list may contain, leaves the box with no selection.
    type->setCurrentIndex(inspector.type() >= 0 && inspector.type() < type->count() ? inspector.type() : -1);

    auto* subtype = static_cast<QToolButton*>(iTable->cellWidget(row, kSubtypeColumn));
    const bool order = DataInspector::TypeHasEndianness(inspector.type());
    const bool base = DataInspector::TypeHasBase(inspector.type());
    subtype->setEnabled(order || base);
    // The separator carries no data and reads as 0, so it belongs to neither group.
    for (QAction* action : subtype->menu()->actions()) {
        const int item = action->data().toInt();
        const bool isOrder = item == 1 || item == 2;
        const bool isBase = item == 4 || item == 5;
        action->setEnabled((isOrder && order) || (isBase && base));
        bool on = false;
        // Exactly one of the two order items is checked: item 2 for big-endian, item 1 for every
        // other stored value. The number base below works alike, with 5 for hex. This also undoes
        // the toggle Qt makes itself when a checkable action is clicked.
        if (isOrder && order) on = (item == 2) == (inspector.endianness() == DataInspector::kBigEndian);
        if (isBase && base) on = (item == 5) == (inspector.numberBase() == DataInspector::kHex);
        action->setChecked(on);
    }
    subtype->setText(subtypeTitle(row));

    const DataInspectorValue value = valueFromInspector(inspector);
    QTableWidgetItem* item = iTable->item(row, kValueColumn);
    item->setText(value.text);
    // Starts from the table's font each time, so a row that goes from hint to value gets its
    // normal size back.
    QFont font = iTable->font();
    if (value.isHint) font.setPointSize(11);
    item->setFont(font);
    item->setForeground(
        iTable->palette().color(value.isHint ? QPalette::Disabled : QPalette::Active, QPalette::Text));
}

DataInspectorTableView* DataInspectorRepresenter::table() const
{
    return iTable;
}
