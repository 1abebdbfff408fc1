/*
 * Runs a chosen template script over the document's bytes and shows the resulting tree in an
 * outline. Picking a pop-up item, refreshing, moving the anchor or a delayed timer leads to a run,
 * which reads the script from disk, evaluates it and hands the tree or an error to setRootNode.
 * The outline's items hold raw pointers into that tree, so the two are replaced together. The
 * selected row drives one colour range in the document's controller, which is found again by its
 * bounds and taken out when the panel goes.
 */
#include "templates/HFBinaryTemplateController.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include <algorithm>

#include "NFormat.h"
#include "UserDefaults.h"
#include "XdgFolders.h"
#include "hexview/NHexController.h"
#include "templates/HFTemplateController.h"
#include "templates/HFTemplateOutlineView.h"
#include "ui_BinaryTemplateController.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

constexpr const char* kLastTemplateKey = "BinaryTemplatesLastTemplate";
constexpr const char* kColorKey = "BinaryTemplateSelectionColor";
constexpr int kKindRole = Qt::UserRole;
// Index into iTemplates, set on template items alone.
constexpr int kFileRole = Qt::UserRole + 1;
constexpr int kNodeRole = Qt::UserRole;

} // namespace

HFBinaryTemplateController::HFBinaryTemplateController(QWidget* parent) : QWidget(parent)
{
    // The form struct holds just pointers; the widgets belong to this panel, so they outlive the
    // local variable.
    Ui::BinaryTemplateController ui;
    ui.setupUi(this);
    iOutline = ui.outlineView;
    iPopUp = ui.templatesPopUp;
    iError = ui.errorTextField;
    iError->hide();
    iOutline->setSelectionMode(QAbstractItemView::SingleSelection);
    iOutline->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    iOutline->setMenuDelegate([this](QPoint pos) { return outlineViewMenuForEvent(pos); });
    connect(iOutline, &QTreeWidget::itemSelectionChanged, this,
            &HFBinaryTemplateController::outlineViewSelectionDidChange);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so the methods
    // below can move the pop-up without re-entering Choose.
    connect(iPopUp, &QComboBox::activated, this, &HFBinaryTemplateController::Choose);
    iRerunTimer.setSingleShot(true);
    iRerunTimer.setInterval(kCoalesceMs);
    connect(&iRerunTimer, &QTimer::timeout, this, &HFBinaryTemplateController::rerunTemplate);
    loadTemplates();
    QPointer<HFBinaryTemplateController> self(this);
    iObserver = UserDefaults::Standard().AddObserver([self](const std::string& key) {
        if (key != kColorKey) return;
        // The update is passed to the application object's thread, since widgets must be touched
        // there. The panel may be gone by the time it runs, hence the guarded pointer.
        QMetaObject::invokeMethod(qApp, [self] {
            if (self) self->updateSelectionColor();
        });
    });
}

HFBinaryTemplateController::~HFBinaryTemplateController()
{
    UserDefaults::Standard().RemoveObserver(iObserver);
    // The controller can outlive the panel, so the highlight has to be taken out of its list here.
    if (iController && iHasColorRange) {
        auto& ranges = iController->colorRanges();
        if (NColorRange* mine = ColorRange()) ranges.erase(ranges.begin() + (mine - ranges.data()));
        iController->colorRangesDidChange();
    }
}

QString HFBinaryTemplateController::templatesFolder()
{
    return QString::fromStdString(tarvo::foundation::XdgFolders::ProductDataFolder()) +
           QStringLiteral("/Templates");
}

QString HFBinaryTemplateController::titleOfLastTemplate()
{
    // A missing or non-string value gives a null string, which callers treat as no template.
    const PropertyValue value = UserDefaults::Standard().Object(kLastTemplateKey);
    return value.IsString() ? QString::fromStdString(value.AsString()) : QString();
}

void HFBinaryTemplateController::saveTitleOfLastTemplate(const QString& title)
{
    if (title.isNull())
        UserDefaults::Standard().Remove(kLastTemplateKey);
    else
        UserDefaults::Standard().SetString(kLastTemplateKey, title.toStdString());
}

