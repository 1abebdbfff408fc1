// Two files: real diff runs, the rows they give, force text, brief, large
// files byte for byte, and stopping a run.
#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>

#include "NDiffItemPL.h"
#include "PLStrings.h"
#include "PallonTestUtil.h"

namespace {

// Compares the files L and R of a temporary tree through the module. Tests write both files, call
// Run with a type (0 plain text, 1 force text, 2 brief) and then read the rows and the status.
class TwoFiles : public ::testing::Test {
protected:
    TwoFiles()
    {
        cache = tree.Path("cache");
        // Points the cache into the test's own tree, so that Copies sees nothing but the copies
        // made by this test.
        setenv("XDG_CACHE_HOME", cache.toUtf8().constData(), 1);
    }
    // Compares L and R of the tree as two files with the given type.
    void Run(int fileType)
    {
        fx.module->iOptions.fileType = fileType;
        // A failed assertion here leaves only Run; the test that called it goes on.
        ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
        ASSERT_EQ(fx.module->iSelectedPage, 1);
    }
    QStringList Copies() const
    {
        // Converted copies are named dif-*. An empty list after a run means that they were cleaned
        // up.
        return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
            .entryList({QStringLiteral("dif-*")}, QDir::Files);
    }
    // Goes through the same translation as the module, so the expected text does not depend on the
    // language.
    QString Status(const char* key) const { return PLLocalized(QString::fromLatin1(key)); }

