// The module's view: loading the form, binding its widgets to the module's
// state, and the window-level actions.
#include "PallonModule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

#include "PLDefaults.h"
#include "PLStrings.h"
#include "controls/KtProgressBarPL.h"
#include "controls/NCenteringView.h"
#include "controls/NDropTextField.h"
#include "controls/NTableView.h"
#include "controls/NTextField2.h"
#include "controls/NTextFieldPL.h"
#include "desktop/PLFileManager.h"
#include "outline/NOutline.h"
#include "ui_PallonViews.h"
#include "ui_PopoverInfo.h"
#include "ui_PopoverTip.h"

namespace {

// The defaults key of each option check box; the hidden-files box has none.
struct OptionBox {
    // Pointers to members, so that one constant table serves whichever form and module they are
    // applied to.
    QCheckBox* Ui::PallonViews::*box;
    bool PallonModule::Options::*option;
    const char* key;
};
// Bind and ShowTexts both walk this table, so an option added here is stored on a click and shown
// again without further code.
const OptionBox kOptionBoxes[] = {
    {&Ui::PallonViews::iOptSubfolders, &PallonModule::Options::subfolders, "opCmpSubfolders"},
    {&Ui::PallonViews::iOptIgnoreDate, &PallonModule::Options::ignoreDate, "optIgnoreDates"},
    {&Ui::PallonViews::iOptFileContents, &PallonModule::Options::fileContents, "optCmpContents"},
    {&Ui::PallonViews::iCalcFolders, &PallonModule::Options::calcFolders, "optCalcFolders"},
    {&Ui::PallonViews::iOptHidden, &PallonModule::Options::hidden, nullptr},
};

// The state filter buttons with their defaults keys; their tags are the mask bits.
struct FilterButton {
    QToolButton* Ui::PallonViews::*button;
    const char* key;
    // Name for ImageNamed, which ShowIcons uses to dress the button.
    const char* image;
};
// The keys restore the buttons in LoadNibsSetProgress and save them in Bind, so both ends stay in
// step.
const FilterButton kFilterButtons[] = {
    {&Ui::PallonViews::iShowIdentical, "shIdent", "equal"},
    {&Ui::PallonViews::iShowDifferent, "shDiff", "notequal"},
    {&Ui::PallonViews::iShowLeftOnly, "shLeft", "onLeft"},
    {&Ui::PallonViews::iShowRightOnly, "shRight", "onRight"},
};

QString Key(const char* key)
{
    return QString::fromLatin1(key);
}

// The form's texts are keys of the string table: each becomes its text.
void LocalizeTexts(QWidget* root)
{
    // An empty text stays empty and is not looked up as a key.
    const auto localize = [](const QString& text) { return text.isEmpty() ? text : PLLocalized(text); };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren returns descendants only, so the root is added by hand.
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        widget->setToolTip(localize(widget->toolTip()));
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(localize(button->text()));
        else if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(localize(label->text()));
        else if (auto* line = qobject_cast<QLineEdit*>(widget))
            line->setPlaceholderText(localize(line->placeholderText()));
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i)
                combo->setItemText(i, localize(combo->itemText(i)));
        else if (auto* tabs = qobject_cast<QTabWidget*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                tabs->setTabText(i, localize(tabs->tabText(i)));
    }
}

// A popup frame below the anchor, or above it when the screen ends first.
void ShowPopover(QFrame* popover, QWidget* anchor)
{
    if (!popover || !anchor) return;
    // The size has to be settled first, as the placing below uses the popup's width and height.
    popover->adjustSize();
    // Centred under the anchor: one 40 wide with a popup 200 wide starts 80 to the left of the
    // anchor's edge.
    QPoint at = anchor->mapToGlobal(QPoint(anchor->width() / 2 - popover->width() / 2, anchor->height()));
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() + popover->height() > area.bottom())
            at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - popover->height());
        // Keeps the popup within the screen's width. The inner max is for a popup wider than the
        // screen, where the upper bound would fall below the lower one, which std::clamp does not
        // allow.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popover->width())));
    }
    popover->move(at);
    popover->show();
}

