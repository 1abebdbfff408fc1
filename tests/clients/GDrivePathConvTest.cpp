/*
 * Checks how a path is turned into a Drive identifier: from the listed tree, from single
 * remembered paths, from the decorated names of duplicates, or by asking the service. A fake
 * source stands in for the client and logs the paths it is asked for, so the tests can tell a
 * local answer from a request. Decorated names are shared between converters of one account, which
 * is why several tests build more than one converter.
 */
#include "google/NGooglePathConv.h"

#include "GDriveExtension.h"
#include "PString.h"

#include <gtest/gtest.h>

namespace {

// A partner that answers path walks from a table and counts them.
class FakeSource : public NGooglePathSource {
public:
    std::string ClientCurrentPath() override { return current; }
    std::string ClientAccount() override { return account; }
    std::optional<std::vector<std::string>> GetPathIdentifier(const std::string& path) override
    {
        // Logged before the lookup, so that a path the table lacks counts as a request too.
        asked.push_back(path);
        auto found = service.find(path);
        if (found == service.end()) return std::nullopt;
        return std::vector<std::string>{found->second};
    }

    std::string current = "/a";
    // Sources share this account unless a test changes it, and so share their decorated names as
    // well.
    std::string account = "ann@example.com";
    std::map<std::string, std::string> service;
    std::vector<std::string> asked;
};

// iPath "/a" with 'b' (B) whose children hold 'c' (C).
struct ConvFixture : ::testing::Test {
    // conv keeps a pointer to source, so source must stay declared before it: members are built in
    // that order and destroyed in reverse.
    ConvFixture() : conv(&source)
    {
        conv.iPath = "/a";
        conv.iIdentifier = "A";
        auto b = NGooglePath::GooglePathWithName("b", "B");
        b->iChildren = std::make_shared<NGooglePathList>();
        b->iChildren->push_back(NGooglePath::GooglePathWithName("c", "C"));
        conv.iItems->push_back(b);
        // "/a/q/c" ends in the same name as the listed "/a/b/c" but has its own identifier, so an
        // answer found by the last component alone would show up as "C".
        source.service = {{"/x", "X"}, {"/a/q/c", "QC"}};
    }
    FakeSource source;
    NGooglePathConv conv;
};

} // namespace

TEST(GDrivePathTests, RootAndSuperFolders)
{
    EXPECT_TRUE(GDriveExtension::IsRootFolder(std::string("root")));
    // An empty string counts as the root, while the word "root" must match exactly, in case and
    // without a slash.
    EXPECT_TRUE(GDriveExtension::IsRootFolder(std::string("")));
    EXPECT_TRUE(GDriveExtension::IsRootFolder(PStringCreate(u"/")));
    EXPECT_FALSE(GDriveExtension::IsRootFolder(std::string("/root")));
    EXPECT_FALSE(GDriveExtension::IsRootFolder(std::string("Root")));
    // The result is the number of leading parts the folder covers, or -1 if it is not above or
    // equal to the other path. "/a" covers the empty part and "a" of "/a/b", which gives 2; "/ab"
    // only shares characters with it, not a whole part.
    const std::tuple<const char*, const char*, int> cases[] = {
        {"/a", "/a/b", 2}, {"/a", "/ab", -1}, {"/a", "/", -1}, {"/", "/a/b", 1}, {"/", "/", 1}, {"a", "a", 1},
    };
    for (const auto& [path, other, result] : cases)
        EXPECT_EQ(GDriveExtension::IsPathASuperFolderOf(std::string(path), std::string(other), nullptr),
                  result)
            << path << " " << other;
    // The trailing slash leaves an empty fourth part. The result, 2, is also the index of the
    // first part below the folder, here "b".
    std::vector<PStringRef> parts;
    EXPECT_EQ(GDriveExtension::IsPathASuperFolderOf(PStringCreate(u"/a"), PStringCreate(u"/a/b/"), &parts),
              2);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(*parts[2], u"b");
    EXPECT_EQ(*parts[3], u"");
}

TEST_F(ConvFixture, AnswersFromTheListedTreeWithoutRequests)
{
    EXPECT_EQ(conv.IdentifierForPath("/a/b/c"), "C");
    // A bare name is taken relative to "/a", which is both the path of the tree and the client's
    // current path.
    EXPECT_EQ(conv.IdentifierForPath("b"), "B");
    EXPECT_EQ(conv.IdentifierForPath("/a"), "A");
    EXPECT_TRUE(source.asked.empty());
    // Starts as true so that the false seen afterwards must have been written by the call.
    bool cache = true;
    EXPECT_EQ(conv.IdentifierForPath("/x", nullptr, &cache), "X");
    EXPECT_FALSE(cache);
    EXPECT_EQ(source.asked, std::vector<std::string>{"/x"});
}

