#pragma once
// The one QApplication of a user-interface test program, made on first use
// (tests run on the offscreen platform), and a wait for a condition that
// keeps the event loop running. Including this header makes the application
// before the first test runs.
//
//   UiTestApp::Ensure();
//   ASSERT_TRUE(UiTestApp::WaitFor([&] { return done; }));
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <functional>

namespace UiTestApp {

inline QApplication& Ensure()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "tarvo-ui-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Makes the application before the first test, so that fixtures may hold
// widgets as members.
class Environment : public ::testing::Environment {
public:
    void SetUp() override { Ensure(); }
};
inline ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace UiTestApp