// Sets a label's or field's text only when it changes, so that a field
// being edited keeps its cursor.
template <typename W> void SetText(W* widget, const QString& text)
{
    // Widgets emit textChanged on a real change, so skipping equal texts also spares the handlers
    // in Bind.
    if (widget && widget->text() != text) widget->setText(text);
}

void SetMessage(NTextField2* field, const QString& text)
{
    if (field && field->stringValue() != text) field->setStringValue(text);
}

// The open panel: files and folders together, several at once. Open takes
// the selection as it stands, a folder included; a double click still
// enters a folder.
class PLOpenPanel : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        // With nothing chosen the panel stays open.
        if (selectedFiles().isEmpty()) return;
        // Goes past QFileDialog::accept, which would enter a selected folder instead of returning
        // it. The dialog's own file signals are not sent this way, so SelectFile listens to
        // accepted.
        QDialog::accept();
    }
};

} // namespace

// The form's widgets, the popovers, and what binds them to the module.
class PLViews : public QObject {
public:
    // The module is the parent and so the owner; ReleaseViews deletes this object earlier.
    explicit PLViews(PallonModule* module) : QObject(module), iModule(module) {}
    // The guarded pointer is null when the view has gone already, and deleting null does nothing.
    ~PLViews() override { delete iMainView; }

    void Load();
    void Bind();
    // Module state into the widgets.
    void ShowTexts();
    // Page 1 has a bar of its own and other pages share the first. A negative value means that the
    // progress is unknown.
    void ShowProgress(int page, bool running, double value);
    void ShowPathBar();
    void ShowIcons();
    // The state filter buttons into the mask.
    void ApplyFilterButtons();
    // Keeps the right browse button in the paths view's right margin.
    bool eventFilter(QObject* watched, QEvent* event) override;

    PallonModule* iModule;
    Ui::PallonViews ui;
    Ui::PopoverInfo legend;
    Ui::PopoverTip tip;
    // Guarded, because a host window can delete the view as its child. The widget pointers in `ui`
    // live as long as this view.
    QPointer<QWidget> iMainView;
    // What the path bar shows now, so that ShowPathBar rebuilds its buttons only for another path.
    QString iShownPath, iShownImage;
    // The path field whose typing runs the path check now.
    QObject* iTyping = nullptr;
};

void PLViews::Load()
{
    iMainView = new QWidget;
    ui.setupUi(iMainView);
    LocalizeTexts(iMainView);
    // Pages are switched by code through iSelectedPage, so the tabs themselves stay out of sight.
    ui.iTabView->tabBar()->hide();
    // Each item carries its index as data. ShowTexts finds the item by that number and Bind reads
    // it back into fileType.
    for (int tag = 0; tag < ui.iFileType->count(); ++tag)
        ui.iFileType->setItemData(tag, tag);
    // The empty row that ShowPathBar fills, and which it relies on being a QHBoxLayout.
    new QHBoxLayout(ui.iPathCtrl);
    ui.iPathCtrl->layout()->setContentsMargins(0, 0, 0, 0);
    ui.iPathCtrl->layout()->setSpacing(0);

    // Made after the main view was localized, so that its texts pass through the string table
    // once; a second pass would look up finished texts as keys.
    auto* legendFrame = new QFrame(iMainView, Qt::Popup);
    legend.setupUi(legendFrame);
    LocalizeTexts(legendFrame);
    auto* tipFrame = new QFrame(iMainView, Qt::Popup);
    tip.setupUi(tipFrame);
    LocalizeTexts(tipFrame);
    // The frames belong to the main view. The module only borrows them, and ReleaseViews clears
    // both pointers.
    iModule->iPopover = legendFrame;
    iModule->iPopover2 = tipFrame;

    ui.iLeftPath->iDelegate = iModule;
    ui.iRightPath->iDelegate = iModule;
    ui.iPathsView->awakeFromNib();
    // The right browse button keeps to the right margin.
    ui.iPathsView->installEventFilter(this);
    ui.iBrowser->SetModule(iModule);
    ui.iOutline->SetModule(iModule);
    for (KtProgressBarPL* bar : {ui.iProgressLong, ui.iProgressLong2}) {
        // Progress values run from 0 to 1.
        bar->setMinValue(0);
        bar->setMaxValue(1);
    }
}

