// The row-state rules: what a finish code makes of a row, which state a
// change really stores, and how a parent follows its children.
#include <gtest/gtest.h>

#include "transfers/NMTMRow.h"
#include "transfers/RowStates.h"

namespace {

struct FinishCase {
    int32_t code;
    bool connClosed;
    int retries;
    int32_t state;
    bool retry;
};

TEST(RowStates, FinishCodeDecidesTheRowState)
{
    const FinishCase cases[] = {
        {0, false, 0, MTM_ROW_FINISHED, false},
        {0, true, 1, MTM_ROW_FINISHED, false},
        // A lost connection or refused login: once more on a pooled client,
        // then an error.
        {8, false, 0, MTM_ROW_WAIT, true},
        {14, false, 0, MTM_ROW_WAIT, true},
        {8, true, 1, MTM_ROW_ERROR, false},
        {14, true, 1, MTM_ROW_ERROR, false},
        {37, false, 0, MTM_ROW_SKIPPED, false},
        {38, false, 0, MTM_ROW_SKIPPED, false},
        {27, false, 0, MTM_ROW_ABORTED, false},
        {54, true, 0, MTM_ROW_ABORTED, false},
        // Another client after a refused login, but not for ever.
        {6, false, 0, MTM_ROW_WAIT, true},
        {6, false, kMaxRetries - 1, MTM_ROW_WAIT, true},
        {6, false, kMaxRetries, MTM_ROW_ERROR, false},
        {8, false, kMaxRetries, MTM_ROW_ERROR, false},
        // Everything else is an error.
        {1, false, 0, MTM_ROW_ERROR, false},
        {4, false, 0, MTM_ROW_ERROR, false},
        {10, false, 0, MTM_ROW_ERROR, false},
        {16, false, 0, MTM_ROW_ERROR, false},
        {59, false, 0, MTM_ROW_ERROR, false},
    };
    for (const FinishCase& c : cases) {
        const SFinishOutcome out = FinishOutcomeOf(c.code, c.connClosed, c.retries);
        EXPECT_EQ(out.state, c.state)
            << "code " << c.code << " closed " << c.connClosed << " retries " << c.retries;
        EXPECT_EQ(out.retry, c.retry) << "code " << c.code;
        EXPECT_EQ(out.notifyError, c.state == MTM_ROW_ERROR) << "code " << c.code;
    }
}

TEST(RowStates, StoredStateRules)
{
    struct Case {
        int32_t old, wanted, stored;
    } cases[] = {
        {MTM_ROW_WAIT, MTM_ROW_WAIT, -1},
        {MTM_ROW_WAIT, MTM_ROW_CONNECT, MTM_ROW_CONNECT},
        // A cancelling row only ends finished, aborted or failed.
        {MTM_ROW_CANCELLING, MTM_ROW_TRANSFER, -1},
        {MTM_ROW_CANCELLING, MTM_ROW_WAIT, -1},
        {MTM_ROW_CANCELLING, MTM_ROW_SKIPPED, -1},
        {MTM_ROW_CANCELLING, MTM_ROW_ABORTED, MTM_ROW_ABORTED},
        {MTM_ROW_CANCELLING, MTM_ROW_ERROR, MTM_ROW_ERROR},
        // A question answered by skipping ends as skipped.
        {MTM_ROW_QUESTION, MTM_ROW_FINISHED, MTM_ROW_SKIPPED},
        {MTM_ROW_QUESTION2, MTM_ROW_FINISHED, MTM_ROW_SKIPPED},
        {MTM_ROW_TRANSFER, MTM_ROW_FINISHED, MTM_ROW_FINISHED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredStateFor(c.old, c.wanted), c.stored) << c.old << " -> " << c.wanted;
}

TEST(RowStates, ParentFollowsItsChildren)
{
    struct Case {
        std::vector<int32_t> children;
        int32_t current, expected;
    } cases[] = {
        {{MTM_ROW_WAIT, MTM_ROW_TRANSFER, MTM_ROW_FINISHED}, MTM_ROW_WAIT, MTM_ROW_TRANSFER},
        {{MTM_ROW_COUNT, MTM_ROW_CONNECT}, MTM_ROW_WAIT, MTM_ROW_COUNT},
        {{MTM_ROW_CONNECT, MTM_ROW_WAIT}, MTM_ROW_WAIT, MTM_ROW_CONNECT},
        // Connecting beside a finished child keeps the parent as it was.
        {{MTM_ROW_CONNECT, MTM_ROW_FINISHED}, MTM_ROW_TRANSFER, MTM_ROW_TRANSFER},
        {{MTM_ROW_WAIT, MTM_ROW_ERROR}, MTM_ROW_TRANSFER, MTM_ROW_WAIT},
        {{MTM_ROW_CANCELLING, MTM_ROW_FINISHED}, MTM_ROW_TRANSFER, MTM_ROW_CANCELLING},
        {{MTM_ROW_ERROR, MTM_ROW_ABORTED, MTM_ROW_FINISHED}, MTM_ROW_TRANSFER, MTM_ROW_ERROR},
        {{MTM_ROW_ABORTED, MTM_ROW_FINISHED}, MTM_ROW_TRANSFER, MTM_ROW_ABORTED},
        {{MTM_ROW_FINISHED, MTM_ROW_SKIPPED}, MTM_ROW_TRANSFER, MTM_ROW_FINISHED},
        {{MTM_ROW_SKIPPED, MTM_ROW_SKIPPED}, MTM_ROW_TRANSFER, MTM_ROW_SKIPPED},
        {{}, MTM_ROW_WAIT, MTM_ROW_SKIPPED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParentStateOf(c.children, c.current), c.expected);
}

TEST(RowStates, RunningAndFinalStates)
{
    for (int32_t s = 0; s <= 10; ++s) {
        const bool running = (s >= 1 && s <= 5) || s == 7;
        EXPECT_EQ(IsRunningRowState(s), running) << s;
        EXPECT_EQ(IsFinalRowState(s), s == 6 || s >= 8) << s;
        EXPECT_EQ(IsActiveRowState(s), s >= 1 && s <= 4) << s;
    }
}

} // namespace

// Most progress messages carry no rate: the rate and the time left of the
// last message that had them stay until new ones come.
TEST(RowProgress, AMessageWithoutRateOrTimeKeepsTheLastOnes)
{
    NMTMRow row(0, QStringLiteral("big.bin"), 1000, MTM_ITEM_FILE, nullptr);
    row.SetProgress(10, 30, 4096, QStringLiteral("30 sec"));
    row.SetProgress(20, -1, -1, QString());
    EXPECT_EQ(row.iRate, 4096);
    EXPECT_EQ(row.iTime, 30);
    EXPECT_EQ(row.pProgress, 20);
    EXPECT_TRUE(row.pSize.contains(QStringLiteral("30 sec"))) << row.pSize.toStdString();
    row.SetProgress(30, 20, 8192, QStringLiteral("20 sec"));
    EXPECT_EQ(row.iRate, 8192);
    EXPECT_EQ(row.iTime, 20);
}
