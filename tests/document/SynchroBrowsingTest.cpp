// Synchronised browsing: the mapping of a move onto the opposite pane's
// path, and which moves are mirrored.
#include <gtest/gtest.h>

#include <QDir>

#include "DocumentFixture.h"

namespace tarvo::test {
namespace {

TEST(SynchroBrowsingTest, MovesMapOntoTheOppositePath)
{
    struct Case {
        const char* from;
        const char* to;
        const char* opposite;
        const char* expected; // null: not mirrored
    };
    for (const Case& c : {
             Case{"/home/me/site", "/home/me/site/css", "/www", "/www/css"},  // down one
             Case{"/a", "/a/b/c", "/x/y", "/x/y/b/c"},                        // down two
             Case{"/", "/pub", "/srv/ftp", "/srv/ftp/pub"},                   // from the root
             Case{"/home/me/site/css", "/home/me/site", "/www/css", "/www"},  // up, same name
             Case{"/home/me/site/css", "/home/me/site", "/www/img", nullptr}, // up, other name
             Case{"/a/b/c", "/a", "/x/b/c", "/x"},                            // up two
             Case{"/a/b/c", "/a", "/x/q/c", nullptr},                         // up two, one differs
             Case{"/a/b", "/a/c", "/x/b", "/x/b"},                            // a sibling: shown again
             Case{"/a", "/", "/a", "/"},                                      // up to the root
             Case{"/a", "", "/x", nullptr},                                   // no new path
         }) {
        const std::optional<QString> got = NDocument::MapSynchroPath(c.from, c.to, c.opposite);
        if (c.expected == nullptr)
            EXPECT_FALSE(got) << c.from << " -> " << c.to << " on " << c.opposite << ": "
                              << got->toStdString();
        else
            EXPECT_EQ(got.value_or("(none)").toStdString(), c.expected) << c.from << " -> " << c.to;
    }
}

TEST(SynchroBrowsingTest, ARemoteMoveIsMirroredInTheLocalPaneOnlyWhenSwitchedOn)
{
    DocumentFixture f;
    TempDir local("tarvo-sync");
    QDir(QString::fromStdString(local.path())).mkpath("docs/sub");
    const QString docs = QString::fromStdString(local.File("docs"));
    ASSERT_TRUE(f.doc->FillFileListFromDir(&f.left, docs));
    f.right.SetType(BT_REMOTE);
    f.right.iRemotePath = "/pub/docs";

    // Off: the local pane stays.
    f.doc->SwitchToVisitedRemoteFolder("/pub/docs/sub", &f.right);
    EXPECT_EQ(f.left.iCurrentPathString, docs);

    f.doc->iSynchroBrowsing = true;
    f.doc->SwitchToVisitedRemoteFolder("/pub/docs/sub", &f.right);
    EXPECT_EQ(f.left.iCurrentPathString, docs + "/sub");
    EXPECT_FALSE(f.doc->iSynchroBrowsingLocked);

    // A folder the local side lacks: the local pane stays.
    f.right.iRemotePath = "/pub/docs/sub";
    f.doc->SwitchToVisitedRemoteFolder("/pub/docs/sub/missing", &f.right);
    EXPECT_EQ(f.left.iCurrentPathString, docs + "/sub");

    // Two local panes never follow each other.
    f.right.SetType(BT_LOCAL);
    EXPECT_FALSE(f.doc->SynchroBrowsing());
    f.right.SetType(BT_REMOTE);
    EXPECT_TRUE(f.doc->SynchroBrowsing());
}

} // namespace
} // namespace tarvo::test