void PLViews::Bind()
{
    PallonModule* m = iModule;
    // The view is the context here, so these connections end when it goes and no signal reaches
    // dead widgets.
    connect(m, &PallonModule::TextsChanged, iMainView, [this] { ShowTexts(); });
    connect(m, &PallonModule::ProgressChanged, iMainView,
            [this](int page, bool running, double value) { ShowProgress(page, running, value); });

    // Path fields: every change is the module's; typing runs the path check.
    // The field being typed in keeps its text until editing ends, so that
    // the check's standardised path does not eat a slash just typed.
    const auto bindPath = [this, m](NDropTextField* field, QString PallonModule::*value) {
        // An edit comes first, then its change signal, which ends the typing.
        connect(field, &QLineEdit::textEdited, m, [this, m, field, value](const QString& text) {
            // Stored before the check is run, which works on the module's fields.
            m->*value = text;
            // Marks the field for the time of the check, so that a ShowTexts called from it leaves
            // the field's text alone.
            iTyping = field;
            m->controlTextDidChange(field);
        });
        connect(field, &QLineEdit::textChanged, m, [this, m, field, value](const QString& text) {
            // This is the change signal of the edit just handled. Storing the text again would
            // overwrite the path that the check may have put into the module's field.
            if (iTyping == field) {
                iTyping = nullptr;
                return;
            }
            m->*value = text;
        });
        // Typing is over, so the field may now show the module's form of the path.
        connect(field, &QLineEdit::editingFinished, m, [this] { ShowTexts(); });
    };
    bindPath(ui.iLeftPath, &PallonModule::iLeftField);
    bindPath(ui.iRightPath, &PallonModule::iRightField);
    connect(ui.iFNameFilter, &QLineEdit::textChanged, m, [m](const QString& text) {
        m->iNameFilterField = text;
        PLDefaults::Shared().SetString(QStringLiteral("filenameFilter"), text);
    });
    connect(ui.iFNameFilter, &QLineEdit::textEdited, m, [this, m](const QString& text) {
        // The edit signal comes before the change signal, so the field is set here too before the
        // handler runs.
        m->iNameFilterField = text;
        m->controlTextDidChange(ui.iFNameFilter);
    });

    for (const OptionBox& entry : kOptionBoxes) {
        // The table entry is captured by value, and a box without a key changes the option but
        // leaves the defaults alone.
        connect(ui.*entry.box, &QCheckBox::toggled, m, [m, entry](bool on) {
            m->iOptions.*entry.option = on;
            if (entry.key) PLDefaults::Shared().SetBool(Key(entry.key), on);
        });
    }
    connect(ui.iFileType, &QComboBox::currentIndexChanged, m,
            [this, m](int index) { m->iOptions.fileType = ui.iFileType->itemData(index).toInt(); });
    for (const FilterButton& entry : kFilterButtons) {
        // The mask is made from the whole set of buttons, so one toggle applies them all again.
        connect(ui.*entry.button, &QToolButton::toggled, m, [this, entry](bool on) {
            PLDefaults::Shared().SetBool(Key(entry.key), on);
            ApplyFilterButtons();
        });
    }
    connect(ui.iShowEmptyFolders, &QToolButton::toggled, m, [m](bool on) {
        PLDefaults::Shared().SetBool(QStringLiteral("optInclEmptyDirs"), on);
        m->EmptyFolders(on);
    });
    connect(ui.iColorBcg, &QCheckBox::toggled, m, [m](bool on) {
        PLDefaults::Shared().SetBool(QStringLiteral("colorBcg"), on);
        m->ColorBcg(on);
    });

    connect(ui.iCompareBtn, &QPushButton::clicked, m, [m] { m->Compare(0); });
    connect(ui.iCompareBtn2, &QPushButton::clicked, m, [m] { m->Compare(1); });
    connect(ui.iMergeBtn, &QPushButton::clicked, m, [m] { m->MergeBtnClicked(); });
    // 1 stands for the left side; SelectFile takes other numbers as the right.
    connect(ui.iLeftBtn, &QToolButton::clicked, m, [m] { m->SelectFile(1); });
    connect(ui.iRightBtn, &QToolButton::clicked, m, [m] { m->SelectFile(2); });
    connect(ui.iChangeBtn, &QToolButton::clicked, m, [m] { m->ExchangeFolders(); });
    connect(ui.iLegendBtn, &QToolButton::clicked, m, [this, m] { m->ShowInfo(ui.iLegendBtn); });
    connect(ui.iMoreBtn, &QToolButton::clicked, m, [this, m] { m->ShowMore(ui.iMoreBtn); });
    connect(ui.iTabView, &QTabWidget::currentChanged, m, [m](int page) { m->TabViewDidSelect(page); });
}

