#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "CUserAnswers.h"
#include "EServerProtocol.h"

namespace {

struct FakeServer {
    int16_t iProtocol = PROTOCOL_FTP;
};

// The connection strings and server record that the answers are keyed by.
struct FakeClient {
    FakeClient(const char* user, const char* host, const char* password = "", FakeServer* server = nullptr)
        : iUserName(user), iHostName(host), iPassword(password), iServerInfo(server)
    {
    }
    XString iUserName;
    XString iHostName;
    XString iPassword;
    FakeServer* iServerInfo;
};

class UserAnswersTest : public ::testing::Test {
protected:
    CUserAnswers answers;
};

TEST_F(UserAnswersTest, ClientsOfOneAccountShareTheirAnswers)
{
    FakeClient first("ab", "cd");
    FakeClient second("ab", "cd");
    FakeClient joined("a", "bcd"); // same key "abcd"
    FakeClient other("ab", "ce");
    answers.SetAnswer(38, 4, &first);
    EXPECT_EQ(answers.GetAnswer(38, &second), 4);
    EXPECT_EQ(answers.GetAnswer(38, &joined), 4);
    EXPECT_EQ(answers.GetAnswer(38, &other), 0);

    answers.SetAnswer(38, 16, &other); // a second account gets its own record
    EXPECT_EQ(answers.GetAnswer(38, &first), 4);
    EXPECT_EQ(answers.GetAnswer(38, &other), 16);
}

TEST_F(UserAnswersTest, CloudAccountsAreKeyedByTheirStoredIdentifier)
{
    FakeServer drive{PROTOCOL_GDRIVE};
    FakeServer youtube{PROTOCOL_YOUTUBE};
    FakeServer webdav{PROTOCOL_WEBDAV};
    FakeClient a("me", "drive.host", "account-1", &drive);
    FakeClient b("someone", "other.host", "account-1", &youtube);
    FakeClient c("me", "drive.host", "account-2", &drive);
    FakeClient d("me", "drive.host", "account-9", &webdav);
    answers.SetAnswer(38, 79, &a);
    EXPECT_EQ(answers.GetAnswer(38, &b), 79);
    EXPECT_EQ(answers.GetAnswer(38, &c), 0);
    EXPECT_EQ(answers.GetAnswer(38, &d), 0); // user and host form
    EXPECT_EQ(CUserAnswers::AccountKeyOf(d), "medrive.host");
}

TEST_F(UserAnswersTest, CodesOutsideTheTableAreIgnored)
{
    FakeClient client("u", "h");
    answers.SetAnswer(69, 4, &client);
    answers.SetAnswer(-1, 4, &client);
    EXPECT_NE(answers.FindEntry(CUserAnswers::AccountKeyOf(client)), nullptr); // the record is made
    EXPECT_EQ(answers.GetAnswer(69, &client), 0);
    EXPECT_EQ(answers.GetAnswer(-1, &client), 0);
    answers.SetAnswer(68, 8, &client);
    EXPECT_EQ(answers.GetAnswer(68, &client), 8);
}

TEST_F(UserAnswersTest, CancelIsStoredForAnswers2And79Only)
{
    FakeClient client("u", "h");
    const struct {
        int32_t answer;
        bool cancel;
    } cases[] = {{2, true}, {79, true}, {1, false}, {4, false}, {8, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        answers.SetAnswer(16, c.answer, &client);
        EXPECT_EQ(answers.IsCancelStored(16, &client), c.cancel);
    }
}

TEST_F(UserAnswersTest, AskedIdsAreRememberedUpToTheListsSize)
{
    FakeClient client("u", "h");
    EXPECT_FALSE(answers.WasAsked(550, &client)); // no record yet
    answers.MarkAsked(0, &client);
    EXPECT_TRUE(answers.WasAsked(0, &client));
    EXPECT_TRUE(answers.WasAsked(999, &client));
    for (int id = 1; id < 150; ++id)
        answers.MarkAsked(1000 + id, &client);
    EXPECT_TRUE(answers.WasAsked(1149, &client));
    answers.MarkAsked(5000, &client); // the 151st
    EXPECT_FALSE(answers.WasAsked(5000, &client));
}

TEST_F(UserAnswersTest, NullClientDoesNothing)
{
    const FakeClient* none = nullptr;
    answers.SetAnswer(5, 2, none);
    answers.MarkAsked(5, none);
    EXPECT_EQ(answers.GetAnswer(5, none), 0);
    EXPECT_FALSE(answers.IsCancelStored(5, none));
    EXPECT_FALSE(answers.WasAsked(5, none));
    EXPECT_EQ(answers.FindEntry(XString("")), nullptr);
}

TEST_F(UserAnswersTest, ARecordWithoutAKeyMatchesEveryAccount)
{
    FakeServer drive{PROTOCOL_GDRIVE};
    FakeClient unsignedIn("u", "h", nullptr, &drive);
    unsignedIn.iPassword = static_cast<const char*>(nullptr); // no identifier at all
    FakeClient plain("x", "y");
    answers.SetAnswer(38, 8, &plain);
    EXPECT_EQ(answers.GetAnswer(38, &unsignedIn), 0); // a null key matches only a null key
    answers.SetAnswer(38, 2, &unsignedIn);
    // The null-keyed record now sits first and answers for everyone.
    EXPECT_EQ(answers.GetAnswer(38, &plain), 2);
}

TEST_F(UserAnswersTest, ClearAllForgetsEverything)
{
    FakeClient client("u", "h");
    answers.SetAnswer(38, 79, &client);
    answers.MarkAsked(550, &client);
    answers.ClearAll();
    EXPECT_EQ(answers.GetAnswer(38, &client), 0);
    EXPECT_FALSE(answers.IsCancelStored(38, &client));
    EXPECT_FALSE(answers.WasAsked(550, &client));
}

TEST_F(UserAnswersTest, WorkersOfManyConnectionsMayAskAtOnce)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([this, t] {
            FakeClient client("user", t % 2 == 0 ? "even" : "odd");
            for (int i = 0; i < 200; ++i) {
                answers.SetAnswer(i % 69, t % 2 + 1, &client);
                answers.MarkAsked(i + 1, &client);
                answers.GetAnswer(i % 69, &client);
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    FakeClient even("user", "even");
    FakeClient odd("user", "odd");
    EXPECT_EQ(answers.GetAnswer(10, &even), 1);
    EXPECT_EQ(answers.GetAnswer(10, &odd), 2);
}

} // namespace
