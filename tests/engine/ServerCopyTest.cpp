// Server-to-server copy between two real servers on loopback: the target
// client stores what the source client retrieves, paired through the owner.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FtpPeer.h"
#include "ServerCopyTestSupport.h"

using namespace tarvo::test;

namespace {

// Bytes that are not text and span several chunks of the transfer buffer.
std::string Payload(size_t size, int seed)
{
    // Repeatable pseudo-random bytes: the same size and seed give the same string, so a test can
    // compare a copied file against the value it wrote.
    std::string data(size, '\0');
    // The multiplication sets neighbouring seeds far apart, so the payloads for seeds 1, 2 and 3
    // do not start alike. Unsigned arithmetic wraps at 32 bits here and in the loop, which the
    // language defines.
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte, because the low bits of such a generator repeat after a short
        // period.
        data[i] = static_cast<char>(x >> 24);
    }
    return data;
}

// The server kinds of one parameter run; the two sides may be the same kind, each with its own
// server process object.
struct Pair {
    FtpPeerKind source;
    FtpPeerKind target;
};

// Runs each case once per Pair, with two fresh servers and a fresh CopyDocument whose clients are
// already logged in when the body starts.
class ServerCopyTest : public ::testing::TestWithParam<Pair> {
protected:
    void SetUp() override
    {
        std::string why;
        // The check stops at the first kind that is not available, so the skip message explains
        // that one. A skip here returns before the peers exist and keeps the test body from
        // running.
        if (!FtpPeer::Available(GetParam().source, &why) || !FtpPeer::Available(GetParam().target, &why))
            GTEST_SKIP() << why;
        sourcePeer = std::make_unique<FtpPeer>(GetParam().source);
        targetPeer = std::make_unique<FtpPeer>(GetParam().target);
        // A fatal failure in SetUp also keeps the body from running, so the tests may use both
        // peers and both logins without checking them.
        ASSERT_TRUE(sourcePeer->Start()) << sourcePeer->Error();
        ASSERT_TRUE(targetPeer->Start()) << targetPeer->Error();
        ASSERT_TRUE(sourcePeer->MakeDir("src"));
        ASSERT_TRUE(targetPeer->MakeDir("dest"));
        ASSERT_TRUE(doc.ConnectAndLogin(*doc.source, *sourcePeer));
        ASSERT_TRUE(doc.ConnectAndLogin(*doc.target, *targetPeer));
    }

    // Declared first and therefore destroyed last: both peers are already gone when the document's
    // destructor disconnects its clients.
    CopyDocument doc;
    std::unique_ptr<FtpPeer> sourcePeer;
    std::unique_ptr<FtpPeer> targetPeer;
};

TEST_P(ServerCopyTest, CopiesFileAndTree)
{
    // The three payloads add up to 100000 + 10 + 40000 = 140010 bytes, the total that iBytesTotal
    // is compared with further down.
    const std::string big = Payload(100000, 1);
    const std::string small = Payload(10, 2);
    const std::string deep = Payload(40000, 3);
    ASSERT_TRUE(sourcePeer->WriteFile("src/big.bin", big));
    ASSERT_TRUE(sourcePeer->MakeDir("src/tree"));
    ASSERT_TRUE(sourcePeer->MakeDir("src/tree/sub"));
    // Holds no file, so no upload could bring this folder into being on the target; the copy has
    // to create it for its own sake.
    ASSERT_TRUE(sourcePeer->MakeDir("src/tree/empty"));
    ASSERT_TRUE(sourcePeer->WriteFile("src/tree/small.bin", small));
    ASSERT_TRUE(sourcePeer->WriteFile("src/tree/sub/deep.bin", deep));

    // The tree is listed with size 0, so its 40010 bytes can enter the progress total only if the
    // folder is walked. The provider's preCalcSize is left at true for that.
    const CFileInfoList list =
        MakeCopyList("/dest/", "/src", 2, false, {{"big.bin", big.size(), false}, {"tree", 0, true}});
    ASSERT_TRUE(doc.Copy(list));

    EXPECT_EQ(doc.target->iLastError, FtpNoErr) << doc.Traces();
    EXPECT_EQ(doc.source->iLastError, FtpNoErr);
    // Compares inside EXPECT_TRUE so that a mismatch prints the path and not 100000 bytes of
    // binary data.
    EXPECT_TRUE(targetPeer->ReadFile("dest/big.bin") == big) << "dest/big.bin";
    EXPECT_TRUE(targetPeer->ReadFile("dest/tree/small.bin") == small) << "dest/tree/small.bin";
    EXPECT_TRUE(targetPeer->ReadFile("dest/tree/sub/deep.bin") == deep) << "dest/tree/sub/deep.bin";
    struct stat info {};
    EXPECT_EQ(stat((targetPeer->RootDir() + "/dest/tree/empty").c_str(), &info), 0);
    // If the stat call above failed, info is still all zero and this check fails too instead of
    // reading stale data.
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The source keeps its items after a copy.
    EXPECT_TRUE(sourcePeer->ReadFile("src/big.bin") == big) << "src/big.bin";
    // The whole tree was announced as the progress total.
    EXPECT_EQ(doc.target->iBytesTotal, static_cast<double>(big.size() + small.size() + deep.size()));

    // Both clients take new commands afterwards.
    EXPECT_TRUE(doc.Run(*doc.source, WENX_CMD_PWD, nullptr));
    // Run returns true once the command has finished, whatever its outcome, so success has to be
    // read from iLastError.
    EXPECT_EQ(doc.source->iLastError, FtpNoErr);
    EXPECT_TRUE(doc.Run(*doc.target, WENX_CMD_PWD, nullptr));
    EXPECT_EQ(doc.target->iLastError, FtpNoErr);
}