// Can run after every TextsChanged: it writes differences only or blocks the signals, so that
// showing the state does not set it again.
void PLViews::ShowTexts()
{
    const PallonModule* m = iModule;
    if (iTyping != ui.iLeftPath) SetText(ui.iLeftPath, m->iLeftField);
    if (iTyping != ui.iRightPath) SetText(ui.iRightPath, m->iRightField);
    ui.iLeftPath->setReadOnly(m->iAppStore);
    ui.iRightPath->setReadOnly(m->iAppStore);
    SetText(ui.iFNameFilter, m->iNameFilterField);
    SetMessage(ui.iLeftStatus, m->iLeftMsg);
    SetMessage(ui.iRightStatus, m->iRightMsg);
    SetText(ui.iStatus, m->iStatus);
    SetText(ui.iDiffStatus1, m->iDiffStatus1);
    SetText(ui.iDiffStatus2, m->iDiffStatus2);
    // With a custom compare button, or no valid colour, the labels keep the palette they have.
    if (!m->iCustomCompareBtn && m->iResultTextColor.isValid()) {
        for (QLabel* label : {ui.iDiffStatus1, ui.iDiffStatus2}) {
            if (label->palette().color(QPalette::WindowText) == m->iResultTextColor) continue;
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, m->iResultTextColor);
            label->setPalette(palette);
        }
    }
    const auto showButton = [](QPushButton* button, const QString& title, bool returnKey) {
        SetText(button, title);
        const QKeySequence key = returnKey ? QKeySequence(Qt::Key_Return) : QKeySequence();
        // Comes after the title, because setting a button's text also resets its shortcut.
        if (button->shortcut() != key) button->setShortcut(key);
    };
    showButton(ui.iCompareBtn, m->iCompareBtnTitle, m->iCompareBtnKeyEquivalent);
    showButton(ui.iCompareBtn2, m->iCompareBtn2Title, m->iCompareBtn2KeyEquivalent);
    ShowPathBar();
    SetText(ui.iMergeStatus, m->iMergeStatusText);
    ui.iMergeBtn->setEnabled(m->iMergeBtnEnabled);
    for (const OptionBox& entry : kOptionBoxes) {
        // Without the block, showing an option would run the toggled handler and save it as if the
        // user had clicked.
        QSignalBlocker block(ui.*entry.box);
        (ui.*entry.box)->setChecked(m->iOptions.*entry.option);
    }
    {
        QSignalBlocker block(ui.iFileType);
        ui.iFileType->setCurrentIndex(ui.iFileType->findData(m->iOptions.fileType));
    }
    if (ui.iTabView->currentIndex() != m->iSelectedPage) {
        // The module told its delegate already.
        QSignalBlocker block(ui.iTabView);
        ui.iTabView->setCurrentIndex(m->iSelectedPage);
        // The blocked signal keeps TabViewDidSelect from running, so the paths view is told of the
        // page here.
        ui.iPathsView->setIShowFileType(m->iSelectedPage == 1);
    }
}

