// The information popover: its do-not-show key and its life.
#include <QCheckBox>
#include <QLabel>
#include <QPointer>

#include "PLDefaults.h"
#include "controls/NPopoverInfo.h"
#include "tests/platformui/UiTestApp.h"

namespace {

// Runs the popover against an in-memory defaults store, so the key it reads and writes can be
// checked directly. The fixture installs the store as the shared one, shows a window with an
// anchor, and ShowInfo then gives either a popover or null depending on the key. A QPointer
// follows each popover, and deferred deletes are flushed after it is dismissed to see that it is
// gone.
const QString kKey = QStringLiteral("tipCompareShown");

struct PopoverInfo : ::testing::Test {
    PopoverInfo()
    {
        UiTestApp::Ensure();
        PLDefaults::SetShared(&defaults);
        window.setGeometry(100, 100, 400, 300);
        anchor = new QWidget(&window);
        anchor->setGeometry(50, 40, 100, 30);
        window.show();
    }
    // The body runs before the members are destroyed, so the shared pointer is cleared while
    // defaults still exists.
    ~PopoverInfo() override { PLDefaults::SetShared(nullptr); }
    // Delivers pending deleteLater requests at once, without returning to an event loop.
    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    PLMemoryDefaults defaults;
    QWidget window;
    QWidget* anchor = nullptr;
};

TEST_F(PopoverInfo, KeySetShowsNothing)
{
    defaults.SetBool(kKey, true);
    EXPECT_EQ(NPopoverInfo::ShowInfo(QStringLiteral("Hello"), anchor, anchor->rect(), kKey), nullptr);
    EXPECT_TRUE(window.findChildren<NPopoverInfo*>().isEmpty());
}

TEST_F(PopoverInfo, ShownBelowTheRectangleUntilClosedThenGone)
{
    QPointer<NPopoverInfo> popover =
        NPopoverInfo::ShowInfo(QStringLiteral("Größen von Ordnern"), anchor, QRect(10, 5, 40, 20), kKey);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(popover->windowFlags() & Qt::Popup);
    EXPECT_EQ(popover->iMessage->text(), QStringLiteral("Größen von Ordnern"));
    EXPECT_FALSE(popover->iDontShowBtn->isChecked());
    EXPECT_EQ(popover->iDontShow, kKey);
    // The rectangle starts at y 5 and is 20 high, so 5 + 20 = 25 is the first row below it.
    EXPECT_GE(popover->y(), anchor->mapToGlobal(QPoint(0, 25)).y());
    popover->close();
    FlushDeletes();
    EXPECT_FALSE(popover);
    // Closed unchecked: it shows again next time.
    EXPECT_FALSE(defaults.Bool(kKey));
    popover = NPopoverInfo::ShowInfo(QStringLiteral("again"), anchor, anchor->rect(), kKey);
    ASSERT_TRUE(popover);

    // Closed checked: never again.
    popover->iDontShowBtn->setChecked(true);
    // Hiding has to store the key and delete the popover just as closing does.
    popover->hide();
    FlushDeletes();
    EXPECT_FALSE(popover);
    EXPECT_TRUE(defaults.Bool(kKey));
    EXPECT_EQ(NPopoverInfo::ShowInfo(QStringLiteral("third"), anchor, anchor->rect(), kKey), nullptr);
}

TEST(PopoverInfoOwner, TheViewsWindowOwnsAnOpenPopover)
{
    UiTestApp::Ensure();
    PLMemoryDefaults defaults;
    PLDefaults::SetShared(&defaults);
    auto window = std::make_unique<QWidget>();
    auto* anchor = new QWidget(window.get());
    window->show();
    QPointer<NPopoverInfo> popover =
        NPopoverInfo::ShowInfo(QStringLiteral("x"), anchor, anchor->rect(), kKey);
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->parentWidget(), window.get());
    // No flush here: a parent deletes its children directly.
    window.reset();
    EXPECT_FALSE(popover);
    PLDefaults::SetShared(nullptr);
}

} // namespace
