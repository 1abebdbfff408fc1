// The path bar: which components it shows and what choosing one asks for.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "browser/RzPathbar.h"
#include "platform/foundation/Localization.h"
#include "services/NAppHelp.h"

namespace {
TEST(RzPathbar, AFolderUnderHomeShowsFromTheHomeFolderOn)
{
    RzPathbar bar;
    const QString home = QDir::homePath(); // a private home below /tmp
    bar.SetLocalPath(home + "/b");
    // The empty piece before the leading slash is skipped. For a home of /tmp/h this gives two
    // parts, and the menu then holds five entries: b, h, tmp, the root and the computer, which is
    // the plus 3 below.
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
    // Outside the home folder nothing is shortened, so the root is the first component shown. The
    // computer stays an entry of the menu but is not among the shown titles.
    EXPECT_EQ(bar.ShownTitles(), (QStringList{"/", "usr", "lib"}));
}

TEST(RzPathbar, ARemotePathShowsEveryComponentRootIncluded)
{
    RzPathbar bar;
    bar.setILocal(false);
    // The second argument selects how the path is split: 1 at slashes, 2 at backslashes with the
    // drive as root, 3 by the VMS brackets and dots.
    bar.SetRemotePath("/pub/linux", 1);
    EXPECT_EQ(bar.ShownTitles(), (QStringList{"/", "pub", "linux"}));
    bar.SetRemotePath("C:\\data\\x", 2);
    EXPECT_EQ(bar.ShownTitles(), (QStringList{"C:\\", "data", "x"}));
    bar.SetRemotePath("DISK$USER:[A.B]", 3);
    // The VMS device gets no component of its own; it appears only in the path stored with each
    // item, as the next check shows.
    EXPECT_EQ(bar.ShownTitles(), (QStringList{"A", "B"}));
    EXPECT_EQ(bar.pCombo()->itemData(0).toString(), QString("DISK$USER:[A.B]"));
}

TEST(RzPathbar, ChoosingAComponentAsksForItsFolderAndPastTheEndForTheRoot)
{
    RzPathbar bar;
    bar.setILocal(false);
    bar.SetRemotePath("/pub/linux", 1);
    QSignalSpy chosen(&bar, &RzPathbar::PathChosen);
    // Entries count from the deepest, so 0 is linux, 1 is pub and 2 is the root.
    bar.ChangePathByMenu(1);
    // QSignalSpy::wait succeeds only if the signal arrives during the wait, so this also requires
    // that PathChosen is emitted from the event loop and not inside ChangePathByMenu itself.
    ASSERT_TRUE(chosen.wait(1000));
    // A parent folder is asked for with its trailing separator. takeFirst empties the spy, so the
    // next check sees only the next signal.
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

// ---- the path selector's entries in both styles ----
QVariant Local(const QString& path)
{
    // A local folder is an NSpec with a path and no inner archive path; Inner below builds the
    // opposite, an empty path with only the inner one.
    return QVariant::fromValue(NSpec{path, {}});
}
QVariant Inner(const QByteArray& inner)
{
    return QVariant::fromValue(NSpec{QString(), inner});
}

// One expected entry. An invalid object stands for an entry that carries no folder, such as the
// computer.
struct SEntry {
    QString title;
    QVariant object;
};

struct SSelectorCase {
    const char* name;
    std::function<void(RzPathbar&)> fill;
    std::vector<SEntry> entries; // deepest first; "#computer" the computer item
    QStringList shown = {};      // the components shown, when the case names them
};

// Gives the text that "#computer" stands for in the cases: a localized title in the pop-up style,
// the machine's name in the path bar style.
QString ComputerTitle(int style)
{
    return style == 2 ? QString::fromStdString(PLocalization::LookupUTF8("MsgDisksView"))
                      : QString::fromStdString(NAppHelp::ComputerName());
}

// The entries as the pop-up lists them, top first.
std::vector<SEntry> Entries(const RzPathbar& bar)
{
    std::vector<SEntry> entries;
    for (int i = 0; i < bar.EntryCount(); ++i)
        entries.push_back({bar.EntryTitle(i), bar.EntryObject(i)});
    return entries;
}

// Type and validity must match before values are compared, so a remote path held as a string never
// equals a local NSpec with the same text. Two invalid objects count as equal.
bool SameObject(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid() || a.typeId() != b.typeId()) return false;
    if (a.typeId() == qMetaTypeId<NSpec>()) return a.value<NSpec>() == b.value<NSpec>();
    return !a.isValid() || a == b;
}

TEST(RzPathbar, EachPathGivesItsEntriesAndFoldersInBothStyles)
{
    const auto remote = [](const QString& path, int type) {
        // The returned function runs long after this call has ended, so path and type are captured
        // by value.
        return [path, type](RzPathbar& bar) {
            bar.setILocal(false);
            bar.SetRemotePath(path, type);
        };
    };
    // The trailing slash of "/usr/lib/" is dropped from the local entry. Remote parents keep their
    // separator while the deepest entry has the path as given: "C:\dir\sub" above "C:\dir\". An
    // archive's entries change kind at the archive: deep, docs and pack.zip carry inner paths,
    // arch and the folders above it local ones.
    const SSelectorCase cases[] = {
        {"a local folder two deep",
         [](RzPathbar& bar) { bar.SetLocalPath("/usr/lib/"); },
         {{"lib", Local("/usr/lib")}, {"usr", Local("/usr")}, {"/", Local("/")}, {"#computer", {}}}},
        {"a Windows path with a drive",
         remote("C:\\dir\\sub", 2),
         {{"sub", QString("C:\\dir\\sub")}, {"dir", QString("C:\\dir\\")}, {"C:\\", QString("C:\\")}}},
        {"a VMS path", remote("DISK:[A.B]", 3), {{"B", QString("DISK:[A.B]")}, {"A", QString("DISK:[A]")}}},
        {"a Windows share below the root",
         remote("\\share\\x", 2),
         {{"x", QString("\\share\\x")}, {"share", QString("\\share\\")}, {"/", QString("/")}}},
        {"an archive's inner path",
         [](RzPathbar& bar) { bar.FillZipFolderInCombo("/srv/arch/pack.zip", "docs/deep/", QString()); },
         {{"deep", Inner("docs/deep/")},
          {"docs", Inner("docs/")},
          {"pack.zip", Inner("")},
          {"arch", Local("/srv/arch")},
          {"srv", Local("/srv")},
          {"/", Local("/")},
          {"#computer", {}}}},
        {"the root item", [](RzPathbar& bar) { bar.SetRootItemInCombo(); }, {{"/", {}}}},
        {"the computer item", [](RzPathbar& bar) { bar.SetComputerItemInCombo(true); }, {{"#computer", {}}}},
        {"no local path", [](RzPathbar& bar) { bar.SetLocalPath(QString()); }, {{"#computer", {}}}},
        {"a YouTube server keeps its pop-up and shows the chosen entry",
         [](RzPathbar& bar) {
             bar.setILocal(false);
             bar.SetRemotePath("/videos/Uploads", 1);
             // With 12 as third argument and several entries present, the call returns false and
             // leaves the entries of the first call in place; only the chosen entry is then shown.
             EXPECT_FALSE(bar.SetRemotePath("/elsewhere/deep", 1, 12));
         },
         {{"Uploads", QString("/videos/Uploads")}, {"videos", QString("/videos/")}, {"/", QString("/")}},
         {"Uploads"}},
        {"a YouTube server with a single entry shows the path",
         [](RzPathbar& bar) {
             bar.setILocal(false);
             EXPECT_TRUE(bar.SetRemotePath("Uploads", 1, 12));
         },
         {{"Uploads", QString("Uploads")}},
         {"Uploads"}},
    };
    for (int style : {0, 2}) {
        for (const SSelectorCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (style == 2 ? ", pop-up" : ", path bar"));
            RzPathbar bar;
            // The style is set before the bar is filled, on a new bar for each case, so no entries
            // carry over.
            bar.setPathStyle(style);
            c.fill(bar);
            const std::vector<SEntry> got = Entries(bar);
            // The sizes must agree before the loop, which indexes both lists by the same number.
            ASSERT_EQ(got.size(), c.entries.size());
            for (size_t i = 0; i < got.size(); ++i) {
                const QString want =
                    c.entries[i].title == "#computer" ? ComputerTitle(style) : c.entries[i].title;
                EXPECT_EQ(got[i].title, want) << "entry " << i;
                EXPECT_TRUE(SameObject(got[i].object, c.entries[i].object)) << "entry " << i;
                // The combo box holds the same titles in both styles, even when the path bar shows
                // cells in its place.
                EXPECT_EQ(bar.pCombo()->itemText(static_cast<int>(i)), want);
            }
            if (!c.shown.isEmpty()) {
                EXPECT_EQ(bar.ShownTitles(), c.shown);
            }
            // The pop-up shows in place of the components, its current folder chosen.
            EXPECT_EQ(bar.pCombo()->isVisibleTo(&bar), style == 2);
            EXPECT_EQ(bar.pCombo()->currentIndex(), 0);
            if (style == 2) {
                // The bar is never shown here, so isVisible would be false for each cell
                // regardless. isVisibleTo asks whether the cell would appear if the bar did.
                for (QToolButton* cell : bar.findChildren<QToolButton*>())
                    EXPECT_FALSE(cell->isVisibleTo(&bar));
            }
        }
    }
}

