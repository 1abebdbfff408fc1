// Copies between local panes through the document: the target pane's copier
// asks through the window's file-exists sheet, locks the pane while it works
// and unlocks it at its end; the window's stop aborts it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DocumentFixture.h"
#include "NDocument.h"

namespace tarvo::test {
namespace {

// Runs the document's local copy on real temporary folders and judges it by the bytes left on
// disk. The fixture puts the same two names with different contents into source and target, so a
// copy of either meets an existing file. A test scripts the sheet's answer first, starts the copy,
// then waits in Finished(), and only after that reads files or the copier's result. That order
// matters because the copy is still under way when the starting call returns.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct LocalCopyTest : ::testing::Test {
    void SetUp() override
    {
        for (TestPane* pane : {&f.left, &f.right})
            pane->SetType(BT_LOCAL);
        // The copy calls pass the pane but not this path, so the target folder has to be set here.
        f.right.iCurrentPathString = QString::fromStdString(dst.path());
        for (const char* name : {"a.txt", "b.txt"}) {
            std::ofstream(src.File(name)) << "new " << name;
            std::ofstream(dst.File(name)) << "old";
        }
    }
    bool Finished()
    {
        // All four conditions count: a copier exists, it has stopped, the pane is unlocked and no
        // sheet is still open.
        return f.PumpUntil([this] {
            return f.right.iLocalCopier && !f.right.iLocalCopier->CopyInProgress() && !f.right.iLocalLocked &&
                   f.sheets.open == 0;
        });
    }
    DocumentFixture f;
    TempDir src{"tarvo-doc-copy-src"};
    TempDir dst{"tarvo-doc-copy-dst"};
};

TEST_F(LocalCopyTest, ReplaceForAllAsksOnceAndUnlocksAtTheEnd)
{
    f.sheets.existsAnswer = {WENX_ANSWER_REPLACE_ALL, ""};
    ASSERT_TRUE(f.doc->CopyLocalFilesToLocalFromArray({src.File("a.txt"), src.File("b.txt")}, nullptr,
                                                      &f.right, 1, false, false));
    // Read before the event loop is pumped, so the lock must already be held when the call
    // returns.
    EXPECT_TRUE(f.right.iLocalLocked);
    ASSERT_TRUE(Finished());
    // Both names collide, yet one sheet is expected: the answer for a.txt also covers b.txt.
    ASSERT_EQ(f.sheets.exists.size(), 1u);
    EXPECT_EQ(Read(dst.File("a.txt")), "new a.txt");
    EXPECT_EQ(Read(dst.File("b.txt")), "new b.txt");
    EXPECT_TRUE(f.right.iLocalCopier->AllCopied());
    EXPECT_TRUE(f.right.iStatus.isEmpty());
}

TEST_F(LocalCopyTest, CancelKeepsWhatIsThereAndOptionWithCommandLinks)
{
    f.sheets.existsAnswer = {WENX_ANSWER_CANCEL, ""};
    ASSERT_TRUE(
        f.doc->CopyLocalFilesToLocalFromArray({src.File("a.txt")}, nullptr, &f.right, 1, false, false));
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Read(dst.File("a.txt")), "old");
    EXPECT_FALSE(f.right.iLocalCopier->AllCopied());

    // The scripted answer is still cancel, so the name must be free or the link would run into the
    // same refusal.
    std::filesystem::remove(dst.File("a.txt"));
    ASSERT_TRUE(f.doc->CopyLocalFilesToLocalFromArray({src.File("a.txt")}, nullptr, &f.right, 1, true, true));
    ASSERT_TRUE(Finished());
    // read_symlink throws when the target is no link, so a plain copy fails here as well.
    EXPECT_EQ(std::filesystem::read_symlink(dst.File("a.txt")), src.File("a.txt"));
    // Option alone moves.
    f.sheets.existsAnswer = {WENX_ANSWER_REPLACE, ""};
    ASSERT_TRUE(
        f.doc->CopyLocalFilesToLocalFromArray({src.File("b.txt")}, nullptr, &f.right, 1, true, false));
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Read(dst.File("b.txt")), "new b.txt");
    EXPECT_FALSE(std::filesystem::exists(src.File("b.txt")));
}

TEST_F(LocalCopyTest, TheWindowsStopAbortsTheCopy)
{
    {
        std::ofstream big(src.File("big.bin"), std::ios::binary);
        const std::string block(1 << 20, 'x');
        // 512 blocks of 1 MiB make 512 MiB, meant to keep the copy busy until Stop is called; the
        // inner scope closes the stream first, so the file is complete.
        for (int i = 0; i < 512; ++i)
            big << block;
    }
    ASSERT_TRUE(
        f.doc->CopyLocalFilesToLocalFromArray({src.File("big.bin")}, nullptr, &f.right, 0, false, false));
    EXPECT_TRUE(f.doc->Stop(&f.right, false));
    ASSERT_TRUE(Finished());
    // A stopped copy must leave no partial file under the target name.
    EXPECT_FALSE(std::filesystem::exists(dst.File("big.bin")));
    EXPECT_FALSE(f.right.iLocalCopier->AllCopied());
}

} // namespace
} // namespace tarvo::test
