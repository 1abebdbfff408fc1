/*
 * Checks a linked list of file entries that keeps a read cursor of its own. The nodes run from
 * iList to iLast through iNext, iCount holds their number, and iGetPtr with iGetIndex is the
 * cursor that lets GetNext read in order without starting over. The tests change the list, then
 * look at these fields directly, mostly through ExpectInvariants, because a wrong tail or cursor
 * shows only in a later append or read. Entries are made on the heap and handed to a list, which
 * owns them from then on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CFileInfoList.h"

namespace {

// The caller gives the result to a list and must not delete it. A pointer kept by a test is valid
// only while some list still holds the entry.
FileInfoClass* Entry(const char* name, uint64_t fileNumber = 0)
{
    auto* e = new FileInfoClass(name, 0, 0, UTCDateTime(), nullptr, nullptr, nullptr);
    e->iFileNumber = fileNumber;
    return e;
}

// A list of named entries, with a check of the list's invariants.
class CFileInfoListTest : public ::testing::Test {
protected:
    // Appends to whatever the list already holds. A failed ASSERT leaves only this helper, so the
    // calling test would carry on with a shorter list.
    void Fill(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            ASSERT_TRUE(list.Add(Entry(n)));
    }

    // Follows the nodes and not GetNext, so looking at the names never moves the cursor under
    // test.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (SFileInfo* n = list.iList; n; n = n->iNext)
            out.push_back(n->iEntry->iName.Value);
        return out;
    }

    // Recounts the nodes and compares the result with the stored count, tail and cursor. On an
    // empty list the tail and the cursor must both be null.
    void ExpectInvariants() const
    {
        int count = 0;
        SFileInfo* last = nullptr;
        for (SFileInfo* n = list.iList; n; n = n->iNext) {
            ++count;
            last = n;
        }
        EXPECT_EQ(list.iCount, count);
        EXPECT_EQ(list.iLast, last);
        // The cursor node sits at position iGetIndex (null at the end).
        SFileInfo* atIndex = list.iList;
        // Stops at the end of the nodes, so with three entries an index of 3 expects a null
        // cursor.
        for (int i = 0; atIndex && i < list.iGetIndex; ++i)
            atIndex = atIndex->iNext;
        EXPECT_EQ(list.iGetPtr, atIndex);
    }

    // On an empty list both pointers are null, so the same check holds there.
    void ExpectCursorReset() const
    {
        EXPECT_EQ(list.iGetPtr, list.iList);
        EXPECT_EQ(list.iGetIndex, 0);
    }

    CFileInfoList list;
};

} // namespace

TEST_F(CFileInfoListTest, WalkingInOrderReadsEveryEntry)
{
    Fill({"a", "b", "c"});
    std::vector<std::string> seen;
    FileInfoClass* e = nullptr;
    // GetNext advances the position itself, so the loop has no step of its own: the calls at 0, 1
    // and 2 succeed and the one at 3 ends it.
    int32_t i = 0;
    while (list.GetNext(&e, &i))
        seen.push_back(e->iName.Value);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(i, 4); // the failing call increments too
    EXPECT_EQ(e, nullptr);
    ExpectInvariants();
}

TEST_F(CFileInfoListTest, WalkStartedOnePositionLateAndRandomAccess)
{
    Fill({"a", "b", "c", "d"});
    FileInfoClass* e = nullptr;
    int32_t i = 1; // cursor at 0: position 1 is read by moving the cursor on
    ASSERT_TRUE(list.GetNext(&e, &i));
    EXPECT_STREQ(e->iName.Value, "b");
    // Reading one ahead leaves the cursor on the entry just read, so the next call is one ahead
    // again. Reading at the cursor moves it past the entry instead, which is why an ordinary walk
    // ends with a null cursor.
    EXPECT_EQ(list.iGetIndex, 1);
    ASSERT_TRUE(list.GetNext(&e, &i));
    EXPECT_STREQ(e->iName.Value, "c");
    ASSERT_TRUE(list.GetNext(&e, &i));
    EXPECT_STREQ(e->iName.Value, "d");
    EXPECT_FALSE(list.GetNext(&e, &i));
    ExpectInvariants();

    // Any other position is found by a walk that leaves the cursor alone.
    SFileInfo* cursor = list.iGetPtr;
    // The cursor is at the end of the four entries by now, so 0 and 2 are neither its position nor
    // the one after it and have to be found from the start.
    int32_t cursorIndex = list.iGetIndex;
    for (auto [pos, name] : std::vector<std::pair<int32_t, const char*>>{{0, "a"}, {2, "c"}}) {
        int32_t k = pos;
        ASSERT_TRUE(list.GetNext(&e, &k));
        EXPECT_STREQ(e->iName.Value, name);
        EXPECT_EQ(k, pos + 1);
    }
    // Positions outside the list fail, and they too must leave the cursor where it was.
    int32_t far = 10, negative = -3;
    EXPECT_FALSE(list.GetNext(&e, &far));
    EXPECT_FALSE(list.GetNext(&e, &negative));
    EXPECT_EQ(list.iGetPtr, cursor);
    EXPECT_EQ(list.iGetIndex, cursorIndex);
}

TEST_F(CFileInfoListTest, AddOnEmptyListThenRead)
{
    ASSERT_TRUE(list.Add(Entry("only")));
    FileInfoClass* e = nullptr;
    int32_t i = 0;
    ASSERT_TRUE(list.GetNext(&e, &i));
    EXPECT_STREQ(e->iName.Value, "only");
    ExpectInvariants();
}

TEST_F(CFileInfoListTest, AppendAfterReadingToTheEndIsReadNext)
{
    Fill({"a", "b"});
    FileInfoClass* e = nullptr;
    int32_t i = 0;
    ASSERT_TRUE(list.GetNext(&e, &i));
    ASSERT_TRUE(list.GetNext(&e, &i));
    EXPECT_EQ(list.iGetPtr, nullptr);

    // Two reads have used up the list, so the cursor is null at index 2. Add must point it at the
    // new node, or the read of position 2 below would find nothing.
    ASSERT_TRUE(list.Add(Entry("c")));
    ExpectInvariants();
    ASSERT_TRUE(list.GetNext(&e, &i));
    EXPECT_STREQ(e->iName.Value, "c");

    // An append while the cursor is inside the list leaves it where it is.
    int32_t j = 0;
    ASSERT_TRUE(list.GetNext(&e, &j)); // a walk to 0; the cursor stays past the end
    list.AddFirst(Entry("z"));
    // AddFirst set the cursor back to 0 and j is 1, so this reads "a" one ahead. The cursor then
    // rests on a real node, which the append must not move.
    ASSERT_TRUE(list.GetNext(&e, &j)); // cursor at 0, reading 1
    SFileInfo* cursor = list.iGetPtr;
    ASSERT_TRUE(list.Add(Entry("d")));
    EXPECT_EQ(list.iGetPtr, cursor);
    ExpectInvariants();
}

TEST_F(CFileInfoListTest, NullEntriesAreRefused)
{
    // A refused entry leaves no node behind, so the list still counts as empty.
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_FALSE(list.AddFirst(nullptr));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(CFileInfoListTest, AddFirstResetsTheCursor)
{
    ASSERT_TRUE(list.AddFirst(Entry("b")));
    // The first node is also the last. If AddFirst left the tail null here, the append that
    // follows would have nothing to link to.
    EXPECT_EQ(list.iLast, list.iList);
    Fill({"c"});
    FileInfoClass* e = nullptr;
    int32_t i = 0;
    // Moves the cursor off the start so that the reset can be seen. A new first entry shifts every
    // position by one, so the old index would no longer fit its node.
    list.GetNext(&e, &i);
    ASSERT_TRUE(list.AddFirst(Entry("a")));
    ExpectCursorReset();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
    ExpectInvariants();
}

TEST_F(CFileInfoListTest, RemoveByIdentity)
{
    Fill({"a", "b", "c"});
    FileInfoClass* last = list.iLast->iEntry;
    FileInfoClass* e = nullptr;
    int32_t i = 0;
    // The two reads put the cursor on "c", the very node that is removed next. Without the reset
    // it would point at a node no longer in the list.
    list.GetNext(&e, &i);
    list.GetNext(&e, &i);

    EXPECT_TRUE(list.Remove(last));
    ExpectCursorReset();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_STREQ(list.iLast->iEntry->iName.Value, "b");
    ExpectInvariants();

    // An equal entry that is not in the list is not removed.
    FileInfoClass stranger(*list.iList->iEntry);
    list.GetNext(&e, &i);
    EXPECT_FALSE(list.Remove(&stranger));
    ExpectCursorReset();
    EXPECT_EQ(list.GetCount(), 2);

    // The second call removes a node that is both first and last, so head and tail must become
    // null together.
    EXPECT_TRUE(list.Remove(list.iList->iEntry));
    EXPECT_TRUE(list.Remove(list.iList->iEntry));
    EXPECT_EQ(list.iList, nullptr);
    EXPECT_EQ(list.iLast, nullptr);
    ExpectInvariants();
}

// One pass removes by entry or by position, the last one too, and the list
// still appends at its end afterwards.
TEST_F(CFileInfoListTest, RemoveIfTakesOutWhatItIsToldInOnePass)
{
    Fill({"a", "b", "c", "d", "e"});
    // Positions are those from before the pass, so 1 and 4 are "b" and "e". If they were
    // renumbered during it, "c" would become 1 and go too.
    list.RemoveIf([](const FileInfoClass*, size_t position) { return position == 1 || position == 4; });
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c", "d"}));
    ExpectCursorReset();
    ExpectInvariants();

    // Takes the first and the last entry in one pass, so head and tail must both end on "c". The
    // append that follows relies on that tail.
    list.RemoveIf([](const FileInfoClass* entry, size_t) { return std::string(entry->iName.Value) != "c"; });
    EXPECT_EQ(Names(), (std::vector<std::string>{"c"}));
    ExpectInvariants();
    Fill({"f"});
    EXPECT_EQ(Names(), (std::vector<std::string>{"c", "f"}));

    list.RemoveIf([](const FileInfoClass*, size_t) { return true; });
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.iLast, nullptr);
    ExpectInvariants();
}

TEST_F(CFileInfoListTest, RemoveFirst)
{
    list.RemoveFirst(); // empty: nothing happens
    EXPECT_TRUE(list.IsEmpty());

    Fill({"a", "b"});
    list.RemoveFirst();
    EXPECT_EQ(Names(), (std::vector<std::string>{"b"}));
    ExpectCursorReset();
    ExpectInvariants();

    // Removing the only entry must clear the tail and the cursor as well as the head.
    list.RemoveFirst();
    EXPECT_EQ(list.iList, nullptr);
    EXPECT_EQ(list.iLast, nullptr);
    EXPECT_EQ(list.iGetPtr, nullptr);
    EXPECT_EQ(list.iCount, 0);
}

TEST_F(CFileInfoListTest, CopyIsDeepAndResetsTheCursor)
{
    Fill({"a", "b"});
    list.iList->iEntry->SetObject(std::make_shared<int>(7));
    FileInfoClass* e = nullptr;
    int32_t i = 0;
    // Moves the source's cursor to 1, so that a copy starting at 0 shows that the cursor was not
    // copied.
    list.GetNext(&e, &i);

    CFileInfoList copy(list);
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.iGetPtr, copy.iList);
    EXPECT_EQ(copy.iGetIndex, 0);
    EXPECT_NE(copy.iList->iEntry, list.iList->iEntry);
    // The entry is new, but the object attached to it is the same one, held through a shared
    // pointer and not duplicated.
    EXPECT_EQ(copy.iList->iEntry->GetObject(), list.iList->iEntry->GetObject());
    copy.iList->iEntry->iName = "changed";
    EXPECT_STREQ(list.iList->iEntry->iName.Value, "a");

    CFileInfoList other;
    other.Add(Entry("x"));
    // The assignment replaces what was there: the count is 2 and "x" is gone.
    other = list;
    EXPECT_STREQ(other.iList->iEntry->iName.Value, "a");
    EXPECT_EQ(other.GetCount(), 2);
    other = other; // self-assignment keeps everything
    EXPECT_EQ(other.GetCount(), 2);

    // Emptying the source must not touch the copy, which would lose its entries if the nodes were
    // shared.
    list.RemoveAll();
    EXPECT_EQ(list.iList, nullptr);
    EXPECT_EQ(list.iCount, 0);
    EXPECT_EQ(other.GetCount(), 2);
}

TEST_F(CFileInfoListTest, HasIndexAndFinders)
{
    list.Add(Entry("a", 11));
    list.Add(Entry("b", 12));
    FileInfoClass* unnamed = Entry("", 13);
    list.Add(unnamed);
    FileInfoClass* noDisplay = Entry("caf\xc3\xa9", 14); // non-ASCII: no display name
    list.Add(noDisplay);

    // Valid positions run from 0 to the count less one, so 3 is the last of the four.
    EXPECT_TRUE(list.HasIndex(0));
    EXPECT_TRUE(list.HasIndex(3));
    EXPECT_FALSE(list.HasIndex(4));
    EXPECT_FALSE(list.HasIndex(-1));

    EXPECT_STREQ(list.FindByName("b")->iName.Value, "b");
    EXPECT_EQ(list.FindByName("B"), nullptr);
    EXPECT_EQ(list.FindByName(static_cast<const char*>(nullptr)), unnamed); // null equals the empty text
    EXPECT_EQ(list.FindByName(XString("caf\xc3\xa9")), noDisplay);
    EXPECT_EQ(list.FindByFileNumber(12)->iFileNumber, 12u);
    EXPECT_EQ(list.FindByFileNumber(99), nullptr);

    EXPECT_STREQ(list.FindByCName(PStringCreate(u"a"))->iName.Value, "a");
    EXPECT_EQ(list.FindByCName(PStringCreate(u"A")), nullptr);
    // FindByName found this entry by its bytes, but FindByCName goes by the display name, which is
    // still absent. The null request below must not match that absent name either.
    EXPECT_EQ(list.FindByCName(PStringCreate(u"caf\u00e9")), nullptr);
    EXPECT_EQ(list.FindByCName(nullptr), nullptr);
    noDisplay->SetDisplayName(PStringCreate(u"caf\u00e9"));
    EXPECT_EQ(list.FindByCName(PStringCreate(u"caf\u00e9")), noDisplay);
}

TEST_F(CFileInfoListTest, SetParentEntryTime)
{
    SListingDate fields{2022, 5, 6, 7, 8, 9};
    list.SetParentEntryTime(fields); // empty: nothing

    // Here ".." is second. Only a first entry with that name is given the time, so both entries
    // keep a zero time.
    Fill({"a", ".."});
    list.SetParentEntryTime(fields);
    EXPECT_TRUE(list.iList->iEntry->iTime.IsZero());
    EXPECT_TRUE(list.iLast->iEntry->iTime.IsZero());

    list.AddFirst(Entry(".."));
    list.SetParentEntryTime(fields);
    EXPECT_EQ(list.iList->iEntry->iTime, MakeUTCDateTime(fields));
}

TEST_F(CFileInfoListTest, MoveTakesTheNodesAndLeavesTheSourceEmptyAndUsable)
{
    Fill({"a", "b", "c"});
    FileInfoClass* first = list.iList->iEntry;
    FileInfoClass* e = nullptr;
    int32_t i = 0;
    list.GetNext(&e, &i); // cursor on "b"

    CFileInfoList moved(std::move(list));
    EXPECT_EQ(moved.GetCount(), 3);
    EXPECT_EQ(moved.iList->iEntry, first); // the same entries, not copies
    // The cursor travels with the nodes and stays valid because they are the same nodes. A copy,
    // in contrast, starts again at 0.
    EXPECT_EQ(moved.iGetIndex, 1);
    EXPECT_STREQ(moved.iGetPtr->iEntry->iName.Value, "b");
    ExpectInvariants();
    // The source must give up head, tail and cursor. With the old tail kept, the Fill below would
    // append to nodes that now belong to the other list.
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.iLast, nullptr);
    ExpectCursorReset();
    Fill({"d"}); // the source still works
    ExpectInvariants();
    EXPECT_EQ(Names(), (std::vector<std::string>{"d"}));

    CFileInfoList target;
    target.Add(Entry("x"));
    target = std::move(moved); // the old entry is deleted, the nodes taken
    EXPECT_EQ(target.GetCount(), 3);
    EXPECT_EQ(target.iList->iEntry, first);
    EXPECT_TRUE(moved.IsEmpty());
    EXPECT_EQ(moved.GetCount(), 0);
    // A second name for the same list. An assignment that emptied its target before taking the
    // nodes would lose all three entries here.
    CFileInfoList& same = target;
    target = std::move(same); // a move into itself keeps everything
    EXPECT_EQ(target.GetCount(), 3);
}

TEST_F(CFileInfoListTest, OwningAddAndMovingEntriesBetweenLists)
{
    EXPECT_FALSE(list.Add(std::unique_ptr<FileInfoClass>()));
    EXPECT_FALSE(list.AddFirst(std::unique_ptr<FileInfoClass>()));
    ASSERT_TRUE(list.Add(std::unique_ptr<FileInfoClass>(Entry("b"))));
    ASSERT_TRUE(list.AddFirst(std::unique_ptr<FileInfoClass>(Entry("a"))));
    Fill({"c", "d", "e"});
    FileInfoClass* c = list.FindByName("c");

    CFileInfoList target;
    target.Add(Entry("x"));
    // Picks the first, a middle and the last entry, so the source needs a new head and tail. The
    // moved entries go after "x" in their old order.
    list.MoveEntriesTo(target, [](const FileInfoClass* entry) {
        return std::string(entry->iName.Value) == "a" || std::string(entry->iName.Value) == "c" ||
               std::string(entry->iName.Value) == "e";
    });
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "d"}));
    ExpectInvariants();
    ExpectCursorReset();
    EXPECT_EQ(target.GetCount(), 4);
    EXPECT_EQ(target.FindByName("c"), c); // the entry itself moved
    std::vector<std::string> moved;
    for (SFileInfo* n = target.iList; n; n = n->iNext)
        moved.push_back(n->iEntry->iName.Value);
    EXPECT_EQ(moved, (std::vector<std::string>{"x", "a", "c", "e"}));
    EXPECT_EQ(target.iLast->iEntry->iName.Value, std::string("e"));
    EXPECT_EQ(target.iGetPtr, target.iList);
}