TEST(RzPathbar, TheUpFolderAndTheChosenFolderAreReadBack)
{
    for (int style : {0, 2}) {
        SCOPED_TRACE(style);
        RzPathbar bar;
        bar.setPathStyle(style);
        QString title = "unchanged";
        bar.SetComputerItemInCombo(false);
        // A lone entry has no folder above it: the result is invalid and the title argument is
        // left untouched.
        EXPECT_FALSE(bar.GetUpFolderFromCombo(&title).isValid());
        EXPECT_EQ(title, QString("unchanged"));

        bar.SetLocalPath("/usr/lib");
        EXPECT_TRUE(SameObject(bar.GetUpFolderFromCombo(&title), Local("/usr")));
        // The title handed back is that of the current folder, lib, and not that of the up folder
        // that is returned.
        EXPECT_EQ(title, QString("lib"));

        // Nothing chosen yet: the current folder, none deeper.
        std::optional<QString> deeper = QString("x");
        // Both out values start with something the call has to overwrite, so a call that leaves
        // them alone fails the checks.
        int levels = -1;
        EXPECT_TRUE(SameObject(bar.GetSelectedFolderFromCombo(&deeper, &levels), Local("/usr/lib")));
        EXPECT_EQ(levels, 0);
        EXPECT_FALSE(deeper.has_value());
        // Choosing "usr" (a clicked cell or the pop-up's item) gives it, one level up.
        bar.ChangePathByMenu(1);
        EXPECT_TRUE(SameObject(bar.GetSelectedFolderFromCombo(&deeper, &levels), Local("/usr")));
        EXPECT_EQ(levels, 1);
        // The title of the component just below the chosen one, the way back down from usr.
        EXPECT_EQ(deeper, std::optional<QString>("lib"));
    }
}

