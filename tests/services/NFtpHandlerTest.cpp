// The desktop's ftp handler through GIO, read back by xdg-mime: this program
// made the handler and shown with its name and icon, the handler before it
// given back, our choice taken away when none was kept, and no handler at all.
#include "NFtpHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "FtpDesktop.h"
#include "UserDefaults.h"

using tarvo::foundation::UserDefaults;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(NFtpHandler, OnThenOffGivesTheEarlierHandlerBack)
{
    if (!RunsInOwnProcess()) return;
    FtpDesktop desktop(true);
    desktop.ChooseDefault("other-ftp.desktop");
    UserDefaults defaults(desktop.Root() + "/defaults.plist");
    auto current = NFtpHandler::Current();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->id, "other-ftp.desktop");
    EXPECT_EQ(current->name, "Other FTP");
    EXPECT_EQ(current->icon, "other-ftp");

    // Off while another program is the handler changes nothing.
    EXPECT_EQ(NFtpHandler::Set(false, &defaults), 0);
    EXPECT_EQ(desktop.XdgMimeDefault(), "other-ftp.desktop");

    EXPECT_EQ(NFtpHandler::Set(true, &defaults), 0);
    EXPECT_EQ(desktop.XdgMimeDefault(), "tarvo-ftp.desktop");
    current = NFtpHandler::Current();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->id, "tarvo-ftp.desktop");
    EXPECT_EQ(current->name, "Tarvo FTP");
    EXPECT_EQ(current->icon, "tarvo-ftp");
    EXPECT_EQ(defaults.String(NFtpHandler::kEarlierHandlerKey), "other-ftp.desktop");
    // On again keeps the handler from before us, not us.
    EXPECT_EQ(NFtpHandler::Set(true, &defaults), 0);
    EXPECT_EQ(defaults.String(NFtpHandler::kEarlierHandlerKey), "other-ftp.desktop");

    EXPECT_EQ(NFtpHandler::Set(false, &defaults), 0);
    EXPECT_EQ(desktop.XdgMimeDefault(), "other-ftp.desktop");
    current = NFtpHandler::Current();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->name, "Other FTP");
    EXPECT_FALSE(defaults.HasStored(NFtpHandler::kEarlierHandlerKey));
}

TEST(NFtpHandler, OffWithoutAnInstalledEarlierHandlerTakesOurChoiceAway)
{
    if (!RunsInOwnProcess()) return;
    FtpDesktop desktop(true);
    desktop.ChooseDefault("tarvo-ftp.desktop");
    UserDefaults defaults(desktop.Root() + "/defaults.plist");
    defaults.SetString(NFtpHandler::kEarlierHandlerKey, "gone-ftp.desktop"); // since uninstalled
    EXPECT_EQ(NFtpHandler::Set(true, &defaults), 0);
    EXPECT_EQ(desktop.XdgMimeDefault(), "tarvo-ftp.desktop");

    EXPECT_EQ(duti_handler_set("", "ftp", nullptr, &defaults), 0);
    const std::string list = ReadFile(desktop.Root() + "/config/mimeapps.list");
    EXPECT_EQ(list.find("x-scheme-handler/ftp=tarvo-ftp.desktop"), std::string::npos) << list;
    EXPECT_NE(desktop.XdgMimeDefault(), "tarvo-ftp.desktop");
    EXPECT_FALSE(defaults.HasStored(NFtpHandler::kEarlierHandlerKey));
}

TEST(NFtpHandler, OffInFavourOfANamedApplication)
{
    if (!RunsInOwnProcess()) return;
    FtpDesktop desktop(true);
    desktop.ChooseDefault("tarvo-ftp.desktop");
    UserDefaults defaults(desktop.Root() + "/defaults.plist");
    EXPECT_EQ(duti_handler_set("other-ftp.desktop", "ftp", nullptr, &defaults), 0);
    EXPECT_EQ(desktop.XdgMimeDefault(), "other-ftp.desktop");
    EXPECT_EQ(duti_handler_set("tarvo-ftp.desktop", "ftp", "all", &defaults), 2); // roles are not kept
    // A program that is not installed is refused.
    PStringRef missing, scheme;
    ASSERT_EQ(c2cf("missing.desktop", &missing), 0);
    ASSERT_EQ(c2cf("ftp", &scheme), 0);
    EXPECT_EQ(SetURLSchemeHandler(missing, scheme), -1);
    EXPECT_EQ(desktop.XdgMimeDefault(), "other-ftp.desktop");
}

TEST(NFtpHandler, NoHandlerAtAll)
{
    if (!RunsInOwnProcess()) return;
    FtpDesktop desktop(false);
    char buffer[kHandlerBufferSize];
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(ShowHandlersFor("ftp", false, buffer), 1);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(ShowHandlersFor(nullptr, false, buffer), 2);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_FALSE(NFtpHandler::Current());
    UserDefaults defaults(desktop.Root() + "/defaults.plist");
    EXPECT_EQ(NFtpHandler::Set(false, &defaults), 0);
    EXPECT_EQ(NFtpHandler::Set(true, &defaults), 2); // our entry is not installed here
}

TEST(NFtpHandler, StringConversions)
{
    PStringRef text;
    EXPECT_EQ(c2cf(nullptr, &text), -1);
    EXPECT_EQ(c2cf("\xff", &text), -1);
    ASSERT_EQ(c2cf("f\xc3\xb6\xc3\xb6.desktop", &text), 0);
    char buffer[16];
    ASSERT_EQ(cf2c(text, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "f\xc3\xb6\xc3\xb6.desktop");
    EXPECT_EQ(cf2c(text, buffer, 13), -1); // 13 bytes and the terminator do not fit
    EXPECT_EQ(cf2c(nullptr, buffer, sizeof buffer), -1);
    EXPECT_TRUE(NFtpHandler::IsOurs("Tarvo-FTP.desktop"));
    EXPECT_FALSE(NFtpHandler::IsOurs("other-ftp.desktop"));
}
