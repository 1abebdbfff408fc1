#pragma once
// A private home for one test: HOME and the XDG folders point into a fresh
// temporary folder, removed at the end, when the folders the process had
// before come back (the next test finds its own home, not a removed one).
#include <array>
#include <cstdlib>
#include <optional>
#include <string>

class TestHome {
public:
    TestHome()
    {
        for (size_t i = 0; i < kVariables.size(); ++i)
            if (const char* value = std::getenv(kVariables[i])) iBefore[i] = value;
        char tmpl[] = "/tmp/tarvo-app-XXXXXX";
        if (mkdtemp(tmpl)) iRoot = tmpl;
        setenv("HOME", iRoot.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (iRoot + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (iRoot + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (iRoot + "/cache").c_str(), 1);
    }
    ~TestHome()
    {
        if (!iRoot.empty()) (void)system(("rm -rf '" + iRoot + "'").c_str());
        for (size_t i = 0; i < kVariables.size(); ++i) {
            if (iBefore[i])
                setenv(kVariables[i], iBefore[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;
    const std::string& Root() const { return iRoot; }

private:
    static constexpr std::array<const char*, 4> kVariables{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                           "XDG_CACHE_HOME"};
    std::string iRoot;
    std::array<std::optional<std::string>, 4> iBefore;
};