TEST(RzPathbar, TrimmingAndComparingTheDeepestEntries)
{
    RzPathbar bar, other;
    bar.SetLocalPath("/a/x/y");
    other.SetLocalPath("/b/x/y");
    // The entries are y, x, a or b, the root and the computer. The two deepest agree and the third
    // differs; 9 is more than the five entries there are, which gives false.
    EXPECT_TRUE(RzPathbar::HasComboTheSameSubfolders(2, bar, other));
    EXPECT_FALSE(RzPathbar::HasComboTheSameSubfolders(3, bar, other));
    EXPECT_FALSE(RzPathbar::HasComboTheSameSubfolders(9, bar, other));

    bar.RemoveLastFolderFromCombo();
    EXPECT_EQ(bar.EntryTitle(0), QString("x"));
    // After y is gone, removing two more takes x and a, which leaves the root and the computer.
    // Asking for three of those two then changes nothing.
    bar.RemoveLastFoldersFromCombo(2);
    EXPECT_EQ(bar.EntryTitle(0), QString("/"));
    bar.RemoveLastFoldersFromCombo(3); // more than there are: a path bar keeps them
    EXPECT_EQ(bar.EntryCount(), 2);

    // A pop-up keeps its last item.
    RzPathbar popup;
    popup.setPathStyle(2);
    popup.SetRootItemInCombo();
    popup.RemoveLastFolderFromCombo();
    EXPECT_EQ(popup.EntryCount(), 1);
    EXPECT_EQ(popup.pCombo()->currentIndex(), 0);
}

TEST(RzPathbar, AnArchivesInnerPathIsKeptWholeAndReadBack)
{
    RzPathbar bar;
    QByteArray inner;
    for (int i = 0; i < 40; ++i)
        inner += "folder-with-a-long-name-" + QByteArray::number(i) + "/";
    // The 40 names add up to 1070 bytes, so a path cut off at 1024 would fail the comparison
    // below.
    ASSERT_GT(inner.size(), 1024);
    bar.FillZipFolderInCombo("/srv/pack.zip", inner, QString());
    // The four beyond the inner folders are pack.zip, srv, the root and the computer.
    EXPECT_EQ(bar.EntryCount(), 40 + 4);
    EXPECT_EQ(bar.EntryObject(0).value<NSpec>().iZipPath, inner);
    EXPECT_EQ(bar.GetZipPathFromCombo("pack.zip"), "/srv/pack.zip/" + QString::fromUtf8(inner));
    // Outside an archive there is no archive path.
    bar.SetLocalPath("/srv");
    EXPECT_EQ(bar.GetZipPathFromCombo("pack.zip"), QString());
}
} // namespace