// One list holds an item that is copied and one that is skipped, which shows that removal from the
// source is decided per item and not for the list as a whole.
TEST_P(ServerCopyTest, MoveRemovesOnlyItemsCopiedInFull)
{
    ASSERT_TRUE(sourcePeer->WriteFile("src/new.txt", "fresh"));
    ASSERT_TRUE(sourcePeer->WriteFile("src/old.txt", "source version"));
    ASSERT_TRUE(targetPeer->WriteFile("dest/old.txt", "target version"));
    // The existing file is passed over: it stays on the source.
    doc.answerer = [](ROzoClient&, EFtpErrors code) {
        // Cancelling on other codes makes an unexpected question end the copy, so it cannot pass
        // unnoticed.
        return code == FtpFileExistErr ? WENX_ANSWER_SKIP : WENX_ANSWER_CANCEL;
    };

    const CFileInfoList list =
        MakeCopyList("/dest/", "/src", 2, true, {{"new.txt", 5, false}, {"old.txt", 14, false}});
    ASSERT_TRUE(doc.Copy(list));

    // A skipped file does not count as an error on either client.
    EXPECT_EQ(doc.target->iLastError, FtpNoErr);
    EXPECT_EQ(doc.source->iLastError, FtpNoErr);
    EXPECT_EQ(targetPeer->ReadFile("dest/new.txt"), "fresh");
    EXPECT_EQ(targetPeer->ReadFile("dest/old.txt"), "target version");
    struct stat info {};
    // A nonzero result means that the moved file is gone from the source.
    EXPECT_NE(stat((sourcePeer->RootDir() + "/src/new.txt").c_str(), &info), 0);
    EXPECT_EQ(sourcePeer->ReadFile("src/old.txt"), "source version");
}

// Combines a refused store with a move, so a wrongly reported success would show as a lost source
// file.
TEST_P(ServerCopyTest, FileRefusedByTheTargetAndSkippedLetsTheCopyGoOn)
{
    ASSERT_TRUE(sourcePeer->WriteFile("src/a.bin", "first"));
    ASSERT_TRUE(sourcePeer->WriteFile("src/b.bin", "second"));
    // A folder of the same name: the target server refuses to store a.bin.
    ASSERT_TRUE(targetPeer->MakeDir("dest/a.bin"));
    std::vector<EFtpErrors> asked;
    // Records the codes in order. Questions other than the server's refusal are answered with
    // replace, so that a question about the existing name does not stop a.bin before the server
    // can refuse it.
    doc.answerer = [&asked](ROzoClient&, EFtpErrors code) {
        asked.push_back(code);
        return code == FtpReplyErr ? WENX_ANSWER_SKIP : WENX_ANSWER_REPLACE;
    };

    const CFileInfoList list =
        MakeCopyList("/dest/", "/src", 2, true, {{"a.bin", 5, false}, {"b.bin", 6, false}});
    ASSERT_TRUE(doc.Copy(list));

    // Proves that the refusal was really put to the owner; without it the test could pass because
    // a.bin was skipped for another reason.
    EXPECT_NE(std::find(asked.begin(), asked.end(), FtpReplyErr), asked.end());
    EXPECT_EQ(doc.target->iLastError, FtpNoErr) << doc.Traces();
    EXPECT_EQ(doc.source->iLastError, FtpNoErr);
    EXPECT_EQ(targetPeer->ReadFile("dest/b.bin"), "second");
    // The move keeps the source of the file that was not copied.
    EXPECT_EQ(sourcePeer->ReadFile("src/a.bin"), "first");
    struct stat info {};
    EXPECT_NE(stat((sourcePeer->RootDir() + "/src/b.bin").c_str(), &info), 0);
}

