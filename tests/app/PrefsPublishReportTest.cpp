// The preferences window's switch for publishing the address book and its
// report-mail box, set through the window of a running program: publishing
// starts and stops when the window closes, and Help > Report a Problem is
// offered once a relay and a mailbox are set, with the relay's password in
// the secret store and nowhere in the preferences file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include <fstream>
#include <iterator>
#include <memory>

#include "MenuValidation.h"
#include "NCrashLog.h"
#include "NMain.h"
#include "NPreferences.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "tests/platformui/UiTestApp.h"
#include "tests/services/IdleTransferManager.h"
#include "tests/window/WindowTestSupport.h"

namespace tarvo::test {
namespace {

using foundation::SecretStore;
using foundation::UserDefaults;

// Cleared before and after each test. The relay's password is not among these keys, as it goes to
// the secret store.
const char* const kReportKeys[] = {NCrashLog::kReportMailHost, NCrashLog::kReportMailPort,
                                   NCrashLog::kSupportMailbox, NCrashLog::kReportMailUser};

// Works on the standard defaults, which the whole process shares, so SetUp and TearDown both clear
// the keys that would carry over from one test to another.
class PrefsPublishReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults& defaults = UserDefaults::Standard();
        for (const char* key : kReportKeys)
            defaults.Remove(key);
        defaults.Remove("pAB");
        // Binds publishing to the loopback address, so the test does not listen on the network.
        // Together with port 0 this leaves the port number open, and the tests check for a value
        // above 0 instead of a fixed one.
        defaults.SetString("PABBindAddress", "127.0.0.1");
        NPrefs::Initialize(defaults);
        iPrefs = std::make_unique<NPrefs>(defaults, NPrefs::Options{});
        iPrefs->SetPABPort(0); // any free port
        NMainServices services;
        services.transferManager = std::make_unique<IdleTransferManager>();
        iMain = std::make_unique<NMain>(defaults, std::move(services));
        // NMain is constructed directly, with no program start behind it, so the fixture marks it
        // as started itself.
        iMain->iStarted = true;
    }
    void TearDown() override
    {
        // Publishing ends first and the event loop runs for a while, so that pending work finishes
        // while iMain still exists. iPrefs goes after iMain.
        iMain->StopPublishingAB(false);
        WindowTestSupport::PumpFor(100);
        iMain.reset();
        iPrefs.reset();
        UserDefaults& defaults = UserDefaults::Standard();
        for (const char* key : kReportKeys)
            defaults.Remove(key);
        for (const char* key : {"pAB", "PABBindAddress"})
            defaults.Remove(key);
    }

    NPreferences* Open()
    {
        // The window has no owner here: it is expected to delete itself when closed, which Close
        // waits for. Pointers to it or its widgets are invalid after that, so the tests look them
        // up again for each window.
        auto* window = new NPreferences(*iPrefs, iMain->Defaults());
        window->OpenPanel(NPreferences::kKeysPane);
        return window;
    }
    template <class T> static T* Find(NPreferences* window, const char* name)
    {
        // A missing widget is recorded as a failure but does not stop the test; callers must check
        // for null before using the result.
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Closes the window and waits for it to go; the fan-out follows later.
    static void Close(NPreferences* window)
    {
        // QPointer turns null when the window is destroyed, so this waits for the deletion and not
        // just for the window to be hidden.
        QPointer<NPreferences> alive(window);
        window->close();
        EXPECT_TRUE(UiTestApp::WaitFor([&] { return !alive; }));
    }
    // Help > Report a Problem, validated as the menu bar does.
    bool ReportItemEnabled()
    {
        SMenuFacts none;
        none.hasPane = false;
        for (QMenu* menu : iMain->MainMenus())
            for (QAction* item : menu->findChildren<QAction*>())
                if (item->property("menuAction").toString() == QLatin1String("ReportBugs:")) {
                    // Climbs from the item to the nearest menu above it, because ValidateMenu
                    // works on a menu. Validation has to run before isEnabled is read, or the
                    // answer would be the state from an earlier validation.
                    for (QObject* p = item->parent(); p; p = p->parent())
                        if (auto* owner = qobject_cast<QMenu*>(p)) {
                            iMain->ValidateMenu(owner, &none);
                            break;
                        }
                    return item->isEnabled();
                }
        // Without this failure a missing item would return false and pass for a disabled one in
        // the EXPECT_FALSE checks.
        ADD_FAILURE() << "no Report a Problem item";
        return false;
    }

    WindowTestSupport iSupport;
    std::unique_ptr<NPrefs> iPrefs;
    std::unique_ptr<NMain> iMain;
};

TEST_F(PrefsPublishReport, TheSwitchStartsAndStopsPublishing)
{
    // The port is -1 while nothing is published; the end of the test waits for the same value.
    ASSERT_EQ(iMain->CurrentPABPort(), -1);
    NPreferences* window = Open();
    auto* publish = Find<QAbstractButton>(window, "pAB");
    ASSERT_TRUE(publish);
    EXPECT_FALSE(publish->isChecked());
    publish->click();
    Close(window);
    // The setting is checked as soon as the window has gone, but the port needs a wait, since
    // publishing starts later from the event loop.
    EXPECT_TRUE(iMain->Defaults().Bool("pAB"));
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return iMain->CurrentPABPort() > 0; }));

    window = Open();
    publish = Find<QAbstractButton>(window, "pAB");
    ASSERT_TRUE(publish);
    EXPECT_TRUE(publish->isChecked());
    publish->click();
    Close(window);
    EXPECT_FALSE(iMain->Defaults().Bool("pAB"));
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return iMain->CurrentPABPort() == -1; }));
}

