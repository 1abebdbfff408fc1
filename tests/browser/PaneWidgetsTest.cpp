// The small widgets of the panes on the offscreen platform: scroll bars
// that share their row, the gauge's colours read from its pixels, the room
// the text cells keep for their buttons, the embedded button's menus, the
// focus-less buttons and the borderless panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "browser/FvBorderlessWindow.h"
#include "browser/NButtonInCombo.h"
#include "browser/NComboBox.h"
#include "browser/NFocusButton.h"
#include "browser/NProgress.h"
#include "browser/NScroller.h"
#include "browser/NTextCell.h"

namespace {

// Counts the layout requests a widget receives.
class LayoutCounter : public QObject {
public:
    int requests = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) ++requests;
        // False lets the event go on to the widget, so counting does not disturb the layout.
        return false;
    }
};

TEST(PaneWidgets, ScrollerLeavesThePlacardItsLeadingPoints)
{
    QScrollArea area;
    // Without a frame the full 500 points are shared by the placard and the bar, which makes the
    // sums below exact: 170 + 330, later 200 + 300.
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* scroller = new NScroller(&area);
    auto* placard = new QLabel(QStringLiteral("3 of 9 selected"));
    scroller->SetPlacard(placard);
    area.resize(500, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // Layout requests are posted events and take effect only when the event loop runs, so each
    // change of size is followed by this call.
    QApplication::processEvents();
    EXPECT_EQ(scroller->PlacardSize(), 170);
    EXPECT_EQ(placard->geometry(), QRect(0, 0, 170, scroller->height()));
    EXPECT_EQ(scroller->x(), 170);
    EXPECT_EQ(scroller->width(), 330);

    LayoutCounter counter;
    // Installed after the first layout has settled, so the counter starts from a quiet state.
    scroller->parentWidget()->installEventFilter(&counter);
    scroller->SetPlacardSize(170);
    QApplication::processEvents();
    EXPECT_EQ(counter.requests, 0) << "the same width lays nothing out again";

    scroller->SetPlacardSize(200);
    QApplication::processEvents();
    EXPECT_GT(counter.requests, 0);
    EXPECT_EQ(placard->width(), 200);
    EXPECT_EQ(scroller->x(), 200);
    EXPECT_EQ(scroller->width(), 300);
}

TEST(PaneWidgets, VerticalScrollerKeepsItsLowestPointsForTheButtonAndScrollsByLines)
{
    QPlainTextEdit text;
    text.setFrameShape(QFrame::NoFrame);
    QStringList lines;
    // Far more lines than fit in 300 points, so the bar has a range to scroll through.
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    text.setPlainText(lines.join('\n'));
    auto* scroller = new NScrollerV;
    auto* button = new QToolButton;
    scroller->SetButton(button);
    scroller->SetDocument(&text);
    text.resize(300, 300);
    text.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&text));
    QApplication::processEvents();
    // SetDocument has made the scroller the editor's own vertical bar; the geometry checks below
    // depend on it.
    ASSERT_EQ(text.verticalScrollBar(), scroller);
    EXPECT_EQ(button->height(), NScrollerV::kButtonHeight);
    // The button starts where the bar ends, and the two together fill the height of the parent
    // they share.
    EXPECT_EQ(button->y(), scroller->height());
    EXPECT_EQ(scroller->y(), 0);
    EXPECT_EQ(scroller->height() + NScrollerV::kButtonHeight, scroller->parentWidget()->height());

    // The line-down arrow is at the bar's lower end, the line-up one above it.
    const int before = scroller->value();
    // Three points above the bar's lower edge, inside the line-down arrow. One click moves the
    // value by a single step, not by a page.
    QTest::mouseClick(scroller, Qt::LeftButton, {}, QPoint(scroller->width() / 2, scroller->height() - 3));
    EXPECT_EQ(scroller->value(), before + scroller->singleStep());
}

// The colour at the middle of the gauge's left and right quarters.
std::pair<QColor, QColor> Halves(NProgress& gauge)
{
    // Reads the painted result. Positions are taken from the image's own size, so they hold at
    // other pixel ratios; at 200 by 12 the samples are at x = 50 and x = 150.
    const QImage image = gauge.grab().toImage();
    const int y = image.height() / 2;
    return {image.pixelColor(image.width() / 4, y), image.pixelColor(image.width() * 3 / 4, y)};
}