// Rescans the folder and rebuilds the pop-up, then restores the stored choice. It does not run the
// template; refresh() does that afterwards.
void HFBinaryTemplateController::loadTemplates()
{
    std::vector<HFTemplateFile> files;
    const QString folder = templatesFolder();
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The suffix test is case-sensitive. The complete base name drops just the last suffix, so
        // "a.b.tcl" is listed as "a.b".
        if (info.suffix() != QLatin1String("tcl")) continue;
        files.push_back({folder + QLatin1Char('/') + QDir(folder).relativeFilePath(info.filePath()),
                         info.completeBaseName()});
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const HFTemplateFile& a, const HFTemplateFile& b) { return a.name < b.name; });

    iPopUp->clear();
    iPopUp->addItem(L("None"), int(kNoneItem));
    iPopUp->insertSeparator(iPopUp->count());
    // Each item records its position in the sorted list, so the list must not be reordered between
    // here and the move into iTemplates. With two templates the pop-up holds None at 0, a
    // separator at 1, the files at 2 and 3, a separator at 4, and the actions at 5 and 6.
    for (size_t i = 0; i < files.size(); ++i) {
        iPopUp->addItem(files[i].name, int(kTemplateItem));
        iPopUp->setItemData(iPopUp->count() - 1, qulonglong(i), kFileRole);
    }
    if (!files.empty()) iPopUp->insertSeparator(iPopUp->count());
    iPopUp->addItem(L("Refresh"), int(kRefreshItem));
    iPopUp->addItem(L("Open Templates Folder"), int(kOpenFolderItem));
    iTemplates = std::move(files);

    SelectStoredTitle();
    const int index = iPopUp->currentIndex();
    // When the stored template is no longer in the folder, item 0 is current and its title
    // replaces the stored one.
    saveTitleOfLastTemplate(iPopUp->itemText(index));
    if (iPopUp->itemData(index, kKindRole).toInt() == kTemplateItem)
        iSelectedFile = iTemplates[iPopUp->itemData(index, kFileRole).toULongLong()];
    else
        iSelectedFile.reset();
}

void HFBinaryTemplateController::SelectStoredTitle()
{
    const QString last = titleOfLastTemplate();
    // Item 0, None, stands when no template has the stored title.
    int chosen = 0;
    for (int i = 0; i < iPopUp->count(); ++i)
        if (iPopUp->itemData(i, kKindRole).toInt() == kTemplateItem && iPopUp->itemText(i) == last)
            chosen = i;
    iPopUp->setCurrentIndex(chosen);
}

void HFBinaryTemplateController::Choose(int index)
{
    switch (iPopUp->itemData(index, kKindRole).toInt()) {
    case kNoneItem:
        noTemplate();
        break;
    case kTemplateItem:
        selectTemplateFile(index);
        break;
    case kRefreshItem:
        refresh();
        break;
    case kOpenFolderItem:
        openTemplatesFolder();
        break;
    // Separators carry no kind, which reads as 0 and ends here.
    default:
        break;
    }
}

void HFBinaryTemplateController::refresh()
{
    // Loading comes first because it may change or clear iSelectedFile, which the run then uses.
    loadTemplates();
    rerunTemplate();
}

void HFBinaryTemplateController::noTemplate()
{
    iSelectedFile.reset();
    setRootNode(nullptr, QString());
    // A null title removes the stored key instead of writing an empty string.
    saveTitleOfLastTemplate(QString());
    iPopUp->setCurrentIndex(0);
}

void HFBinaryTemplateController::selectTemplateFile(int popUpIndex)
{
    if (iPopUp->itemData(popUpIndex, kKindRole).toInt() != kTemplateItem) return;
    // The pop-up index is not the file index: with two templates, item 3 leads to file 1.
    iSelectedFile = iTemplates[iPopUp->itemData(popUpIndex, kFileRole).toULongLong()];
    iPopUp->setCurrentIndex(popUpIndex);
    rerunTemplate();
    saveTitleOfLastTemplate(iPopUp->itemText(popUpIndex));
}