void PLViews::ShowProgress(int page, bool running, double value)
{
    KtProgressBarPL* bar = page == 1 ? ui.iProgressLong2 : ui.iProgressLong;
    if (!running) {
        bar->setHidden(true);
        return;
    }
    // A value of -1 gives the indeterminate bar, while 0.4 fills 40 percent of it.
    bar->setIndeterminate(value < 0);
    if (value >= 0) bar->setDoubleValue(value);
    bar->setHidden(false);
}

// The path bar: one flat button per component, each revealing its own path.
void PLViews::ShowPathBar()
{
    const PallonModule* m = iModule;
    // Compared apart from the path, since the image may change while the path stays.
    if (m->iPathImageName != iShownImage) {
        iShownImage = m->iPathImageName;
        if (iShownImage.isEmpty())
            ui.iPathImage->clear();
        else
            ui.iPathImage->setPixmap(m->ImageNamed(iShownImage));
    }
    if (m->iPathCtrlPath == iShownPath) return;
    iShownPath = m->iPathCtrlPath;
    QLayout* row = ui.iPathCtrl->layout();
    // Layout and widgets are freed separately: the item owns no widget, and the closing stretch
    // has none to delete.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList parts = m->PathCtrlComponents();
    for (int i = 0; i < parts.size(); ++i) {
        auto* button = new QToolButton(ui.iPathCtrl);
        button->setAutoRaise(true);
        // The arrow follows inner components only: "/", "home" and "me" appear as "/", "home ›"
        // and "me".
        button->setText(i > 0 && i + 1 < parts.size() ? parts.at(i) + QStringLiteral(" ›") : parts.at(i));
        // Copied into the click handler, so the button keeps its own path when the module's
        // changes.
        const QString target = m->PathCtrlPathAt(i);
        button->setToolTip(target);
        connect(button, &QToolButton::clicked, iModule,
                [m = iModule, target] { m->PathSingleClick(target); });
        row->addWidget(button);
    }
    // The stretch takes the spare width and so holds the buttons to the left.
    static_cast<QHBoxLayout*>(row)->addStretch(1);
}

// The buttons' images; a button whose image is missing shows its text.
void PLViews::ShowIcons()
{
    const PallonModule* m = iModule;
    const auto show = [m](QToolButton* button, const char* name) {
        const QPixmap image = m->ImageNamed(Key(name));
        // Looked up again on each call, which is why ThemeViews and ColorBcg only need to call
        // ShowIcons.
        button->setIcon(QIcon(image));
        button->setToolButtonStyle(image.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    };
    show(ui.iLeftBtn, "browse16");
    show(ui.iRightBtn, "browse16");
    show(ui.iChangeBtn, "changeBtn");
    show(ui.iLegendBtn, "submenu16");
    // The legend opens below its title, as a menu would.
    ui.iLegendBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Right to left puts the icon behind the text. Both settings must follow show(), which sets a
    // style of its own.
    ui.iLegendBtn->setLayoutDirection(Qt::RightToLeft);
    show(ui.iMoreBtn, "info16");
    for (const FilterButton& entry : kFilterButtons)
        show(ui.*entry.button, entry.image);
}

void PLViews::ApplyFilterButtons()
{
    std::vector<std::pair<unsigned, bool>> buttons;
    for (const FilterButton& entry : kFilterButtons) {
        QToolButton* button = ui.*entry.button;
        // The form stores each button's mask bit in its "tag" property; a button without one would
        // give 0.
        buttons.emplace_back(button->property("tag").toUInt(), button->isChecked());
    }
    iModule->SetTypeFilter(buttons);
}

bool PLViews::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui.iPathsView && event->type() == QEvent::Resize) {
        const int width = static_cast<QResizeEvent*>(event)->size().width();
        const int margin = ui.iPathsView->iRightMargin;
        // Only x changes: a view 800 wide with a margin of 40 puts the button at 766.
        ui.iRightBtn->move(width - margin + 6, ui.iRightBtn->y());
    }
    // The resize is passed on, so the paths view still handles it itself.
    return QObject::eventFilter(watched, event);
}