TEST(PaneWidgets, GaugeTurnsRedAtTheCriticalLevel)
{
    NProgress gauge;
    gauge.resize(200, 12);
    gauge.SetCritical(50);
    const QColor empty = QColor::fromRgbF(0.8f, 0.8f, 0.8f);
    struct Case {
        double value;
        QColor filled;
    };
    // The level itself counts as critical: 50 is red and 49.9 is still green.
    for (const Case& c : {Case{50, Qt::red}, Case{49.9, Qt::green}, Case{80, Qt::red}}) {
        gauge.SetValue(c.value);
        const auto [left, right] = Halves(gauge);
        EXPECT_EQ(left, c.filled) << c.value;
        // The right sample is at three quarters of the width. At 50 the fill ends at x = 100 and
        // leaves it empty; at 80 it reaches x = 160 and covers it, so the empty colour is not
        // expected then.
        if (c.value < 75) {
            EXPECT_EQ(right, empty) << c.value;
        }
    }
    gauge.SetAutoColor(true);
    gauge.SetValue(49.9);
    const QColor automatic = Halves(gauge).first;
    EXPECT_EQ(automatic.hsvHue(), QColor(Qt::green).hsvHue());
    // Below the critical level the automatic colour keeps green's hue and darkens as the value
    // grows: 1 - 0.5 * 0.499 is about 0.75.
    EXPECT_NEAR(automatic.valueF(), 1 - 0.5 * 0.499, 0.01);
}

TEST(PaneWidgets, GaugeWithoutACriticalLevelNeverShowsRed)
{
    NProgress gauge;
    gauge.resize(200, 12);
    // A fill of 60 covers the left sample, and no level has been set that could turn it red.
    gauge.SetValue(60);
    EXPECT_EQ(Halves(gauge).first, QColor(Qt::green));
}

TEST(PaneWidgets, SegmentGaugeDrawsItsRulerUnderTheSegments)
{
    NProgress gauge;
    gauge.resize(200, 40);
    gauge.SetLIStyle(true);
    gauge.SetValue(50);
    gauge.SetCritical(75);
    gauge.SetShowCritical(true);
    gauge.SetLabelMin(QStringLiteral("0"), QStringLiteral("100"), QStringLiteral("75"));
    const QImage image = gauge.grab().toImage();
    const QColor segment = image.pixelColor(20, 8);
    // Compared as a ratio, so the exact shade of a segment may change as long as green clearly
    // leads.
    EXPECT_GT(segment.green(), 2 * segment.red()) << "filled segments are green below the level";
    // A level of 75 on a gauge 200 wide falls at x = 150. The mark is read at y = 8 among the
    // segments and its ruler line at y = 18 below them.
    EXPECT_EQ(image.pixelColor(150, 8), QColor(Qt::red)) << "the critical mark";
    EXPECT_EQ(image.pixelColor(150, 18).rgb(), QColor::fromRgbF(0.37f, 0.37f, 0.37f).rgb())
        << "its ruler mark";
}

int CursorX(const QLineEdit& field)
{
    // With the cursor at position 0 this is the x at which the text begins, including what the
    // style adds by itself.
    return field.inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
}

TEST(PaneWidgets, TextCellsKeepRoomForTheirButtons)
{
    struct Case {
        const char* name;
        std::function<QLineEdit*()> make;
        int leading;
        int trailing;
    };
    const Case cases[] = {
        {"text cell, tag 1", [] { return new NTextCell(1); }, 0, 26},
        {"text cell, tag 0", [] { return new NTextCell(0); }, 20, 26},
        {"combo box cell", [] { return new NComboBoxCell; }, 20, 0},
        {"secure cell", [] { return new NSecureTextCell; }, 0, 26},
    };
    // The yardstick: a plain field has the style's own inset too, so subtracting its cursor
    // position leaves just the room kept for the leading button.
    QLineEdit plain;
    plain.resize(200, 24);
    plain.setText(QStringLiteral("abc"));
    plain.setCursorPosition(0);
    for (const Case& c : cases) {
        // The cells have no parent, so the pointer deletes each one at the end of its round.
        std::unique_ptr<QLineEdit> cell(c.make());
        cell->resize(200, 24);
        cell->setText(QStringLiteral("abc"));
        cell->setCursorPosition(0);
        const QMargins margins = cell->textMargins();
        EXPECT_EQ(margins.left(), c.leading) << c.name;
        EXPECT_EQ(margins.right(), c.trailing) << c.name;
        // The text itself starts after the leading button.
        EXPECT_EQ(CursorX(*cell) - CursorX(plain), c.leading) << c.name;
    }
    NSecureTextCell secure;
    EXPECT_EQ(secure.echoMode(), QLineEdit::Password);
}