TEST_F(PrefsPublishReport, TheReportBoxSetsTheRelayAndKeepsThePasswordSecret)
{
    // The umlauts make the test cover the conversion between QString and UTF-8 on the way to the
    // secret store and back.
    const std::string password = "pässwörd-7Q";
    EXPECT_FALSE(ReportItemEnabled());
    NPreferences* window = Open();
    struct {
        const char* field;
        QString text;
    } const typed[] = {{"iReportMailHost", " 127.0.0.1 "},
                       {"iReportMailPort", "2525"},
                       {"iSupportMailbox", "support@tarvo.test"},
                       {"iReportMailUser", "reporter"},
                       {"iReportMailPass", QString::fromStdString(password)}};
    for (const auto& entry : typed)
        if (auto* field = Find<QLineEdit>(window, entry.field)) field->setText(entry.text);
    // Nothing is stored explicitly; closing the window is what applies the typed fields.
    Close(window);

    UserDefaults& defaults = iMain->Defaults();
    const SSmtpRelay relay = NCrashLog::RelayFromSettings(defaults);
    EXPECT_EQ(relay.iHost, "127.0.0.1");
    EXPECT_EQ(relay.iPort, 2525);
    EXPECT_EQ(relay.iMailbox, "support@tarvo.test");
    EXPECT_EQ(relay.iUser, "reporter");
    EXPECT_TRUE(ReportItemEnabled());
    std::string kept;
    // The secret is filed under the service and the relay's user name, so the lookup needs the
    // name typed above.
    EXPECT_TRUE(SecretStore::Shared().Lookup(NCrashLog::kSecretService, "reporter", kept));
    EXPECT_EQ(kept, password);
    // Writes the defaults out before the file is read directly. Finding "reporter" in it shows
    // that the search for the password did not pass merely because the file was empty or missing.
    defaults.Synchronize();
    std::ifstream file(defaults.Path());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("reporter"), std::string::npos); // the file was written
    EXPECT_EQ(text.find("pässwörd"), std::string::npos);

    // Shown again on opening; emptied fields take the settings and the
    // password away, and the item is no longer offered.
    window = Open();
    auto* host = Find<QLineEdit>(window, "iReportMailHost");
    auto* pass = Find<QLineEdit>(window, "iReportMailPass");
    ASSERT_TRUE(host && pass);
    EXPECT_EQ(host->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(pass->text().toStdString(), password);
    EXPECT_NE(pass->echoMode(), QLineEdit::Normal);
    host->clear();
    pass->clear();
    Close(window);
    EXPECT_FALSE(defaults.HasStored(NCrashLog::kReportMailHost));
    EXPECT_FALSE(ReportItemEnabled());
    // The user field was left filled, so the same name is looked up again: the password must be
    // gone because its own field was emptied.
    EXPECT_FALSE(SecretStore::Shared().Lookup(NCrashLog::kSecretService, "reporter", kept));
}

} // namespace
} // namespace tarvo::test
