/*
 * Checks with fixed tables how repeated item names are decorated with a number in guillemets, how
 * the items of one name in a listing are counted, and how remote paths are joined and split. It
 * calls the helpers directly, with no client or service behind them. The guillemets are written as
 * UTF-8 bytes.
 */
#include "google/GDriveNames.h"

#include <gtest/gtest.h>

using namespace gdrive;

TEST(GDriveNames, ListingDecoratesLaterItemsOfOneName)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> shown;
    };
    // Each literal is split before the digit because a hex escape takes in every hex digit after
    // it: \xAB followed directly by 2 would be read as one escape.
    const Case cases[] = {
        {{"a.txt", "a.txt", "a.txt"},
         {"a.txt",
          "a \xC2\xAB"
          "2\xC2\xBB.txt",
          "a \xC2\xAB"
          "3\xC2\xBB.txt"}},
        {{"notes", "notes"},
         {"notes", "notes \xC2\xAB"
                   "2\xC2\xBB"}},
        {{"A.txt", "a.txt"}, {"A.txt", "a.txt"}},
        // An item really named like a decorated one takes its place; the
        // next duplicate moves on to a free number.
        {{"a.txt",
          "a \xC2\xAB"
          "2\xC2\xBB.txt",
          "a.txt"},
         {"a.txt",
          "a \xC2\xAB"
          "2\xC2\xBB.txt",
          "a \xC2\xAB"
          "3\xC2\xBB.txt"}},
        {{".bashrc", ".bashrc"},
         {".bashrc", ".bashrc \xC2\xAB"
                     "2\xC2\xBB"}},
        {{"x.tar.gz", "x.tar.gz"},
         {"x.tar.gz", "x.tar \xC2\xAB"
                      "2\xC2\xBB.gz"}},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh object, since the answer of Add depends on the names added
        // before: the third "a.txt" gets 3 only because two came first.
        CDisplayNames listing;
        std::vector<std::string> shown;
        for (const std::string& name : c.names)
            shown.push_back(listing.Add(name));
        EXPECT_EQ(shown, c.shown) << c.names.front();
    }
}

TEST(GDriveNames, CountsItemsOfANameWithoutReadingItAsAPattern)
{
    const std::string two = " \xC2\xAB"
                            "2\xC2\xBB";
    struct Case {
        std::string name;
        std::vector<std::string> listing;
        int count;
    };
    // Each expected count is one for the name itself plus its decorated matches, so an empty
    // listing still gives 1. "A.TXT" gives 3: case is ignored, and both "2" and "x3y" between the
    // guillemets match, while "1 2" and nothing at all do not.
    const Case cases[] = {
        {"a.txt", {"a.txt", "a" + two + ".txt", "b.txt"}, 2},
        {"A.TXT",
         {"a.txt", "a" + two + ".txt",
          "a \xC2\xAB"
          "x3y\xC2\xBB.txt"},
         3},
        {"a.txt",
         {"a.txt",
          "a \xC2\xAB"
          "1 2\xC2\xBB.txt",
          "a \xC2\xAB\xC2\xBB.txt"},
         1},
        {"notes", {"notes", "notes" + two, "notes" + two + ".txt"}, 2},
        // Characters that mean something in a pattern are plain text here.
        {"(a)+.txt", {"(a)+" + two + ".txt", "aa" + two + ".txt"}, 2},
        {".*", {"x" + two + ".*", ".*" + two}, 2},
        {"[x].mov", {"x" + two + ".mov", "[x]" + two + ".mov"}, 2},
        {"a.txt", {}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountItemsNamed(c.listing, c.name), c.count) << c.name;
}

TEST(GDriveNames, PathsJoinWithSlash)
{
    // A slash is added only where the folder lacks one, and an empty folder yields the bare name.
    EXPECT_EQ(JoinPath("/", "a"), "/a");
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_EQ(JoinPath("/a", "b\\c"), "/a/b\\c");
    EXPECT_EQ(ParentPath("/a/b"), "/a");
    EXPECT_EQ(ParentPath("/a"), "/");
    EXPECT_EQ(LastComponent("/a/b"), "b");
    EXPECT_EQ(LastComponent("/"), "/");
}