TEST_F(ConvFixture, PathOutsideTheTreeAsksTheService)
{
    EXPECT_EQ(conv.IdentifierForPath("/a/q/c"), "QC");
    // A path unknown to the service gives no identifier, but it has still cost a request.
    EXPECT_EQ(conv.IdentifierForPath("/nowhere"), std::nullopt);
    EXPECT_EQ(source.asked, (std::vector<std::string>{"/a/q/c", "/nowhere"}));
}

TEST_F(ConvFixture, SinglePathsServeUntilClearedOrSubItemsAreWanted)
{
    conv.AddIdentifier("N", "/a/new");
    EXPECT_EQ(conv.IdentifierForPath("/a/new"), "N");
    EXPECT_TRUE(source.asked.empty());
    std::shared_ptr<NGooglePathList> sub;
    // A single remembered path has no list of children to hand out, so wanting one sends the same
    // path to the service, whose table lacks it.
    EXPECT_EQ(conv.IdentifierForPath("/a/new", &sub), std::nullopt);
    EXPECT_EQ(source.asked.size(), 1u);
    conv.ClearCache();
    EXPECT_EQ(conv.IdentifierForPath("/a/new"), std::nullopt);
    EXPECT_EQ(source.asked.size(), 2u);
}

TEST_F(ConvFixture, SubItemsPlaceIsTheNodesChildren)
{
    std::shared_ptr<NGooglePathList> sub;
    EXPECT_EQ(conv.IdentifierForPath("/a/b", &sub), "B");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->size(), 1u);
    // sub is the node's own list, not a copy: what is put in here is found by the next lookup,
    // without telling the converter.
    sub->clear();
    sub->push_back(NGooglePath::GooglePathWithName("d", "D"));
    EXPECT_EQ(conv.IdentifierForPath("/a/b/d"), "D");
    conv.RenameItemPath("/a/b/d", "e");
    // The rename changes only the name in the tree; the identifier "D" stays with the item.
    EXPECT_EQ(conv.IdentifierForPath("/a/b/e"), "D");
}

TEST_F(ConvFixture, DecoratedNamesWinEvenForFreshAnswers)
{
    const std::string decorated = "/a/c \xC2\xAB"
                                  "2\xC2\xBB";
    conv.SetDuplicateNames("/a", {{decorated, "C2"}});
    // Passing false asks for a fresh answer, yet the decorated name must still come from the local
    // table: the service's table has no such path.
    bool cache = false;
    EXPECT_EQ(conv.IdentifierForPath(decorated, nullptr, &cache), "C2");
    EXPECT_EQ(conv.IdentifierForPath("c \xC2\xAB"
                                     "2\xC2\xBB"),
              "C2");
    EXPECT_TRUE(source.asked.empty());

    // The next listing of the folder rebuilds its names: the old one goes.
    conv.SetDuplicateNames("/a", {});
    // With the name gone locally, the lookup falls through to the service, which does not know it
    // either.
    EXPECT_EQ(conv.IdentifierForPath(decorated), std::nullopt);
}

TEST_F(ConvFixture, DecoratedNamesBelongToOneAccount)
{
    const std::string decorated = "/a/c \xC2\xAB"
                                  "2\xC2\xBB";
    // conv stays alive through the whole test, so its names are there to be found, or wrongly
    // found, by the converters below.
    conv.SetDuplicateNames("/a", {{decorated, "ANN-C2"}});

    FakeSource other;
    other.account = "bob@example.com";
    // The service knows the same path for this account, so a leak between accounts would show as
    // "ANN-C2".
    other.service = {{decorated, "BOB-C2"}};
    NGooglePathConv second(&other);
    EXPECT_EQ(second.IdentifierForPath(decorated), "BOB-C2");

    // Another client of the first account finds the first one's names.
    FakeSource same;
    NGooglePathConv third(&same);
    EXPECT_EQ(third.IdentifierForPath(decorated), "ANN-C2");
}

TEST(GDrivePathConv, DisconnectDropsTheClientsDecoratedNames)
{
    const std::string decorated = "/c \xC2\xAB"
                                  "2\xC2\xBB";
    FakeSource source;
    FakeSource other;
    {
        // Both converters end with this block. The names set by conv serve second while conv
        // lives, but must not outlast it.
        NGooglePathConv conv(&source);
        conv.SetDuplicateNames("/", {{decorated, "C2"}});
        NGooglePathConv second(&other);
        EXPECT_EQ(second.IdentifierForPath(decorated), "C2");
    }
    NGooglePathConv later(&other);
    EXPECT_EQ(later.IdentifierForPath(decorated), std::nullopt);
    // The logged request shows that later found nothing local and had to ask, although it uses the
    // same account.
    EXPECT_EQ(other.asked, std::vector<std::string>{decorated});
}