void HFBinaryTemplateController::openTemplatesFolder()
{
    const QString folder = templatesFolder();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        QMessageBox::warning(this, QString(),
                             QStringLiteral("The folder “%1” could not be created.").arg(folder));
    } else {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                           "org.freedesktop.FileManager1", "ShowFolders");
        call << QStringList{QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded())} << QString();
        // Blocks for at most 3000 ms. An error reply, a timeout included, falls through to
        // xdg-open.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
        // The folder path is absolute, so xdg-open never takes it for an option.
        const bool shown = reply.type() == QDBusMessage::ReplyMessage ||
                           QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
        if (!shown) QMessageBox::warning(this, QString(), L("Failed to open folder."));
    }
    // The action items never stay chosen.
    int chosen = 0;
    const QString last = titleOfLastTemplate();
    for (int i = 0; i < iPopUp->count(); ++i)
        if (!last.isNull() && iPopUp->itemText(i) == last &&
            iPopUp->itemData(i, kKindRole).toInt() <= kTemplateItem)
            chosen = i;
    iPopUp->setCurrentIndex(chosen);
}

void HFBinaryTemplateController::rerunTemplateWithController(NHexController* controller)
{
    iController = controller;
    // Starting a running timer restarts it: changes at 0, 150 and 300 ms give a single run at
    // about 500 ms.
    iRerunTimer.start();
}

void HFBinaryTemplateController::rerunTemplate()
{
    // A run made now covers any delayed one still pending.
    iRerunTimer.stop();
    if (!iSelectedFile) {
        setRootNode(nullptr, QString());
        return;
    }
    // Before the document hands over its controller there is nothing to read.
    if (!iController) return;
    // The script is read anew for each run, so edits to the template file take effect without a
    // refresh.
    QFile file(iSelectedFile->path);
    if (!file.open(QIODevice::ReadOnly)) {
        setRootNode(nullptr, QStringLiteral("The template “%1” could not be read.").arg(iSelectedFile->name));
        return;
    }
    const QString script = QString::fromUtf8(file.readAll());
    HFTemplateController context;
    context.setAnchor(iAnchorPosition);
    QString error;
    context.evaluateScript(script, iController, &error);
    // The tree has to be taken out before the local context is destroyed.
    setRootNode(context.takeRoot(), error);
}

void HFBinaryTemplateController::anchorTo(uint64_t position)
{
    // The anchor is kept and applies to later runs and to other templates too.
    iAnchorPosition = position;
    rerunTemplate();
}

// Takes ownership of the tree. A non-empty error wins: the tree passed with it is dropped and the
// outline stays empty. A null root without an error simply empties the panel.
void HFBinaryTemplateController::setRootNode(std::unique_ptr<HFTemplateNode> root, const QString& error)
{
    // The outline's items point into the old tree: clear them first.
    iOutline->clear();
    if (!error.isEmpty()) {
        iNode.reset();
        iError->setText(error);
        iError->show();
    } else {
        iNode = std::move(root);
        iError->hide();
    }
    if (iNode) AddItems(iOutline->invisibleRootItem(), *iNode);
    iOutline->expandAll();
    // The rebuilt rows start unselected, so this removes the old highlight.
    updateSelectionColorRange();
}

// Adds rows for the group's children but none for the group itself, so the root never appears as a
// row. Recursion makes the rows nest as the nodes do.
void HFBinaryTemplateController::AddItems(QTreeWidgetItem* parent, const HFTemplateNode& group)
{
    for (const auto& child : group.children()) {
        auto* item = new QTreeWidgetItem(parent, {child->label(), child->value()});
        item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(child.get())));
        if (child->isGroup()) AddItems(item, *child);
    }
}

HFTemplateNode* HFBinaryTemplateController::SelectedNode() const
{
    const auto items = iOutline->selectedItems();
    if (items.size() != 1) return nullptr;
    return static_cast<HFTemplateNode*>(items.front()->data(0, kNodeRole).value<void*>());
}

