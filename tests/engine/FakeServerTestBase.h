#pragma once
// The base of the tests against the scripted fake server with a plain UNIX
// login: SetUp forgets the remembered answers and scripts the login; a test
// adds its own steps, calls LogIn (the current folder is then "/") and runs
// its commands. TearDown checks the whole command sequence the client sent.
//
//   class FtpThingFakeTest : public FakeServerTestBase {};
//   TEST_F(FtpThingFakeTest, MakesAFolder)
//   {
//       fake.Expect("MKD new", "257 \"/new\" created");
//       LogIn();
//       ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "new"));
//   }
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CUserAnswers.h"
#include "FakeFtpServer.h"
#include "FtpClientFixture.h"

namespace tarvo::test {

class FakeServerTestBase : public testing::Test {
protected:
    void SetUp() override
    {
        // Remembered answers are shared by every client of an account.
        CUserAnswers::Shared().ClearAll();
        ExpectUnixLogin(fake);
    }
    void TearDown() override
    {
        ExpectWholeScript(fake);
        CUserAnswers::Shared().ClearAll();
    }

    // Starts the server and logs in; the current folder is then "/".
    void LogIn()
    {
        ASSERT_TRUE(fake.Start());
        ASSERT_TRUE(f.Connect("127.0.0.1:" + std::to_string(fake.Port()), false));
        ASSERT_TRUE(f.Login("u", "p"));
        ASSERT_TRUE(c().iLoggedIn.Get());
        loginCommands = fake.Commands().size();
    }
    // The commands sent after the login.
    std::vector<std::string> Sent() const
    {
        const auto all = fake.Commands();
        return std::vector<std::string>(all.begin() + static_cast<long>(loginCommands), all.end());
    }
    ROzoClient& c() { return f.Client(); }

    FakeFtpServer fake;
    FtpClientFixture f;
    size_t loginCommands = 0;
};

} // namespace tarvo::test
