// The DOS-drive button of a pane follows the current folder of a server
// with drive paths.
#include <gtest/gtest.h>

#include "DocumentFixture.h"
#include "NClientFactory.h"

namespace tarvo::test {
namespace {

TEST(DosDriveTest, ADrivePathShowsItsLetterAndASlashPathHidesTheButton)
{
    DocumentFixture f;
    std::string error;
    f.right.iFtp = CreateClientForProtocol(0, error);
    ASSERT_NE(f.right.iFtp, nullptr) << error;
    ROzoClient* client = f.right.iFtp.get();
    f.right.SetType(BT_REMOTE);

    client->iPathType = WENX_PATH_WINDOWS;
    client->iCurrentDir = "d:\\data\\";
    f.doc->FinishPwdCommand(&f.right, 0);
    EXPECT_EQ(f.right.iDriveShown, QString("D"));
    EXPECT_EQ(client->iPathType, WENX_PATH_WINDOWS);

    client->iCurrentDir = "/pub";
    f.doc->FinishPwdCommand(&f.right, 0);
    EXPECT_TRUE(f.right.iDriveShown.isEmpty());
    EXPECT_EQ(client->iPathType, WENX_PATH_UNIX); // the server speaks '/' paths after all

    // Other path types never show it; a pane going back to local hides it.
    client->iPathType = WENX_PATH_WINDOWS;
    client->iCurrentDir = "c:\\";
    f.doc->FinishPwdCommand(&f.right, 0);
    EXPECT_EQ(f.right.iDriveShown, QString("C"));
    f.doc->SetDisconnectedState(&f.right);
    EXPECT_TRUE(f.right.iDriveShown.isEmpty());
    client->iPathType = WENX_PATH_UNIX;
    client->iCurrentDir = "c:/x";
    f.doc->FinishPwdCommand(&f.right, 0);
    EXPECT_TRUE(f.right.iDriveShown.isEmpty());
}

} // namespace
} // namespace tarvo::test
