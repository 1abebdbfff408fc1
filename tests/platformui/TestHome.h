#pragma once
// A private home for one test: HOME and the XDG folders point into a fresh
// temporary folder, removed at the end.
#include <cstdlib>
#include <string>

class TestHome {
public:
    TestHome()
    {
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
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;
    const std::string& Root() const { return iRoot; }

private:
    std::string iRoot;
};
