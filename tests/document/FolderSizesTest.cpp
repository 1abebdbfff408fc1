// Folder sizes that a pane's client reports reach the pane's rows (or the
// opposite pane's), and the worker goes on at once.
#include <gtest/gtest.h>

#include "DocumentFixture.h"
#include "EFtpErrors.h"
#include "NClientFactory.h"

namespace tarvo::test {
namespace {

TEST(FolderSizesTest, FoldersAndLinksOfTheListTakeTheirSizes)
{
    DocumentFixture f;
    std::string error;
    f.right.iFtp = CreateClientForProtocol(0, error);
    ASSERT_NE(f.right.iFtp, nullptr) << error;
    ROzoClient* client = f.right.iFtp.get();
    CFileInfoList list;
    list.Add(new FileInfoClass("docs", 1234, WENX_ATTR_FOLDER, UTCDateTime(), nullptr, nullptr, nullptr));
    list.Add(new FileInfoClass("a.txt", 5, 0, UTCDateTime(), nullptr, nullptr, nullptr));
    list.Add(new FileInfoClass("link", 77, WENX_ATTR_LINK, UTCDateTime(), nullptr, nullptr, nullptr));
    SAskedQuestion question;
    question.hasDetail = true;
    question.list = &list;
    for (const uint32_t code : {static_cast<uint32_t>(FtpSetSize), static_cast<uint32_t>(FtpSetSize2)}) {
        question.code = code;
        client->iAnswerReady.Set(false);
        f.doc->ShowFtpClientMessage(&f.right, WENX_PORT_CLIENT, question, client);
        ASSERT_TRUE(client->iAnswerReady.Get());
        EXPECT_EQ(client->iAnswer, 1u);
    }
    const std::map<std::string, uint64_t> expected{{"docs", 1234}, {"link", 77}};
    EXPECT_EQ(f.right.sizes, expected); // 42: the asking pane
    EXPECT_EQ(f.left.sizes, expected);  // 43: the opposite pane
    EXPECT_EQ(f.doc->WaitingQuestions(), 0u);
}

} // namespace
} // namespace tarvo::test
