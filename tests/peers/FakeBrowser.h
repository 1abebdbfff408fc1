#pragma once
// A stand-in for the user's browser in sign-in tests: installed as the
// browser opener, it follows the authorisation address (and the redirects
// the provider's stub answers with) on a thread of its own, on 127.0.0.1
// only. Abandon makes it open nothing, as a user who closes the page.
//
//   FakeBrowser browser;            // installed until destroyed
//   ... run the sign-in ...
//   EXPECT_EQ(browser.Opened().size(), 1u);
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test {

class FakeBrowser {
public:
    enum class Mode { Follow, Abandon };

    explicit FakeBrowser(Mode mode = Mode::Follow);
    ~FakeBrowser();
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    void SetMode(Mode mode);
    // Changes the address before it is followed (a forged state, ...).
    void SetRewrite(std::function<std::string(const std::string&)> rewrite);
    std::vector<std::string> Opened() const;
    // Waits until every visit has ended.
    void Join();

private:
    bool Open(const std::string& url);
    static void Visit(const std::string& url);

    mutable std::mutex iLock;
    Mode iMode;
    std::function<std::string(const std::string&)> iRewrite;
    std::vector<std::string> iOpened;
    std::vector<std::thread> iVisits;
};

} // namespace tarvo::test