// Builds the view once and connects it to the module. After ReleaseViews has run, a further call
// builds a new one.
bool PallonModule::LoadNibsSetProgress(bool prepareProgress)
{
    if (iViews) return true;
    iViews = new PLViews(this);
    iViews->Load();
    Ui::PallonViews& ui = iViews->ui;
    iMainView = iViews->iMainView;
    if (!iMainView) {
        qWarning("Can't load PallonViews");
        delete iViews;
        iViews = nullptr;
        return false;
    }
    iMainView->move(0, 0);
    QObject::connect(iMainView, &QObject::destroyed, this, [this] {
        // The view is dying already. It is forgotten first, so that the PLViews destructor, run by
        // ReleaseViews, does not delete it a second time.
        if (iViews) iViews->iMainView.clear();
        ReleaseViews();
    });
    iOutlineView = ui.iOutline;
    iOutline = ui.iOutline;
    iTabView = ui.iTabView;
    if (prepareProgress) {
        for (KtProgressBarPL* bar : {ui.iProgressLong, ui.iProgressLong2}) {
            bar->setIFat(false);
            bar->setIOutline(true);
            bar->setIndeterminate(true);
            // Indeterminate mode takes its colour 1 from the animation colour.
            bar->setIColorAnim1(QColor::fromRgbF(0.11f, 0.52f, 0.96f));
            bar->setIColor1(QColor::fromRgbF(0.11f, 0.52f, 0.96f));
            bar->stopAnimation(nullptr);
            bar->setHidden(true);
        }
    }
    // The options view stands at the top left of the folder page, the status
    // view after it: the form's layout places both.
    PLDefaults& defaults = PLDefaults::Shared();
    // The saved states go in before Bind connects the signals, so restoring them neither saves
    // them again nor applies a half-restored filter.
    for (const FilterButton& entry : kFilterButtons)
        (ui.*entry.button)->setChecked(defaults.Bool(Key(entry.key)));
    ui.iShowEmptyFolders->setChecked(defaults.Bool(QStringLiteral("optInclEmptyDirs")));
    ui.iColorBcg->setChecked(defaults.Bool(QStringLiteral("colorBcg")));
    iNameFilterField = defaults.String(QStringLiteral("filenameFilter"));
    // Bind comes first, then the images and texts; the name filter read above reaches its field
    // through ShowTexts.
    iViews->Bind();
    iViews->ShowIcons();
    iViews->ShowTexts();
    // The first load goes through awakeFromNib; a view built later just has its widgets prepared.
    if (!iInitialized)
        awakeFromNib();
    else
        AwakeViews();
    return true;
}

