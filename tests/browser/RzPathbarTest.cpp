// The path bar: which components it shows and what choosing one asks for.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "browser/RzPathbar.h"

namespace {
TEST(RzPathbar, AFolderUnderHomeShowsFromTheHomeFolderOn)
{
    RzPathbar bar;
    const QString home = QDir::homePath(); // a private home below /tmp
    bar.SetLocalPath(home + "/b");
    const QStringList parts = home.split('/', Qt::SkipEmptyParts);
    EXPECT_EQ(bar.ShownTitles(), (QStringList{parts.last(), "b"}));
    // The menu still holds every component, deepest first, computer last.
    EXPECT_EQ(bar.pCombo()->count(), parts.size() + 3);
    EXPECT_EQ(bar.pCombo()->itemText(0), QString("b"));
    EXPECT_EQ(bar.pRefUrl(), home + "/b");
}

TEST(RzPathbar, AFolderElsewhereDropsOnlyTheComputerItem)
{
    RzPathbar bar;
    bar.SetLocalPath("/usr/lib");
    EXPECT_EQ(bar.ShownTitles(), (QStringList{"/", "usr", "lib"}));
}

TEST(RzPathbar, ARemotePathShowsEveryComponentRootIncluded)
{
    RzPathbar bar;
    bar.setILocal(false);
    bar.SetRemotePath("/pub/linux", 1);
    EXPECT_EQ(bar.ShownTitles(), (QStringList{"/", "pub", "linux"}));
    bar.SetRemotePath("C:\\data\\x", 2);
    EXPECT_EQ(bar.ShownTitles(), (QStringList{"C:\\", "data", "x"}));
    bar.SetRemotePath("DISK$USER:[A.B]", 3);
    EXPECT_EQ(bar.ShownTitles(), (QStringList{"A", "B"}));
    EXPECT_EQ(bar.pCombo()->itemData(0).toString(), QString("DISK$USER:[A.B]"));
}

TEST(RzPathbar, ChoosingAComponentAsksForItsFolderAndPastTheEndForTheRoot)
{
    RzPathbar bar;
    bar.setILocal(false);
    bar.SetRemotePath("/pub/linux", 1);
    QSignalSpy chosen(&bar, &RzPathbar::PathChosen);
    bar.ChangePathByMenu(1);
    ASSERT_TRUE(chosen.wait(1000));
    EXPECT_EQ(chosen.takeFirst().at(0).toString(), QString("/pub/"));
    bar.ChangePathByMenu(99);
    ASSERT_TRUE(chosen.wait(1000));
    EXPECT_EQ(chosen.takeFirst().at(0).toString(), QString("/"));
}

TEST(RzPathbar, WithoutPullDownOnlyTheDeepestFolderShows)
{
    RzPathbar bar;
    bar.setPullsDown(false);
    bar.SetLocalPath("/usr/lib");
    EXPECT_EQ(bar.ShownTitles(), QStringList{"lib"});
}
} // namespace
