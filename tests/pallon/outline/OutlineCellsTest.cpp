// The outline's cells for every state and option: texts, colours, state
// images and the merge buttons' images, over real compared trees.
#include "OutlineTestUtil.h"

namespace {

// The colours the cells use, by letter: P plain, D difference, O one side,
// Q quiet, S planned over; '-' for a cell with no text.
QColor Expected(char code, bool dark)
{
    switch (code) {
    case 'P':
        return dark ? QColor(Qt::white) : QColor(Qt::black);
    case 'D':
        return dark ? Rgb(1.0, 0.27, 0.29) : Rgb(0.7, 0, 0);
    case 'O':
        return dark ? Rgb(0.6, 0.72, 1.0) : Rgb(0.07, 0.23, 0.75);
    case 'Q':
        return Rgb(0.5, 0.5, 0.5);
    default:
        return dark ? Rgb(1, 1, 1, 0.55) : Rgb(0, 0, 0, 0.5);
    }
}

void MakeTree(const TempTree& tree)
{
    for (const char* side : {"L", "R"}) {
        const std::string s = side;
        tree.File(s + "/same.txt", "abc");
        tree.File(s + "/size.txt", s == "L" ? "abc" : "abcd");
        tree.File(s + "/date.txt", "abc", s == "L" ? kNoon : kNoon + 3600);
        tree.File(s + "/content.txt", s == "L" ? "abc" : "abd");
        tree.File(s + "/both.txt", s == "L" ? "abc" : "abcdef", s == "L" ? kNoon : kNoon + 3600);
        tree.File(s + "/dir/x", "1");
        tree.File(s + "/ddir/x", s == "L" ? "1" : "22");
    }
    // Folder dates that match: a folder's date is red when they differ.
    tree.Touch("L/dir", kNoon);
    tree.Touch("R/dir", kNoon);
    tree.File("L/left.txt", "l");
    tree.File("R/right.txt", "r");
    tree.File("L/lonly/f", "f");
    tree.File("R/ronly/f", "f");
}

struct CellCase {
    const char* rel;
    bool contents; // compare file contents
    bool dark;
    int state;
    const char* image;
    int sideCode;
    // Colours of the left name, size and date, then the right name, size and date.
    const char* colours;
};

const CellCase kCases[] = {
    {"same.txt", true, false, ITEM_IDENTICAL, "equal", 3, "PQQPQQ"},
    {"size.txt", true, false, ITEM_SIZE_DIFFERS, "notequal", 3, "DDQDDQ"},
    {"date.txt", true, false, ITEM_DATE_DIFFERS, "equal", 3, "PQDPQD"},
    {"content.txt", true, false, ITEM_CONTENT_DIFFERS, "notequal", 3, "DQQDQQ"},
    {"both.txt", true, false, ITEM_BOTH_DIFFER, "notequal", 3, "DDDDDD"},
    {"left.txt", true, false, ITEM_LEFT_ONLY, "onLeft", 1, "OOO---"},
    {"right.txt", true, false, ITEM_RIGHT_ONLY, "onRight", 2, "---OOO"},
    {"dir", true, false, ITEM_IDENTICAL, "equal", 3, "PQQPQQ"},
    {"lonly", true, false, ITEM_LEFT_ONLY, "onLeft", 1, "OOO---"},
    {"ronly", true, false, ITEM_RIGHT_ONLY, "onRight", 2, "---OOO"},
    // Without the contents option a date difference is a difference and identical entries show "equal2".
    {"same.txt", false, false, ITEM_IDENTICAL, "equal2", 3, "PQQPQQ"},
    {"date.txt", false, false, ITEM_DATE_DIFFERS, "notequal", 3, "DQDDQD"},
    {"content.txt", false, false, ITEM_IDENTICAL, "equal2", 3, "PQQPQQ"},
    {"dir", false, false, ITEM_IDENTICAL, "equal2", 3, "PQQPQQ"},
    // The dark theme's pairs.
    {"same.txt", true, true, ITEM_IDENTICAL, "equal", 3, "PQQPQQ"},
    {"size.txt", true, true, ITEM_SIZE_DIFFERS, "notequal", 3, "DDQDDQ"},
    {"right.txt", true, true, ITEM_RIGHT_ONLY, "onRight", 2, "---OOO"},
};

TEST(OutlineCells, TextsColoursAndStateImagesForEveryStateAndOption)
{
    TempTree tree;
    MakeTree(tree);
    for (const bool contents : {true, false}) {
        OutlineFixture fx;
        fx.module->iOptions.fileContents = contents;
        ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
        for (const bool dark : {false, true}) {
            fx.module->ThemeHasChanged(dark);
            for (const CellCase& c : kCases) {
                if (c.contents != contents || c.dark != dark) continue;
                const QString rel = QString::fromUtf8(c.rel);
                SCOPED_TRACE((rel + (contents ? " contents" : " no contents") + (dark ? " dark" : " light"))
                                 .toStdString());
                NItem* node = fx.Node(rel);
                ASSERT_NE(node, nullptr);
                EXPECT_EQ(node->iState, c.state);
                const int identifiers[] = {1, 2, 3, 6, 5, 4};
                for (int i = 0; i < 6; ++i) {
                    const PLCellContent cell = fx.Cell(rel, identifiers[i]);
                    SCOPED_TRACE(identifiers[i]);
                    if (c.colours[i] == '-') {
                        EXPECT_TRUE(cell.text.isEmpty()) << cell.text.toStdString();
                        if (i == 0 || i == 3) {
                            EXPECT_TRUE(cell.iconPath.isEmpty());
                        }
                        continue;
                    }
                    EXPECT_FALSE(cell.text.isEmpty());
                    EXPECT_TRUE(SameColour(cell.iColor, Expected(c.colours[i], dark)))
                        << cell.iColor.name().toStdString() << " for " << c.colours[i];
                }
                EXPECT_EQ(fx.Cell(rel, 1).text, c.colours[0] == '-' ? QString() : rel);
                EXPECT_EQ(fx.Cell(rel, 6).text, c.colours[3] == '-' ? QString() : rel);
                const PLCellContent result = fx.Cell(rel, 0);
                EXPECT_EQ(result.image, QString::fromUtf8(c.image));
                EXPECT_EQ(result.sideCode, c.sideCode);
            }
        }
    }
}

TEST(OutlineCells, FolderSizesAndDatesAndTheNameFilter)
{
    TempTree tree;
    MakeTree(tree);
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    // Folder sizes: equal sizes are quiet, different ones red.
    EXPECT_EQ(fx.Cell("ddir", 2).text, QStringLiteral("1"));
    EXPECT_EQ(fx.Cell("ddir", 5).text, QStringLiteral("2"));
    EXPECT_TRUE(SameColour(fx.Cell("ddir", 2).iColor, Expected('D', false)));
    EXPECT_TRUE(SameColour(fx.Cell("dir", 5).iColor, Expected('Q', false)));
    EXPECT_EQ(fx.Cell("ddir", 0).image, QStringLiteral("notequal"));

    // Without folder sizes a folder's size cells are empty; a file's stay.
    OutlineFixture noSizes;
    noSizes.module->iOptions.calcFolders = false;
    ASSERT_TRUE(noSizes.Show(tree.Path("L"), tree.Path("R")));
    EXPECT_TRUE(noSizes.Cell("dir", 2).text.isEmpty());
    EXPECT_TRUE(noSizes.Cell("dir", 5).text.isEmpty());
    EXPECT_FALSE(noSizes.Cell("dir", 3).text.isEmpty());
    EXPECT_EQ(noSizes.Cell("size.txt", 5).text, QStringLiteral("4"));

    // With a name filter identical folders show "equal2", identical files "equal".
    OutlineFixture filtered;
    filtered.module->iNameFilterField = QStringLiteral("x");
    ASSERT_TRUE(filtered.Show(tree.Path("L"), tree.Path("R")));
    EXPECT_EQ(filtered.Cell("dir", 0).image, QStringLiteral("equal2"));
    EXPECT_EQ(filtered.Cell("dir/x", 0).image, QStringLiteral("equal"));
}

TEST(OutlineCells, MergeButtonImagesFollowTheSideAndTheMark)
{
    TempTree tree;
    MakeTree(tree);
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    struct ButtonCase {
        const char* rel;
        int mark;
        const char *leftOver, *leftAlt, *rightOver, *rightAlt; // "" for none
    };
    const ButtonCase cases[] = {
        {"size.txt", 0, "roundRight", "roundDelete", "roundLeft", "roundDelete"},
        {"size.txt", 1, "roundCancel", "roundCancel", "roundLeft", "roundDelete"},
        {"size.txt", 2, "roundRight", "roundDelete", "roundCancel", "roundCancel"},
        {"size.txt", 3, "roundRight", "roundDelete", "roundCancel", "roundCancel"},
        {"size.txt", 4, "roundCancel", "roundCancel", "roundLeft", "roundDelete"},
        {"left.txt", 0, "roundRight", "roundDelete", "", ""},
        {"left.txt", 1, "roundCancel", "roundDelete", "", ""},
        {"left.txt", 4, "roundCancel", "roundCancel", "", ""},
        {"right.txt", 0, "", "", "roundLeft", "roundDelete"},
        {"right.txt", 2, "", "", "roundCancel", "roundDelete"},
        {"right.txt", 3, "", "", "roundCancel", "roundCancel"},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(std::string(c.rel) + " mark " + std::to_string(c.mark));
        fx.Node(QString::fromUtf8(c.rel))->iCopyTo = c.mark;
        const PLCellContent cell = fx.Cell(QString::fromUtf8(c.rel), 0);
        EXPECT_EQ(cell.iBtnL.iImageOver, QString::fromUtf8(c.leftOver));
        EXPECT_EQ(cell.iBtnL.iImageOverAlt, QString::fromUtf8(c.leftAlt));
        EXPECT_EQ(cell.iBtnR.iImageOver, QString::fromUtf8(c.rightOver));
        EXPECT_EQ(cell.iBtnR.iImageOverAlt, QString::fromUtf8(c.rightAlt));
        EXPECT_EQ(cell.iBtnL.iHidden, !*c.leftOver);
        EXPECT_EQ(cell.iBtnR.iHidden, !*c.rightOver);
        EXPECT_EQ(cell.iBtnL.BtnSide(), 0);
        EXPECT_EQ(cell.iBtnR.BtnSide(), 1);
        fx.Node(QString::fromUtf8(c.rel))->iCopyTo = 0;
    }
}

// A copy of a folder over the right side deletes its right-only entries:
// they get the band on the right half and struck-through right texts,
// without a mark of their own; the folder's own right side is overwritten.
TEST(OutlineCells, AFoldersCopyMarksItsDescendants)
{
    TempTree tree;
    tree.File("L/d/both", "1");
    tree.File("R/d/both", "22");
    tree.File("R/d/extra", "e");
    tree.File("L/d/mine", "m");
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    NItem* folder = fx.Node("d");
    folder->iCopyTo = 1;
    fx.outline.Reload();
    fx.outline.expand(fx.Index("d"));

    NItem* extra = fx.Node("d/extra");
    EXPECT_EQ(fx.module->RowViewForItem(extra).iCopyTo, 3);
    EXPECT_EQ(extra->iCopyTo, 0);
    EXPECT_EQ(extra->iCopyToInRowView, 3);
    for (const int n : {6, 5, 4}) {
        const PLCellContent cell = fx.Cell("d/extra", n);
        EXPECT_TRUE(cell.strike) << n;
        EXPECT_TRUE(SameColour(cell.iColor, Expected('S', false))) << n;
    }
    EXPECT_DOUBLE_EQ(fx.Cell("d/extra", 6).iconOpacity, 0.5);

    // An entry on both sides is overwritten on the right: planned-over colour, no strike.
    const PLCellContent both = fx.Cell("d/both", 6);
    EXPECT_FALSE(both.strike);
    EXPECT_TRUE(SameColour(both.iColor, Expected('S', false)));
    EXPECT_FALSE(fx.Cell("d/both", 1).strike);
    EXPECT_TRUE(SameColour(fx.Cell("d/both", 1).iColor, Expected('D', false)));
    // A left-only entry is copied, not deleted: its left side stays as it is.
    EXPECT_EQ(fx.module->RowViewForItem(fx.Node("d/mine")).iCopyTo, 1);
    EXPECT_FALSE(fx.Cell("d/mine", 1).strike);

    // A copy to the left deletes the left-only entries instead.
    folder->iCopyTo = 2;
    EXPECT_EQ(fx.module->RowViewForItem(fx.Node("d/mine")).iCopyTo, 4);
    EXPECT_TRUE(fx.Cell("d/mine", 1).strike);
    EXPECT_TRUE(fx.Cell("d/mine", 3).strike);
    EXPECT_EQ(fx.module->RowViewForItem(extra).iCopyTo, 2);
    EXPECT_FALSE(fx.Cell("d/extra", 6).strike);
}

} // namespace
