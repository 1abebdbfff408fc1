// Attributes (bookmarks) move with the bytes through edits, copies and the
// re-reading of a saved file.
#include "CByteArray.h"
#include "CMemorySlice.h"
#include "CRandomDataSlice.h"
#include <gtest/gtest.h>

namespace {

// Backs the array with a single generated slice, because these tests compare attribute ranges and
// never look at byte values.
CByteArray Bytes(uint64_t length)
{
    return CByteArray(std::make_shared<CRandomDataSlice>(1, length));
}

struct MoveCase {
    const char* what;
    // The range that gets replaced. Length 0 makes the case a pure insertion, and a newLength of 0
    // makes it a pure deletion.
    CByteRange edit;
    uint64_t newLength;
    CByteRange expected; // NotFound: the bookmark is gone
};

class AttributeMoveTest : public testing::TestWithParam<MoveCase> {};

// A bookmark over [100, 110) of 1000 bytes, then one edit.
TEST_P(AttributeMoveTest, BookmarkFollowsItsBytes)
{
    const MoveCase& c = GetParam();
    CByteArray array = Bytes(1000);
    array.Attributes().SetRangeOfBookmark(1, {100, 10});
    // With newLength 0 this vector is empty, so the InsertBytes call below only removes the edit
    // range.
    std::vector<uint8_t> bytes(c.newLength, 0x11);
    ASSERT_TRUE(array.InsertBytes(bytes.data(), bytes.size(), c.edit));
    EXPECT_EQ(array.Attributes().RangeOfBookmark(1), c.expected) << c.what;
}

// An insertion at the bookmark's start pushes it along, one inside widens it, and one at its end
// leaves it alone. Where old bytes are replaced, the bookmark keeps its offsets as far as the new
// bytes reach: replacing [100, 110) by 4 bytes leaves {100, 4}. Replacing [95, 105) by 2 bytes
// loses the marked bytes 100 to 104, and the other five follow the new bytes, at 97.
INSTANTIATE_TEST_SUITE_P(Edits, AttributeMoveTest,
                         testing::Values(MoveCase{"insert before", {10, 0}, 5, {105, 10}},
                                         MoveCase{"insert at its start", {100, 0}, 5, {105, 10}},
                                         MoveCase{"insert inside", {104, 0}, 5, {100, 15}},
                                         MoveCase{"insert at its end", {110, 0}, 5, {100, 10}},
                                         MoveCase{"insert after", {500, 0}, 5, {100, 10}},
                                         MoveCase{"delete before", {0, 50}, 0, {50, 10}},
                                         MoveCase{"delete its head", {95, 10}, 0, {95, 5}},
                                         MoveCase{"delete its tail", {105, 10}, 0, {100, 5}},
                                         MoveCase{"delete inside", {102, 3}, 0, {100, 7}},
                                         MoveCase{"delete all of it", {90, 30}, 0, CByteRange::NotFound()},
                                         MoveCase{"overwrite its bytes", {100, 10}, 10, {100, 10}},
                                         MoveCase{"overwrite one byte", {103, 1}, 1, {100, 10}},
                                         MoveCase{"replace it by fewer", {100, 10}, 4, {100, 4}},
                                         MoveCase{"replace across its start", {95, 10}, 2, {97, 5}},
                                         MoveCase{"replace around it by more", {90, 30}, 40, {100, 10}}),
                         [](const testing::TestParamInfo<MoveCase>& info) {
                             std::string name = info.param.what;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique, so no two cases may share a
                             // description.
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST(AttributeTest, BookmarksAreFoundByRangeAndNumber)
{
    CByteArray array = Bytes(100);
    CByteRangeAttributeArray& marks = array.Attributes();
    marks.SetRangeOfBookmark(1, {10, 5});
    marks.SetRangeOfBookmark(2, {12, 1});
    marks.SetRangeOfBookmark(3, {50, 1});
    marks.AddAttribute("colour", {0, 100});
    EXPECT_EQ(marks.BookmarksInRange({12, 1}), (std::set<uint64_t>{1, 2}));
    // The range [15, 50) touches the end of bookmark 1 and the start of bookmark 3 without
    // overlapping either, as ends are exclusive.
    EXPECT_EQ(marks.BookmarksInRange({15, 35}), std::set<uint64_t>{});
    // The "colour" attribute covers these bytes too, but only bookmark numbers are reported.
    EXPECT_EQ(marks.BookmarksInRange({0, 100}), (std::set<uint64_t>{1, 2, 3}));
    marks.SetRangeOfBookmark(2, CByteRange::NotFound());
    EXPECT_TRUE(marks.RangeOfBookmark(2).IsNotFound());
    // Setting a number again replaces its old range instead of adding a second one.
    marks.SetRangeOfBookmark(3, {60, 2});
    EXPECT_EQ(marks.RangeOfBookmark(3), (CByteRange{60, 2}));
    EXPECT_EQ(
        CByteRangeAttributeArray::BookmarkFromAttribute(CByteRangeAttributeArray::BookmarkAttribute(42)),
        42u);
    // Another name, a missing number, zero, trailing characters and a sign are all refused.
    for (const char* name : {"colour", "bookmark ", "bookmark 0", "bookmark 7x", "bookmark -1"})
        EXPECT_EQ(CByteRangeAttributeArray::BookmarkFromAttribute(name), CByteRange::kNotFound) << name;
}

// A cut part keeps its bookmarks; putting it back (an undo) restores them.
TEST(AttributeTest, CutAndPasteCarryBookmarks)
{
    CByteArray array = Bytes(1000);
    array.Attributes().SetRangeOfBookmark(1, {200, 20});
    array.Attributes().SetRangeOfBookmark(2, {150, 100}); // crosses the cut's start
    // The cut covers [190, 290). Ranges in it count from its own start and are clipped to it:
    // [200, 220) becomes {10, 20}, and [150, 250) keeps only [190, 250), which is {0, 60}.
    CByteArray cut = array.SubArray({190, 100});
    EXPECT_EQ(cut.Attributes().RangeOfBookmark(1), (CByteRange{10, 20}));
    EXPECT_EQ(cut.Attributes().RangeOfBookmark(2), (CByteRange{0, 60}));
    ASSERT_TRUE(array.DeleteBytes({190, 100}));
    EXPECT_TRUE(array.Attributes().RangeOfBookmark(1).IsNotFound());
    EXPECT_EQ(array.Attributes().RangeOfBookmark(2), (CByteRange{150, 40}));

    CByteArray lone = cut.SubArray({10, 20});
    // The pasted bytes also lay under bookmark 2 in the cut, but the array still has a bookmark 2,
    // and that one wins: it just shifts by 20, from 150 to 170. Bookmark 1 was gone from the
    // array, so it comes from the paste.
    ASSERT_TRUE(array.InsertByteArray(lone, {0, 0}));
    EXPECT_EQ(array.Attributes().RangeOfBookmark(1), (CByteRange{0, 20}));
    EXPECT_EQ(array.Attributes().RangeOfBookmark(2), (CByteRange{170, 40}));
}

// After a save the document reads the file anew and takes the old array's
// attributes over the bytes both have.
TEST(AttributeTest, TransferKeepsAttributesWithinTheNewLength)
{
    CByteArray old = Bytes(1000);
    old.Attributes().SetRangeOfBookmark(1, {10, 10});
    // Runs to 610, past the 600 bytes of the new array, so just its first 10 bytes can carry over.
    old.Attributes().SetRangeOfBookmark(2, {590, 20});
    old.Attributes().SetRangeOfBookmark(3, {700, 5});
    old.Attributes().AddAttribute("colour", {0, 5});
    CByteArray fresh = Bytes(600);
    // The predicate picks attributes by name. It accepts only well-formed bookmark names, which is
    // why "colour" stays behind although its range fits.
    fresh.Attributes().TransferAttributes(old.Attributes(), {0, 600}, 0, [](const std::string& name) {
        return CByteRangeAttributeArray::BookmarkFromAttribute(name) != CByteRange::kNotFound;
    });
    EXPECT_EQ(fresh.Attributes().RangeOfBookmark(1), (CByteRange{10, 10}));
    EXPECT_EQ(fresh.Attributes().RangeOfBookmark(2), (CByteRange{590, 10}));
    EXPECT_TRUE(fresh.Attributes().RangeOfBookmark(3).IsNotFound());
    EXPECT_TRUE(fresh.Attributes().RangesOfAttribute("colour").empty());
}

} // namespace