TEST_P(ServerCopyTest, AutomaticTypeCopiesTextFilesByteForByte)
{
    // Without line-end conversion asked for, neither server is asked to
    // convert (proftpd would send LF as CR LF, vsftpd would store it).
    doc.provider.asText = "txt";
    // Mixes LF, CR LF and a lone CR, so a conversion in either direction changes at least one of
    // the line ends.
    const std::string text = "lf\ncrlf\r\nlone cr\rend\n";
    ASSERT_TRUE(sourcePeer->WriteFile("src/t.txt", text));
    const CFileInfoList list = MakeCopyList("/dest/", "/src", 1, false, {{"t.txt", text.size(), false}});
    ASSERT_TRUE(doc.Copy(list));
    EXPECT_EQ(doc.target->iLastError, FtpNoErr) << doc.Traces();
    EXPECT_TRUE(targetPeer->ReadFile("dest/t.txt") == text) << targetPeer->ReadFile("dest/t.txt");
    EXPECT_TRUE(sourcePeer->ReadFile("src/t.txt") == text);
}

// Type 4 must be turned down before the pairing: no question for a source is counted, so the
// source command never starts and WaitForCopy waits for the target alone.
TEST_P(ServerCopyTest, UnknownTransferTypeCopiesNothing)
{
    ASSERT_TRUE(sourcePeer->WriteFile("src/a.txt", "abc"));
    const CFileInfoList list = MakeCopyList("/dest/", "/src", 4, false, {{"a.txt", 3, false}});
    ASSERT_TRUE(doc.Copy(list, 20));
    EXPECT_EQ(doc.pairingQuestions, 0);
    struct stat info {};
    EXPECT_NE(stat((targetPeer->RootDir() + "/dest/a.txt").c_str(), &info), 0);
}

// With connRetry at 2 the target asks once and then twice more, which gives the 3 questions
// expected below. A delay of 0 keeps the retries from slowing the test. The listed a.txt is never
// created, since no source gets as far as reading it.
TEST_P(ServerCopyTest, OwnerWithoutSourceIsAskedAgainThenTheCopyEnds)
{
    doc.provider.connRetry = 2;
    doc.provider.connRetryDelay = 0;
    doc.offerSource = false;
    const CFileInfoList list = MakeCopyList("/dest/", "/src", 2, false, {{"a.txt", 3, false}});
    ASSERT_TRUE(doc.Copy(list, 20));
    EXPECT_EQ(doc.pairingQuestions, 3);
    EXPECT_NE(doc.target->iLastError, FtpNoErr);
}

// Vsftpd is the target in both pairs; what varies is the server that the source client reads from.
INSTANTIATE_TEST_SUITE_P(Servers, ServerCopyTest,
                         ::testing::Values(Pair{FtpPeerKind::Proftpd, FtpPeerKind::Vsftpd},
                                           Pair{FtpPeerKind::Vsftpd, FtpPeerKind::Vsftpd}),
                         [](const ::testing::TestParamInfo<Pair>& info) {
                             // The first name is wrapped in std::string so that the + signs join
                             // strings.
                             std::string name = std::string(FtpPeer::KindName(info.param.source)) + "_to_" +
                                                FtpPeer::KindName(info.param.target);
                             // GoogleTest accepts letters, digits and underscores in a parameter
                             // name, so a hyphen from KindName has to be replaced.
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

} // namespace
