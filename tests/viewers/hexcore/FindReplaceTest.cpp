// The find banner's operations over byte arrays, typed byte counts, and the
// test of a selection move.
#include "CByteArray.h"
#include "CByteCount.h"
#include "CFindReplace.h"
#include "CMemorySlice.h"
#include "CProgressTracker.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// The range {0, 0} is empty, so the insertion replaces nothing and the array ends up holding just
// the text.
CByteArray Bytes(const std::string& text)
{
    CByteArray array;
    array.InsertBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), {0, 0});
    return array;
}

std::string Text(const CByteArray& array)
{
    std::vector<uint8_t> bytes = array.BytesInRange({0, array.Length()});
    return std::string(bytes.begin(), bytes.end());
}

TEST(ByteCountTest, ParsesCountsWithUnits)
{
    struct Case {
        const char* text;
        bool valid;
        uint64_t value;
        bool negative;
    };
    // A letter alone or with b counts in powers of 1000, and an added i makes it powers of 1024:
    // "0x10 ki" is 16 * 1024 = 16384. A leading 0 means octal, so "010" is 8. The limit is 64
    // bits: 15 * 2^60 fits, while 16 * 2^60 is 2^64 and is refused, as is 19 * 10^18.
    const Case cases[] = {
        {"4096", true, 4096, false},
        {"4k", true, 4000, false},
        {"4 KB", true, 4000, false},
        {"4 KiB", true, 4096, false},
        {"4kib", true, 4096, false},
        {"0x10 ki", true, 16384, false},
        {"010", true, 8, false},
        {"- 12", true, 12, true},
        {"  -7  ", true, 7, true},
        {"-0", true, 0, true},
        {"5 b", true, 5, false},
        {"2 mb", true, 2000000, false},
        {"1 MiB", true, 1 << 20, false},
        {"6 ei", true, 6ull << 60, false},
        {"15 EiB", true, 15ull << 60, false},
        {"18446744073709551615", true, UINT64_MAX, false},
        {"16 ei", false, 0, false},
        {"19 e", false, 0, false},
        {"18446744073709551616", false, 0, false},
        {"12 bytes", false, 0, false},
        {"3z", false, 0, false},
        {"1 zi", false, 0, false},
        {"1 yib", false, 0, false},
        {"--1", false, 0, false},
        {"- -1", false, 0, false},
        {"", false, 0, false},
        {"k", false, 0, false},
        {"+5", false, 0, false},
        {"4 kk", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both outputs start with wrong answers: 99 shows whether a refused text left the value
        // alone, and the inverted sign fails the check unless the parser sets it.
        uint64_t value = 99;
        bool negative = !c.negative;
        EXPECT_EQ(ParseByteCount(c.text, &value, &negative), c.valid);
        EXPECT_EQ(value, c.valid ? c.value : 99u);
        if (c.valid) {
            EXPECT_EQ(negative, c.negative);
        }
    }
}

TEST(FindReplaceTest, SearchStartsNextToTheSelectionAndWrapsOnce)
{
    // Matches of "ab" at 0, 4 and 10.
    const CByteArray haystack = Bytes("abxxabxxxxab"), needle = Bytes("ab");
    struct Case {
        uint64_t lo, hi;
        bool forwards;
        uint64_t found;
    };
    // A match must lie wholly on one side of the selection. From {5, 5} the match at 4 covers
    // bytes 4 and 5 and straddles the caret, so the search goes on to 10. From {1, 1} backwards
    // the match at 0 reaches past the caret, so it wraps to 10. With {0, 12} selected no bytes are
    // left to search.
    const Case cases[] = {
        {12, 12, true, 0},  // caret at the end: the first range is empty
        {0, 0, true, 0},    // caret at the start
        {1, 1, true, 4},    // next after the caret
        {4, 6, true, 10},   // the selected match is skipped
        {5, 5, true, 10},   // bytes overlapping the selection are not found
        {11, 11, true, 0},  // wraps to the start
        {10, 10, false, 4}, // the last match before the selection
        {2, 2, false, 0},
        {1, 1, false, 10}, // wraps to the last match after it
        {0, 12, true, CByteArray::kNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << "-" << c.hi << (c.forwards ? " forwards" : " backwards"));
        CProgressTracker tracker;
        std::optional<uint64_t> found =
            FindBytesInRanges(needle, haystack, FindRanges(c.lo, c.hi, 12, c.forwards), c.forwards, tracker);
        // A search that ran to its end has a value even without a match, namely kNotFound; an
        // empty optional means it was cancelled.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, c.found);
        // The maximum is the full data length whatever is selected, even when all 12 bytes are.
        EXPECT_EQ(tracker.MaxProgress(), 12u);
    }
    CProgressTracker cancelled;
    cancelled.RequestCancel();
    EXPECT_FALSE(FindBytesInRanges(needle, haystack, FindRanges(0, 0, 12, true), true, cancelled));
}

// Matches are found across the 1 MiB blocks the search reads, in both
// directions.
TEST(FindReplaceTest, MatchesAcrossBlockEdgesAreFound)
{
    // The 5 extra bytes make a short last block. The 16-byte pattern is split 7 + 9 at the first
    // edge, 1 + 15 at the second, and 11 + 5 at the third, where it also ends the data.
    const uint64_t length = (3 << 20) + 5;
    const std::string pattern = "0123456789abcdef";
    for (uint64_t at : {uint64_t(0), uint64_t((1 << 20) - 7), uint64_t((2 << 20) - 1), length - 16}) {
        SCOPED_TRACE(at);
        // The filler does not occur in the pattern, so there is a single match and both directions
        // must agree on it.
        std::vector<uint8_t> bytes(length, 'x');
        std::copy(pattern.begin(), pattern.end(), bytes.begin() + long(at));
        CByteArray haystack(std::make_shared<CMemorySlice>(std::move(bytes)));
        for (bool forwards : {true, false}) {
            CProgressTracker tracker;
            // Nothing lies before caret 0, so the backwards search has to wrap to find the match.
            EXPECT_EQ(FindBytesInRanges(Bytes(pattern), haystack, FindRanges(0, 0, length, forwards),
                                        forwards, tracker),
                      at);
        }
    }
}

TEST(FindReplaceTest, ReplaceAllTakesMatchesLeftToRightInOneCopy)
{
    struct Case {
        const char* data;
        const char* needle;
        const char* replacement;
        const char* result;
    };
    // Matches do not overlap: in "aaaa" they are at 0 and 2, not 1. In "aaa" the match at 0 is
    // taken and the last byte stays, giving "ba"; working from the right would give "ab".
    const Case cases[] = {
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "b", "ba"},
        {"xaay", "aa", "", "xy"}, // an empty replacement deletes
        {"abcab", "ab", "LONGER", "LONGERcLONGER"},
        {"ab", "ab", "z", "z"}, // the match that ends the data
        {"nothing", "q", "z", "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const CByteArray haystack = Bytes(c.data);
        CProgressTracker tracker;
        std::shared_ptr<CByteArray> result =
            ReplaceAllBytes(Bytes(c.needle), haystack, Bytes(c.replacement), tracker);
        // Data without a match still yields a copy, since null stands for a cancelled run.
        ASSERT_TRUE(result);
        EXPECT_EQ(Text(*result), c.result);
        EXPECT_EQ(Text(haystack), c.data); // the copy is edited, not the haystack
    }
    CProgressTracker cancelled;
    cancelled.RequestCancel();
    EXPECT_EQ(ReplaceAllBytes(Bytes("a"), Bytes("aaa"), Bytes("b"), cancelled), nullptr);
}

TEST(FindReplaceTest, SelectionMovesOnlyWithinTheData)
{
    struct Case {
        std::vector<CByteRange> ranges;
        uint64_t amount;
        bool negative;
        bool valid;
    };
    // The data is 100 bytes long. {10, 5} ends at 15, so 85 is the furthest it can go forwards.
    // {99, 1} already touches the end and blocks a move that {10, 5} alone could make. With
    // UINT64_MAX, 10 + amount would wrap round to 9 and seem to fit, so the sum must not be
    // trusted unchecked.
    const Case cases[] = {
        {{{10, 5}}, 10, true, true},  // back to offset 0
        {{{10, 5}}, 11, true, false}, // one more
        {{{10, 5}}, 0, false, true},  // forwards by 0
        {{{10, 5}}, 85, false, true}, // up to the end
        {{{10, 5}}, 86, false, false},         {{{10, 5}, {50, 0}}, 45, false, true},
        {{{10, 5}, {99, 1}}, 1, false, false}, // every range must fit
        {{{10, 5}}, UINT64_MAX, false, false}, // no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(MovingRangesIsValid(c.ranges, c.amount, c.negative, 100), c.valid)
            << c.amount << (c.negative ? " back" : " forwards");
}

} // namespace
