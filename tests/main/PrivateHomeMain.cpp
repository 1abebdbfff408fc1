// The main of every test program. Each test process gets configuration,
// cache and data folders of its own, removed when it ends, so tests that run
// side by side never read or write one another's preferences file, caches or
// lists of recent places. A test that needs other folders still sets them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

class PrivateHome {
public:
    PrivateHome()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvo-test-XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        iRoot = pattern;
        for (const auto& [variable, folder] : {std::pair{"XDG_CONFIG_HOME", "config"},
                                               {"XDG_CACHE_HOME", "cache"},
                                               {"XDG_DATA_HOME", "data"}}) {
            const std::filesystem::path path = iRoot / folder;
            std::error_code error;
            std::filesystem::create_directory(path, error);
            ::setenv(variable, path.c_str(), 1);
        }
        UseDesktopScreen();
    }
    ~PrivateHome()
    {
        std::error_code error;
        if (!iRoot.empty()) std::filesystem::remove_all(iRoot, error);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

private:
    // Qt's offscreen platform gets one screen of a desktop's size, as the
    // journeys' display has, so that windows open and grow on it as they do
    // on a person's screen.
    void UseDesktopScreen() const
    {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (iRoot.empty() || (platform != nullptr && std::string(platform) != "offscreen")) return;
        const std::filesystem::path config = iRoot / "screen.json";
        std::ofstream(config) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1600, )"
                              << R"("height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
    }

    std::filesystem::path iRoot;
};

} // namespace

int main(int argc, char** argv)
{
    PrivateHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