TEST(PaneWidgets, ReadOnlyCellsShowGreyText)
{
    NTextCell cell(1);
    // Taken before the cell turns read-only, to show that the change back restores this very
    // colour and not some default.
    const QColor editable = cell.palette().color(QPalette::Text);
    cell.setReadOnly(true);
    EXPECT_EQ(cell.palette().color(QPalette::Text), QColor(Qt::gray));
    cell.setReadOnly(false);
    EXPECT_EQ(cell.palette().color(QPalette::Text), editable);
}

class MenuDelegate : public NButtonInComboDelegate {
public:
    QMenu* GetButtonMenuFor(NButtonInCombo*) override { return menu; }
    // Null means that there is no menu to open, and the button then acts as a plain one.
    QMenu* menu = nullptr;
};

class EmbeddedButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        iWindow.resize(400, 100);
        iField = new NTextCell(1, &iWindow);
        iField->setGeometry(20, 20, 240, 24);
        iButton = new NButtonInCombo(iField);
        // In a field 240 wide the button covers x = 218 to 238, within the 26 points that a text
        // cell with tag 1 keeps free at its end.
        iButton->setGeometry(iField->width() - 22, 2, 20, 20);
        iButton->setIDelegate(&iDelegate);
        iButton->setITextField(iField);
        // With this policy Qt emits a signal in place of opening a menu, so context menu requests
        // can be counted.
        iButton->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(iButton, &QWidget::customContextMenuRequested, [this] { ++iContextMenus; });
        iMenu.addAction(QStringLiteral("Recent server"));
        iWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&iWindow));
    }
    // Presses the button; answers the menu that opened (and closes it).
    QWidget* Press(Qt::KeyboardModifiers modifiers)
    {
        QPointer<QWidget> popup;
        QRect shownAt;
        // Set before the click, because a menu that runs its own event loop would hold up
        // mouseClick until something closes it. The timer fires inside that loop, notes the popup
        // and its place, and closes it.
        QTimer::singleShot(50, [&] {
            popup = QApplication::activePopupWidget();
            if (popup != nullptr) {
                shownAt = popup->geometry();
                popup->close();
            }
        });
        QTest::mouseClick(iButton, Qt::LeftButton, modifiers);
        // Longer than the timer's 50 ms. If no menu opens, mouseClick returns at once, and the
        // timer must still fire before the locals it refers to are gone.
        QTest::qWait(100);
        iShownAt = shownAt;
        return popup;
    }

    QWidget iWindow;
    NTextCell* iField;
    NButtonInCombo* iButton;
    MenuDelegate iDelegate;
    QMenu iMenu;
    QRect iShownAt;
    int iContextMenus = 0;
};

TEST_F(EmbeddedButton, ControlClickOpensTheContextMenuNotTheButtonMenu)
{
    // A menu is on offer, so a null result from Press shows that the Control key kept it closed.
    iDelegate.menu = &iMenu;
    EXPECT_EQ(Press(Qt::ControlModifier), nullptr);
    EXPECT_EQ(iContextMenus, 1);
}

TEST_F(EmbeddedButton, ClickOpensTheDelegatesMenuUnderTheField)
{
    iDelegate.menu = &iMenu;
    EXPECT_EQ(Press(Qt::NoModifier), &iMenu);
    EXPECT_EQ(iContextMenus, 0);
    EXPECT_TRUE(iField->hasFocus());
    // An open popup can take the mouse release for itself; the button must not be left looking
    // pressed.
    EXPECT_FALSE(iButton->isDown());
    // The menu is at least ten points wider than the field: 250 for a field of 240.
    EXPECT_EQ(iMenu.minimumWidth(), iField->width() + 10);
    const QPoint fieldBottomLeft = iField->mapToGlobal(QPoint(0, iField->height()));
    EXPECT_EQ(iShownAt.left(), fieldBottomLeft.x() - 2) << "left-aligned with the field";
    // The button's lower edge is at 22 within the field, so the menu's top is at 32, eight points
    // below the field's own lower edge.
    EXPECT_EQ(iShownAt.top(), iButton->mapToGlobal(QPoint(0, iButton->height() + 10)).y());
}