void PallonModule::AwakeViews()
{
    if (!iViews) return;
    Ui::PallonViews& ui = iViews->ui;
    iPathCtrlPath.clear();
    iPathImageName.clear();
    // With path and image cleared, the bar of an earlier comparison is emptied.
    iViews->ShowPathBar();
    ui.iPathsView->setFrame(ui.iPathsView->geometry());
    // The mask is the buttons' own, all of them on being everything.
    NItemList::setCFilter(SHOW_ALL);
    iViews->ApplyFilterButtons();
    // The boxes were set before their signals were connected, so their states are handed to the
    // module here.
    EmptyFolders(ui.iShowEmptyFolders->isChecked());
    ColorBcg(ui.iColorBcg->isChecked());
    ui.iFNameFilter->ShowClearButton(!ui.iFNameFilter->text().isEmpty());
    ui.iMergeBtn->setText(PLLocalized(QStringLiteral("execute")));
    ui.iFTypeMsg->setText(PLLocalized(QStringLiteral("filesType")));
    iViews->ShowTexts();
}

// The view goes before the module's fields: its widgets read the module
// while they go. A view that its host window took along goes the same way.
void PallonModule::ReleaseViews()
{
    // iViews is cleared before the delete. Deleting the view emits destroyed, whose handler calls
    // this method again; that inner call then finds null and does nothing.
    PLViews* views = std::exchange(iViews, nullptr);
    iMainView = nullptr;
    iTabView = nullptr;
    iPopover = iPopover2 = nullptr;
    delete views;
}

void PallonModule::ThemeViews(bool)
{
    // The argument is not used; the images are simply fetched again.
    if (iViews) iViews->ShowIcons();
}

void PallonModule::SelectFile(int tag)
{
    QWidget* window = iDelegate ? iDelegate->Window() : nullptr;
    const bool left = tag == 1;
    auto* panel = new PLOpenPanel(window ? window : iMainView);
    panel->setObjectName(QStringLiteral("PLOpenPanel"));
    // The panel frees itself, as open() returns at once and nobody here keeps it.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The accept of PLOpenPanel works in Qt's own dialog, so the system's panel is not used.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setWindowModality(Qt::WindowModal);
    const QString start = left ? iLeftField : iRightField;
    // A folder opens as it is, and a file opens its folder with the file selected. A path that
    // does not exist leaves the panel at its default place.
    if (!start.isEmpty()) {
        const QFileInfo info(start);
        if (info.isDir()) {
            panel->setDirectory(start);
        } else if (info.exists()) {
            panel->setDirectory(info.absolutePath());
            panel->selectFile(info.fileName());
        }
    }
    QPointer<PallonModule> self(this);
    // The module is the context, so the handler is dropped if the module goes while the panel is
    // open.
    QObject::connect(panel, &QDialog::accepted, this, [self, panel, left, window] {
        const QStringList chosen = panel->selectedFiles();
        if (!self || chosen.isEmpty()) return;
        // One choice fills the side whose button was clicked, and the delegate gets null for the
        // side that did not change.
        if (chosen.size() == 1) {
            (left ? self->iLeftField : self->iRightField) = chosen.first();
            if (self->iDelegate)
                self->iDelegate->NotifyChangeLeftPath(left ? &chosen.first() : nullptr,
                                                      left ? nullptr : &chosen.first());
        } else {
            // Two or more fill both sides, whichever button was clicked: of "a", "b" and "c", "a"
            // goes left, "b" goes right and "c" is left out.
            self->iLeftField = chosen.at(0);
            self->iRightField = chosen.at(1);
            if (self->iDelegate) self->iDelegate->NotifyChangeLeftPath(&chosen.at(0), &chosen.at(1));
        }
        emit self->TextsChanged();
        if (QWidget* top = window ? window : self->iMainView)
            if (QWidget* focus = top->window()->focusWidget()) focus->clearFocus();
        // The check runs 100 ms later, outside the panel's own closing, and the module may have
        // gone by then.
        QTimer::singleShot(100, self, [self] {
            if (self) self->CheckComparedFolders();
        });
        if (self->iDelegate) self->iDelegate->UpdateTitle();
    });
    panel->open();
}

