#pragma once
// A Google client under test against the Google stub, with the fake browser
// standing in for the user's: the window's part of a sign-in (the question
// FtpGoogleSignIn) is played by the owner, which runs the partner's browser
// sign-in and answers with its outcome.
#include <memory>
#include <string>

#include "CloudFixture.h"
#include "FakeBrowser.h"
#include "GoogleStub.h"

namespace tarvo::test {

// Answers the sign-in question of any client bound to owner the way the
// connection window does; other questions get 1.
void AnswerGoogleSignIns(CloudOwner& owner);

struct GoogleFixture {
    explicit GoogleFixture(std::unique_ptr<CBaseClient> client);
    ~GoogleFixture();

    // CONNECT then LOGIN with the password field (a kept sign-in or "").
    bool ConnectAndLogin(const std::string& password = "");
    bool Command(ECommands code, const char* argument) { return f.Run(code, argument); }

    GoogleStub google;
    FakeBrowser browser;
    std::unique_ptr<CloudFixture> fixture;
    CloudFixture& f;
};

} // namespace tarvo::test