TEST_F(EmbeddedButton, WithoutAMenuOrWhenDisabledItIsAPlainButton)
{
    int clicks = 0;
    QObject::connect(iButton, &QToolButton::clicked, [&clicks] { ++clicks; });
    // The delegate's menu is still null here, so the press goes through as an ordinary click and
    // is counted once.
    EXPECT_EQ(Press(Qt::NoModifier), nullptr);
    EXPECT_EQ(clicks, 1);
    iDelegate.menu = &iMenu;
    iButton->setEnabled(false);
    EXPECT_EQ(Press(Qt::NoModifier), nullptr);
    EXPECT_EQ(Press(Qt::ControlModifier), nullptr);
    EXPECT_EQ(iContextMenus, 0);
}

// A move of the mouse with no button down (offscreen, QTest only moves the
// cursor).
void Hover(QWidget& widget, QPoint at)
{
    // A move is caused by no button, and none is held, so the widget sees a hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

TEST(PaneWidgets, ComboBoxShowsItsCursorPastItsFirstTwentyPoints)
{
    QWidget window;
    // The window owns the combo box and deletes it; the reference merely saves writing a pointer.
    auto& combo = *new NComboBox(&window);
    combo.addItem(QStringLiteral("ftp.example.org"));
    combo.resize(200, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(combo.iCursor().has_value());
    EXPECT_EQ(combo.iCursor()->shape(), Qt::ArrowCursor);
    combo.setICursor(QCursor(Qt::PointingHandCursor));
    Hover(combo, QPoint(100, 12));
    EXPECT_EQ(combo.cursor().shape(), Qt::PointingHandCursor);
    Hover(combo, QPoint(10, 12));
    // At x = 10 the cursor is taken off again, so the first twenty points show whatever Qt would
    // show there.
    EXPECT_FALSE(combo.testAttribute(Qt::WA_SetCursor));
    // Moves back to where the cursor is set. Without this the attribute would already be clear,
    // and the last check would prove nothing.
    Hover(combo, QPoint(100, 12));
    combo.setICursor(std::nullopt);
    EXPECT_FALSE(combo.testAttribute(Qt::WA_SetCursor)) << "none leaves Qt's cursors";
}

TEST(PaneWidgets, FocusButtonsLeaveTheFocusWhereItIs)
{
    QWidget window;
    auto* list = new QLineEdit(&window);
    auto* button = new NFocusButton(&window);
    auto* popUp = new NPopUpFocusButton(&window);
    button->move(0, 40);
    popUp->move(0, 80);
    popUp->addItem(QStringLiteral("/home"));
    window.show();
    window.activateWindow();
    // hasFocus is true only in the active window, so the checks below need it to be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(list->hasFocus()) << "a click";
    // The list is the one widget here that accepts Tab, so the focus goes round and comes back to
    // it.
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_TRUE(list->hasFocus()) << "Tab passes both by";
}

TEST(PaneWidgets, BorderlessPanelIsTranslucentTellsBeforeOpeningAndDragsByItsBackground)
{
    FvBorderlessWindow panel;
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_NEAR(panel.windowOpacity(), 0.85, 0.01);
    // Starts as true, so the later check fails if the signal never comes as well as if it comes
    // too late.
    bool visibleWhenTold = true;
    QObject::connect(&panel, &FvBorderlessWindow::WindowWillOpen,
                     [&] { visibleWhenTold = panel.isVisible(); });
    panel.resize(200, 100);
    panel.move(100, 100);
    panel.OrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_FALSE(visibleWhenTold);

    QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(10, 10));
    // Built by hand to carry the left button as held down, which is what makes the move a drag.
    QMouseEvent drag(QEvent::MouseMove, QPointF(40, 30), panel.mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &drag);
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(40, 30));
    // The pointer went from (10, 10) to (40, 30), so the panel moves by (30, 20), from (100, 100)
    // to (130, 120).
    EXPECT_EQ(panel.pos(), QPoint(130, 120));
    panel.PerformClose();
    EXPECT_FALSE(panel.isVisible());
}

} // namespace