    // Declared before the module, so the files outlive it.
    TempTree tree;
    QString cache;
    ModuleFixture fx;
};

TEST_F(TwoFiles, TextRowsByType)
{
    tree.File("L", "same\nchanged left\ngone\nsame too\n");
    tree.File("R", "same\nchanged right\nsame too\nadded\n");
    Run(0);
    EXPECT_EQ(fx.module->iDiffStatus2, Status("FilesDiff"));
    std::vector<int> types;
    for (const auto& row : fx.module->iNodes)
        types.push_back(row->iType);
    EXPECT_EQ(types, (std::vector<int>{NDiffItemPL::Common, NDiffItemPL::Changed, NDiffItemPL::LeftOnly,
                                       NDiffItemPL::Common, NDiffItemPL::RightOnly}));
    // The left text keeps the padding that fills its column, hence the trailing space; the right
    // text has none.
    EXPECT_TRUE(fx.module->iNodes[1]->iLeft.startsWith(QStringLiteral("changed left ")));
    EXPECT_EQ(fx.module->iNodes[1]->iRight, QStringLiteral("changed right"));
    // Column 2 shows the kind of row as a name and column 3 the right-hand text. Rows count from
    // 0, so 1, 2 and 4 are the changed, left-only and right-only ones.
    EXPECT_EQ(fx.module->ObjectValueForTableColumn(QStringLiteral("2"), 1), QStringLiteral("notequal"));
    EXPECT_EQ(fx.module->ObjectValueForTableColumn(QStringLiteral("2"), 2), QStringLiteral("onLeft"));
    EXPECT_EQ(fx.module->ObjectValueForTableColumn(QStringLiteral("2"), 4), QStringLiteral("onRight"));
    EXPECT_EQ(fx.module->ObjectValueForTableColumn(QStringLiteral("3"), 4), QStringLiteral("added"));
    // A row past the end gives an empty value.
    EXPECT_EQ(fx.module->ObjectValueForTableColumn(QStringLiteral("1"), 99), QString());
    EXPECT_EQ(fx.module->numberOfRowsInTableView(), 5);
}

TEST_F(TwoFiles, IdenticalFiles)
{
    tree.File("L", "one\ntwo\n");
    tree.File("R", "one\ntwo\n");
    Run(0);
    EXPECT_EQ(fx.module->iDiffStatus2, Status("FilesEqual"));
    ASSERT_FALSE(fx.module->iNodes.empty());
    // For equal files the sentence with both paths follows the common rows, as the last one.
    EXPECT_EQ(fx.module->iNodes.back()->iLeft,
              QStringLiteral("Files %1 and %2 are identical").arg(tree.Path("L"), tree.Path("R")));
}

TEST_F(TwoFiles, BriefGivesOneSentenceWithoutPaths)
{
    tree.File("L", "a\n");
    tree.File("R", "b\n");
    Run(2);
    // Brief gives the verdict alone: no lines of the files, and no paths in the sentence.
    ASSERT_EQ(fx.module->iNodes.size(), 1u);
    EXPECT_EQ(fx.module->iNodes[0]->iLeft, QStringLiteral("Files differ."));
    EXPECT_EQ(fx.module->iDiffStatus2, Status("FilesDiff"));
}

TEST_F(TwoFiles, ForceTextTurnsCarriageReturnsIntoLineFeeds)
{
    struct Case {
        const char* name;
        std::string left;
        size_t rows; // lines of the file plus the identity sentence
    };
    // Each left file has three lines once converted, so three rows and the sentence make 4. A CR
    // LF pair has to become one line feed; two would add empty lines and make the files differ.
    for (const Case& c : {Case{"crOnly", "a\rb\rc\r", 4}, Case{"crlf", "a\r\nb\r\nc\r\n", 4},
                          Case{"mixed", "a\r\nb\rc\n", 4}}) {
        SCOPED_TRACE(c.name);
        tree.File("L", c.left);
        tree.File("R", "a\nb\nc\n");
        Run(1);
        EXPECT_EQ(fx.module->iDiffStatus2, Status("FilesEqual"));
        ASSERT_EQ(fx.module->iNodes.size(), c.rows);
        // Stops before the last row, which is the sentence: with 4 rows, 0 to 2 are checked.
        for (size_t i = 0; i + 1 < c.rows; ++i)
            EXPECT_EQ(fx.module->iNodes[i]->iType, NDiffItemPL::Common);
        // The sentence names the converted copy, so it stays a row of its own.
        EXPECT_TRUE(fx.module->iNodes.back()->iLeft.contains(QStringLiteral("/dif-")));
        // The copy is gone by the end of the run, although the sentence still names it.
        EXPECT_TRUE(Copies().isEmpty()) << Copies().join(',').toStdString();
    }
    // Plain text: the CR stays, and the lines differ.
    tree.File("L", "a\rb\rc\r");
    // Without a line feed, the left file is one single line for diff, against three on the right.
    Run(0);
    EXPECT_EQ(fx.module->iDiffStatus2, Status("FilesDiff"));
}

TEST_F(TwoFiles, CheckTheFileMakesPrivateCopiesOnlyWhenNeeded)
{
    tree.File("plain", "no carriage return\n");
    tree.File("cr", "x\ry\r\n");
    // A file without a carriage return is compared in place, under its own path. A missing one
    // also comes back unchanged, so no copy is made for it.
    EXPECT_EQ(fx.module->CheckTheFile(tree.Path("plain")), tree.Path("plain"));
    EXPECT_EQ(fx.module->CheckTheFile(tree.Path("missing")), tree.Path("missing"));
    const QString copy = fx.module->CheckTheFile(tree.Path("cr"));
    // Has to hold before the rest, which would otherwise examine the original file.
    ASSERT_NE(copy, tree.Path("cr"));
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("dif-")));
    struct stat st;
    ASSERT_EQ(::stat(copy.toUtf8().constData(), &st), 0);
    // The copy repeats the user's text, so nobody else may read it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The lone CR and the CR LF pair each end as one line feed: x\ry\r\n becomes x\ny\n.
    EXPECT_EQ(file.readAll(), QByteArray("x\ny\n"));
    QString p1, p2;
    // A null output pointer is refused with false.
    EXPECT_FALSE(fx.module->RecognizeFilesAndSetPath1(nullptr, &p2));
}

