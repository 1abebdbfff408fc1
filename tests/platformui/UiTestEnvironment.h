#pragma once
// The environment of the offscreen user-interface tests of one program: a
// private home with its own XDG folders (so the user defaults go to a fresh
// file), and one QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

class UiTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tarvo-ui-XXXXXX";
        if (mkdtemp(tmpl)) iRoot = tmpl;
        setenv("HOME", iRoot.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (iRoot + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (iRoot + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (iRoot + "/cache").c_str(), 1);
        // No system bus, so that no test browses the real local network;
        // the namespace of tests/netns/avahi_ns.sh brings its own.
        if (!std::getenv("TARVO_AVAHI_ADDR"))
            setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + iRoot + "/no-system-bus").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "tarvo-ui-test";
        static char* argv[] = {name, nullptr};
        iApp = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override
    {
        iApp.reset();
        if (!iRoot.empty()) (void)system(("rm -rf '" + iRoot + "'").c_str());
    }
    static std::string Home() { return getenv("HOME"); }

private:
    std::string iRoot;
    std::unique_ptr<QApplication> iApp;
};

#define TARVO_UI_TEST_ENVIRONMENT                                                                            \
    static ::testing::Environment* const sUiTestEnvironment =                                                \
        ::testing::AddGlobalTestEnvironment(new UiTestEnvironment)