QColor HFBinaryTemplateController::selectionColor() const
{
    const PropertyValue stored = UserDefaults::Standard().Object(kColorKey);
    QString text;
    if (stored.IsString()) text = QString::fromStdString(stored.AsString());
    if (stored.IsData())
        text = QString::fromLatin1(reinterpret_cast<const char*>(stored.AsData().data()),
                                   qsizetype(stored.AsData().size()));
    // Text that does not parse as a colour, or no stored value at all, gives light grey.
    const QColor color = QColor::fromString(text);
    return color.isValid() ? color : QColor(Qt::lightGray);
}

// The result points into the controller's vector and is good only until that vector changes, so it
// is looked up afresh and not stored.
NColorRange* HFBinaryTemplateController::ColorRange() const
{
    if (!iController || !iHasColorRange) return nullptr;
    for (NColorRange& range : iController->colorRanges())
        if (range.range == iColorRangeRange) return &range;
    return nullptr;
}

void HFBinaryTemplateController::updateSelectionColor()
{
    if (NColorRange* mine = ColorRange()) {
        mine->color = selectionColor();
        iController->colorRangesDidChange();
    }
}

void HFBinaryTemplateController::updateSelectionColorRange()
{
    if (!iController) return;
    HFTemplateNode* node = SelectedNode();
    auto& ranges = iController->colorRanges();
    NColorRange* mine = ColorRange();
    if (node) {
        if (!mine) {
            ranges.push_back({node->range(), selectionColor()});
            // The push may have moved the vector's storage, so the pointer is taken after it.
            mine = &ranges.back();
        }
        mine->range = node->range();
        // ColorRange() searches by these bounds, so they must change together with the entry.
        // Going from a field at 16 of length 4 to one at 20 of length 2 moves the same entry
        // instead of adding a second.
        iColorRangeRange = node->range();
        iHasColorRange = true;
    } else {
        if (mine) ranges.erase(ranges.begin() + (mine - ranges.data()));
        iHasColorRange = false;
    }
    iController->colorRangesDidChange();
}

void HFBinaryTemplateController::outlineViewSelectionDidChange()
{
    updateSelectionColorRange();
    if (iOutline->selectedItems().size() != 1) return;
    if (UserDefaults::Standard().Bool("BinaryTemplatesOnSelectionJump")) jumpToField();
    // With both preferences on, the order matters: the jump leaves an empty selection at the
    // field's start, which this then widens to the whole field.
    if (UserDefaults::Standard().Bool("BinaryTemplatesOnSelectionSelect")) selectBytes();
}

std::unique_ptr<QMenu> HFBinaryTemplateController::outlineViewMenuForEvent(QPoint viewportPos)
{
    auto menu = std::make_unique<QMenu>();
    QTreeWidgetItem* item = iOutline->itemAt(viewportPos);
    if (item) {
        // The actions work on the selected node, so the row under the pointer is selected first. A
        // click below the rows leaves the selection alone but disables the entries.
        iOutline->clearSelection();
        item->setSelected(true);
    }
    const bool onNode = item && SelectedNode();
    const std::pair<const char*, void (HFBinaryTemplateController::*)()> entries[] = {
        {"Jump to Field", &HFBinaryTemplateController::jumpToField},
        {"Copy Value", &HFBinaryTemplateController::copyValue},
        {"Select Bytes", &HFBinaryTemplateController::selectBytes},
    };
    for (const auto& [title, action] : entries) {
        QAction* entry = menu->addAction(L(title));
        entry->setEnabled(onNode);
        connect(entry, &QAction::triggered, this, action);
    }
    return menu;
}

void HFBinaryTemplateController::jumpToField()
{
    HFTemplateNode* node = SelectedNode();
    if (!node || !iController) return;
    // A zero-length range puts the caret before the field's first byte.
    const HFRange at{node->range().location, 0};
    iController->setSelectedRanges({at});
    iController->maximizeVisibilityOfContentsRange(at);
}

void HFBinaryTemplateController::copyValue()
{
    HFTemplateNode* node = SelectedNode();
    if (!node) return;
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    // A group leaves the clipboard empty.
    if (!node->isGroup()) clipboard->setText(node->value());
}

void HFBinaryTemplateController::selectBytes()
{
    HFTemplateNode* node = SelectedNode();
    if (!node || !iController) return;
    iController->setSelectedRanges({node->range()});
}
