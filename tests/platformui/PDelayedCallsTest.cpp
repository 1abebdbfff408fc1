/*
 * Checks calls that are filed under a target and a selector name to run later from the event loop,
 * and the ways to withdraw them. Cancelling can cover a whole target, one selector or one selector
 * with one object, and destroying a QObject target withdraws its calls too. To prove that
 * something did not run, the tests wait for another call due no earlier and then look at what was
 * recorded.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <memory>
#include <vector>

#include "UiTestApp.h"
#include "platform/ui/PDelayedCalls.h"

namespace {

struct PlainTarget {
    int value = 0;
};

// A target whose QObject base is not its first base, so that a pointer to the
// QObject part and a pointer to the whole object differ.
struct Mixin {
    virtual ~Mixin() = default;
    int pad = 0;
};
// Mixin has virtual functions and data and comes first, so the QObject part lies at an offset
// within the object.
struct MixedTarget : Mixin, QObject {};

class PDelayedCallsTest : public ::testing::Test {
protected:
    void SetUp() override { UiTestApp::Ensure(); }
};

TEST_F(PDelayedCallsTest, RunsOnceAfterTheDelayInOrderOfDueTime)
{
    QObject target;
    std::vector<int> order;
    // Filed first but due last: the result {1, 2} shows that due time outranks filing order.
    PDelayedCalls::Perform(&target, "Later", 0.05, [&] { order.push_back(2); });
    PDelayedCalls::Perform(&target, "Soon", 0, [&] { order.push_back(1); });
    EXPECT_TRUE(order.empty()); // even a zero delay waits for the event loop
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(PDelayedCalls::PendingCount(&target), 0);
}

TEST_F(PDelayedCallsTest, CancelByTargetAndBySelector)
{
    QObject a, b;
    std::vector<std::string> ran;
    // Builds a callback that appends its label. The label is copied into the callback, while `ran`
    // is held by reference and has to outlive the calls.
    auto log = [&](std::string s) { return [&ran, s] { ran.push_back(s); }; };
    PDelayedCalls::Perform(&a, "Refresh", 0, log("a.Refresh"));
    PDelayedCalls::Perform(&a, "Preview", 0, log("a.Preview"));
    PDelayedCalls::Perform(&a, "Preview", 0, log("a.Preview2"));
    PDelayedCalls::Perform(&b, "Preview", 0, log("b.Preview"));
    PDelayedCalls::Perform(&b, "Refresh", 0, log("b.Refresh"));
    EXPECT_EQ(PDelayedCalls::PendingCount(&a, "Preview"), 2);

    PDelayedCalls::Cancel(&a, "Preview"); // only a's previews
    PDelayedCalls::Cancel(&b);            // everything of b
    EXPECT_EQ(PDelayedCalls::PendingCount(&a), 1);
    EXPECT_EQ(PDelayedCalls::PendingCount(&b), 0);

    // A call filed after the others runs after them.
    QObject sentinel;
    bool done = false;
    PDelayedCalls::Perform(&sentinel, "Sentinel", 0.01, [&] { done = true; });
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return done; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"a.Refresh"}));
}

TEST_F(PDelayedCallsTest, CancelWithObjectLeavesOtherObjectsOfTheSelector)
{
    PlainTarget target;
    int rowA = 0, rowB = 0;
    std::vector<int> ran;
    // The trailing &rowA is the object that CancelWithObject later matches, so two calls with the
    // same target and selector can be told apart.
    PDelayedCalls::Perform(
        &target, "Preview", 0, [&] { ran.push_back(1); }, &rowA);
    PDelayedCalls::Perform(
        &target, "Preview", 0, [&] { ran.push_back(2); }, &rowB);
    PDelayedCalls::CancelWithObject(&target, "Preview", &rowA);
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, (std::vector<int>{2}));
    // PlainTarget is no QObject and cannot announce its destruction, so its calls are withdrawn by
    // hand before it leaves scope.
    PDelayedCalls::Cancel(&target);
}

TEST_F(PDelayedCallsTest, DestroyedQObjectTargetCancelsItsCalls)
{
    bool ran = false;
    bool other = false;
    QObject keeper;
    {
        auto target = std::make_unique<MixedTarget>();
        PDelayedCalls::Perform(target.get(), "Free", 0, [&] { ran = true; });
        // Named through its QObject part, the same target.
        QObject* asObject = target.get();
        EXPECT_EQ(PDelayedCalls::PendingCount(asObject), 1);
        // Filed after the target's call with the same zero delay, so once it has run, the other
        // would have had its turn.
        PDelayedCalls::Perform(&keeper, "Keep", 0, [&] { other = true; });
    }
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return other; }));
    EXPECT_FALSE(ran);
}

TEST_F(PDelayedCallsTest, ACallMayFileAndCancelCallsOfItsOwnTarget)
{
    QObject target;
    int runs = 0;
    bool cancelledRan = false;
    // The function files itself again by reference and must outlive its pending calls. Runs one
    // and two each file another; the third makes ++runs equal 3 and stops the chain.
    std::function<void()> again = [&] {
        if (++runs < 3) PDelayedCalls::Perform(&target, "Again", 0, again);
    };
    PDelayedCalls::Perform(&target, "Again", 0, again);
    PDelayedCalls::Perform(&target, "Victim", 0.02, [&] { cancelledRan = true; });
    // Runs at once and withdraws a call of the same target due at 0.02, while the target's calls
    // are being worked through.
    PDelayedCalls::Perform(&target, "Killer", 0, [&] { PDelayedCalls::Cancel(&target, "Victim"); });
    bool sentinel = false;
    // Due at 0.04, after the victim's 0.02, so a victim that was still pending would have run by
    // then.
    PDelayedCalls::Perform(&target, "Sentinel", 0.04, [&] { sentinel = true; });
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return runs == 3 && sentinel; }));
    EXPECT_FALSE(cancelledRan);
}

} // namespace