TEST_F(TwoFiles, Utf8RowsAreCutByColumn)
{
    // The literal is split after \xfe because a hex escape takes in every hex digit that follows,
    // and b, a and d are such digits.
    tree.File("L", "ééééxyz\n漢字漢字\n\xff\xfe"
                   "bad\n");
    tree.File("R", "ééééxyw\n漢字漢x\n\xff\xfe"
                   "bae\n");
    Run(0);
    // One row per line. Cutting by bytes would go wrong here: é takes two bytes for one column, 漢
    // three bytes for two columns.
    ASSERT_EQ(fx.module->iNodes.size(), 3u);
    const struct {
        QString left, right;
    } want[] = {{QStringLiteral("ééééxyz"), QStringLiteral("ééééxyw")},
                {QStringLiteral("漢字漢字"), QStringLiteral("漢字漢x")},
                {QStringLiteral("\uFFFD\uFFFDbad"), QStringLiteral("\uFFFD\uFFFDbae")}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const NDiffItemPL& row = *fx.module->iNodes[i];
        EXPECT_EQ(row.iType, NDiffItemPL::Changed);
        // Only the left side is trimmed, since it carries the padding. Each invalid byte shows as
        // one replacement character.
        EXPECT_EQ(row.iLeft.trimmed(), want[i].left);
        EXPECT_EQ(row.iRight, want[i].right);
    }
}

