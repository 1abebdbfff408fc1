// The name-filter field and its clear button.
#include <QApplication>
#include <QSignalSpy>
#include <QToolButton>

#include "PLDefaults.h"
#include "controls/NTextFieldPL.h"
#include "tests/platformui/UiTestApp.h"

namespace {

// Each test gets a 200 by 24 field in a shown window, with in-memory defaults installed as the
// shared ones, so stored values can't leak from one test to the next.
struct FilterField : ::testing::Test {
    FilterField()
    {
        UiTestApp::Ensure();
        PLDefaults::SetShared(&defaults);
        window.resize(300, 50);
        field = new NTextFieldPL(&window);
        field->setGeometry(10, 10, 200, 24);
        window.show();
    }
    // The shared pointer refers to a member of this fixture, so it is cleared before the members
    // are destroyed.
    ~FilterField() override { PLDefaults::SetShared(nullptr); }
    PLMemoryDefaults defaults;
    QWidget window;
    // The window is its parent and deletes it.
    NTextFieldPL* field = nullptr;
};

TEST_F(FilterField, ClearEmptiesHidesAndForgetsTheStoredFilter)
{
    EXPECT_TRUE(field->iButton->isHidden());
    defaults.SetString(QStringLiteral("filenameFilter"), QStringLiteral("*.txt"));
    field->setText(QStringLiteral("*.txt"));
    field->ShowClearButton(true);
    EXPECT_FALSE(field->iButton->isHidden());
    // Created after the text was set, so the count of 1 below covers the click alone.
    QSignalSpy changed(field, &QLineEdit::textChanged);

    field->iButton->click();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->iButton->isHidden());
    EXPECT_EQ(defaults.String(QStringLiteral("filenameFilter")), QString());
    // Whoever binds the field sees the change.
    EXPECT_EQ(changed.count(), 1);

    // Waking with text keeps the button, without it hides it.
    field->setText(QStringLiteral("a"));
    field->awakeFromNib();
    EXPECT_FALSE(field->iButton->isHidden());
}

TEST_F(FilterField, TheButtonHasTheRightTwentyPointsToItself)
{
    EXPECT_EQ(field->textMargins().right(), NTextCellPL::kButtonWidth);
    // In the field's own coordinates: 200 - 20 = 180, over the full height of 24.
    EXPECT_EQ(field->iButton->geometry(), QRect(180, 0, 20, 24));
    // The window is shown, so Qt delivers the resize event at once and no event loop turn is
    // needed. The button moves to 150 - 20 = 130.
    field->resize(150, 24);
    EXPECT_EQ(field->iButton->geometry(), QRect(130, 0, 20, 24));
    EXPECT_EQ(NTextCellPL::RectWithoutButtons(QRect(3, 4, 100, 20)), QRect(3, 4, 80, 20));
    // No text cursor over the field.
    EXPECT_EQ(field->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FilterField, ReadOnlyTextIsGrey)
{
    const QColor text = QApplication::palette(field).color(QPalette::Text);
    EXPECT_EQ(field->palette().color(QPalette::Text), text);
    field->setReadOnly(true);
    const QColor grey = field->palette().color(QPalette::Text);
    EXPECT_NE(grey, text);
    // Either of two greys passes, and the stream prints the actual colour on failure.
    EXPECT_TRUE(grey == QColor(142, 142, 147) || grey == QColor(152, 152, 157)) << grey.name().toStdString();
    field->setReadOnly(false);
    EXPECT_EQ(field->palette().color(QPalette::Text), text);
}

} // namespace