void PallonModule::ShowInfo(QWidget* sender)
{
    if (!iViews) return;
    static const char* const kImages[] = {"equal", "equal2", "notequal", "onLeft", "onRight"};
    for (QLabel* view : iPopover->findChildren<QLabel*>()) {
        const int tag = view->property("tag").toInt();
        // Tags count from 1 and the array from 0, so tag 3 shows "notequal". A label without a tag
        // reads as 0 and is left alone.
        if (tag >= 1 && tag <= 5) view->setPixmap(ImageNamed(Key(kImages[tag - 1])));
    }
    ShowPopover(iPopover, sender);
}

void PallonModule::ShowMore(QWidget* sender)
{
    // Without a loaded view iPopover2 is null, and ShowPopover then does nothing.
    ShowPopover(iPopover2, sender);
}

void PallonModule::ColorBcg(bool plain)
{
    iColorBcg = plain;
    // Plain means one background for the rows, so the alternating colours go off when it is true.
    if (iOutlineView) iOutlineView->setAlternatingRowColors(!plain);
    if (iViews) iViews->ShowIcons();
    emit OutlineReload();
}

void PallonModule::PathSingleClick(const QString& path)
{
    if (!path.isEmpty()) PLFileManager::ShowItems({path});
}

void PallonModule::SetOppositeTo(QObject* field, const QString& path)
{
    if (!iViews) return;
    // The fields are told apart by address: a path coming from the left field goes to the right
    // side and the other way round. For another widget nothing changes and no signal is sent.
    if (field == iViews->ui.iLeftPath)
        iRightField = path;
    else if (field == iViews->ui.iRightPath)
        iLeftField = path;
    else
        return;
    emit TextsChanged();
}

void PallonModule::TabViewDidSelect(int page)
{
    // Stored before the delegate is called, so the delegate already finds the new page in the
    // module.
    iSelectedPage = page;
    if (iDelegate) iDelegate->TabViewDidSelect(page);
    if (iViews) iViews->ui.iPathsView->setIShowFileType(page == 1);
}

void PallonModule::controlTextDidChange(QObject* field)
{
    if (iViews && field == iViews->ui.iFNameFilter) {
        // Typing in the name filter only updates its clear button. It does not touch the compared
        // paths, so the path check is skipped.
        iViews->ui.iFNameFilter->ShowClearButton(!iViews->ui.iFNameFilter->text().isEmpty());
        return;
    }
    CheckComparedFolders();
}

void PallonModule::SetCompareBtn(QAbstractButton* button)
{
    // The overload without arguments runs even for a null button; replacing the form's own button
    // needs both a view and a button.
    SetCompareBtn();
    if (!iViews || !button) return;
    iViews->ui.iCompareBtn->hide();
    QObject::connect(button, &QAbstractButton::clicked, this, [this] { Compare(0); });
}

QColor PallonModule::TableCellColor(const QString& column, int type, bool dark)
{
    const bool left = column == QLatin1String("1"), right = column == QLatin1String("3");
    // An invalid colour means no tint; columns other than "1" and "3" get that for every type.
    if (!left && !right) return {};
    if (type == NDiffItemPL::Changed)
        return dark ? QColor::fromRgbF(0.22f, 0.1f, 0.16f) : QColor::fromRgbF(1.0f, 0.86f, 0.86f);
    // A one-sided line is tinted on its own side only, while a changed one is tinted in both
    // columns.
    if ((left && type == NDiffItemPL::LeftOnly) || (right && type == NDiffItemPL::RightOnly))
        return dark ? QColor::fromRgbF(0.09f, 0.17f, 0.24f) : QColor::fromRgbF(0.86f, 0.9f, 0.98f);
    return {};
}

QColor PallonModule::WillDisplayCell(const QString& column, int row) const
{
    // A row outside iNodes gets no colour; the negative test comes first, before the cast to an
    // unsigned type.
    if (row < 0 || size_t(row) >= iNodes.size()) return {};
    return TableCellColor(column, iNodes[size_t(row)]->iType, OutlineDark());
}