TEST(DiffRow, ParsesByColumn)
{
    // The layout in columns from 0: left text 0 to 97, the marker at 99, right text from 102. This
    // pad is "left" and 94 spaces, which puts " |  right" exactly there.
    const QByteArray pad98 = QByteArray("left").leftJustified(98, ' ');
    struct Case {
        const char* name;
        QByteArray line;
        int type;
        QString left;
        // No value means that the line has no right part at all, which is not the same as an empty
        // text.
        std::optional<QString> right;
    };
    // The padding makes each left part 98 columns wide, whatever its bytes: 漢字 is 6 bytes but 4
    // columns, so 94 spaces follow; e with a combining accent is 3 bytes but 1 column, so 97
    // follow.
    const Case cases[] = {
        {"short", "short line\n", NDiffItemPL::Common, QStringLiteral("short line"), std::nullopt},
        {"97", QByteArray(96, 'a') + "\n", NDiffItemPL::Common, QString(96, QLatin1Char('a')), std::nullopt},
        {"changed", pad98 + " |  right\n", NDiffItemPL::Changed, QString::fromLatin1(pad98),
         QStringLiteral("right")},
        {"rightOnly", QByteArray(98, ' ') + " >  new\n", NDiffItemPL::RightOnly,
         QString(98, QLatin1Char(' ')), QStringLiteral("new")},
        // 101 bytes: a marker and no right text.
        {"101", pad98 + " <\n", NDiffItemPL::LeftOnly, QString::fromLatin1(pad98), std::nullopt},
        {"common", pad98 + "    same\n", NDiffItemPL::Common, QString::fromLatin1(pad98),
         QStringLiteral("same")},
        // Four two-byte characters move the marker four bytes on.
        {"twoByte", "éééé" + QByteArray(94, ' ') + " |  x\n", NDiffItemPL::Changed,
         QStringLiteral("éééé") + QString(94, QLatin1Char(' ')), QStringLiteral("x")},
        {"wide", "漢字" + QByteArray(94, ' ') + " >  y\n", NDiffItemPL::RightOnly,
         QStringLiteral("漢字") + QString(94, QLatin1Char(' ')), QStringLiteral("y")},
        {"combining", "e\xcc\x81" + QByteArray(97, ' ') + " |  z\n", NDiffItemPL::Changed,
         QStringLiteral("e\u0301") + QString(97, QLatin1Char(' ')), QStringLiteral("z")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = NDiffItemPL::InitWithString(c.line);
        // Parsing may give no row, and the checks below go through the pointer.
        ASSERT_TRUE(row);
        EXPECT_EQ(row->iType, c.type);
        EXPECT_EQ(row->iLeft, c.left);
        EXPECT_EQ(row->iRight, c.right);
    }
}

TEST_F(TwoFiles, ARealLineOf101Bytes)
{
    // Real diff output for a line found only on the left: 98 columns, a space, the marker and the
    // line feed, 101 bytes in all. It ends before the right column begins.
    tree.File("L", "gone\nkept\n");
    tree.File("R", "kept\n");
    Run(0);
    ASSERT_EQ(fx.module->iNodes.size(), 2u);
    EXPECT_EQ(fx.module->iNodes[0]->iType, NDiffItemPL::LeftOnly);
    // The right side has no value, not an empty string.
    EXPECT_FALSE(fx.module->iNodes[0]->iRight.has_value());
    EXPECT_EQ(fx.module->iNodes[0]->iLeft.trimmed(), QStringLiteral("gone"));
}

TEST_F(TwoFiles, SizeThresholdChoosesTheWay)
{
    // From 10000000 bytes on the files are compared byte for byte and give no rows; at 9999999
    // diff still runs. The last case shows that one file at the limit is enough.
    struct Case {
        const char* name;
        off_t left, right;
        bool rows; // diff ran and gave rows
        const char* status;
    };
    for (const Case& c : {Case{"belowLimit", 9999999, 9999999, true, "FilesEqual"},
                          Case{"atLimit", 10000000, 10000000, false, "FilesEqual"},
                          Case{"otherSizes", 10000000, 9999999, false, "FilesDiff"}}) {
        SCOPED_TRACE(c.name);
        tree.Sparse("L", c.left);
        tree.Sparse("R", c.right);
        Run(0);
        // For equal files diff still gives the identity sentence, so an empty list means that it
        // did not run.
        EXPECT_EQ(!fx.module->iNodes.empty(), c.rows);
        EXPECT_EQ(fx.module->iDiffStatus2, Status(c.status));
    }
    tree.Sparse("L", 10000000);
    // The sizes are equal and one byte in the middle differs, so only reading the content can give
    // this result.
    tree.File("R", std::string(10000000, '\0').replace(5000000, 1, "x"));
    Run(0);
    EXPECT_EQ(fx.module->iDiffStatus2, Status("FilesDiff"));
}

TEST_F(TwoFiles, LargeFilesShowProgressAndStop)
{
    // Large enough for the run to report progress several times, which the stop below depends on.
    tree.Sparse("L", 300000000);
    tree.Sparse("R", 300000000);
    std::vector<double> values;
    bool stopped = false;
    QObject::connect(fx.module.get(), &PallonModule::ProgressChanged,
                     [&](int page, bool running, double value) {
                         if (page == 1 && running) values.push_back(value);
                         // The first values are -1-like and 0.02, so the stop comes at the first
                         // value beyond them. The flag keeps it to one call, because Compare(1)
                         // outside a run would start a new one.
                         if (page == 1 && running && value > 0.02 && !stopped) {
                             stopped = true;
                             fx.module->Compare(1);
                         }
                     });
    Run(0);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(fx.module->iDiffStatus2, Status("TaskAborted"));
    // Guards the index 1 used below.
    ASSERT_GE(values.size(), 2u);
    EXPECT_LT(values.front(), 0); // indeterminate at the start
    EXPECT_DOUBLE_EQ(values[1], 0.02);
}

TEST_F(TwoFiles, CompareButtonStopsARunningDiff)
{
    // Opening a pipe for reading blocks until a writer comes, and none does, so diff cannot end by
    // itself.
    ASSERT_EQ(::mkfifo(tree.Path("L").toUtf8().constData(), 0600), 0);
    tree.File("R", "x\n");
    // Started by hand instead of through Run, because the test has to act while the comparison is
    // still open.
    fx.module->SetLeftPath(tree.Path("L"), tree.Path("R"));
    fx.module->Compare(1);
    ASSERT_TRUE(fx.module->Comparing()); // diff waits on the pipe
    EXPECT_EQ(fx.module->iCompareBtn2Title, PLLocalized(QStringLiteral("StopBtn")));
    // Leaves diff time to start and block on the pipe.
    QTest::qWait(100);
    // The same call that started the run stops it, as the button's title says meanwhile.
    fx.module->Compare(1);
    // Stopping is not immediate; status, title and rows are checked once the run has ended.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !fx.module->Comparing(); }));
    EXPECT_EQ(fx.module->iDiffStatus2, Status("TaskAborted"));
    EXPECT_EQ(fx.module->iCompareBtn2Title, PLLocalized(QStringLiteral("CmpBtn")));
    EXPECT_TRUE(fx.module->iNodes.empty());
}

} // namespace
