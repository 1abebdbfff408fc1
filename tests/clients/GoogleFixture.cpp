/*
 * Runs a cloud client against a Google stub: construction starts the stub, builds the CloudFixture
 * around the client and installs the sign-in answerer, after which ConnectAndLogin drives CONNECT
 * and then LOGIN through it.
 */
#include "GoogleFixture.h"

#include "google/CGoogleService.h"

namespace tarvo::test {

namespace {

std::unique_ptr<CloudFixture> Started(GoogleStub& google, std::unique_ptr<CBaseClient> client)
{
    google.Start();
    PointGoogleSettingsAt(google);
    CGoogleService::SetUploadChunkBytes(256 * 1024);
    return std::make_unique<CloudFixture>(std::move(client));
}

} // namespace

void AnswerGoogleSignIns(CloudOwner& owner)
{
    owner.answerer = [](const CloudQuestion& question, CPortComm* port) -> uint32_t {
        if (question.code != FtpGoogleSignIn) return 1;
        if (!question.partner) return 2;
        question.partner->RunSigninThenHandler(
            nullptr, [port](const std::optional<SSignInError>& error, const std::optional<std::string>&,
                            NBaseClient*) { port->SetAnswer(error ? 2 : 1, 0, nullptr); });
        // The real answer arrives later through port, from the sign-in callback: 1 for success, 2
        // for an error.
        return kAnswerLater;
    };
}

// Members initialise in declaration order, so google exists before Started uses it, and f binds to
// a fixture already made.
GoogleFixture::GoogleFixture(std::unique_ptr<CBaseClient> client)
    : fixture(Started(google, std::move(client))), f(*fixture)
{
    AnswerGoogleSignIns(f.Owner());
}

GoogleFixture::~GoogleFixture()
{
    // The client goes first, while the stub and browser it was using still exist.
    fixture.reset();
    browser.Join();
}

bool GoogleFixture::ConnectAndLogin(const std::string& password)
{
    const char* connect[2] = {"", ""};
    if (!f.Run(WENX_CMD_CONNECT, connect) || !f.Client().iConnected.Get()) return false;
    const char* login[3] = {"", password.c_str(), ""};
    return f.Run(WENX_CMD_LOGIN, login) && f.Client().iLoggedIn.Get();
}

} // namespace tarvo::test
