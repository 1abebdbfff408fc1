/*
 * Checks that free functions such as PrefShowHidden and GetDefaultS3HostName answer from the
 * preferences once a provider is installed. A few values are stored first and the rest left unset,
 * so both stored choices and defaults are read back. The provider is handed only the defaults, and
 * the NPrefs is built over the same ones.
 */
#include "NEngineProvider.h"

#include <gtest/gtest.h>

#include "AppTestHome.h"
#include "NPrefs.h"
#include "SecretStore.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::SecretStore;
using tarvo::foundation::UserDefaults;

TEST(NEngineProvider, BridgesAnswerFromThePreferences)
{
    AppTestHome home;
    SecretStore secrets({SecretStore::Mode::FileOnly, home.Root() + "/secrets", nullptr});
    UserDefaults defaults(home.Root() + "/config/Tarvo FTP/UserDefaults.plist");
    NPrefs::Initialize(defaults);
    defaults.Set("Prefs", PropertyValue::MakeDictionary({{"ShowHidden", PropertyValue::Integer(0)},
                                                         {"DSStore", PropertyValue::Integer(1)},
                                                         {"DownAsTxt34", PropertyValue::String("txt,c")},
                                                         {"ConnRetry", PropertyValue::Integer(9)}}));
    defaults.SetBool("linkErrors", true);
    defaults.SetString("defaultS3HostName", "s3.test.invalid");
    NPrefs::Options opts;
    opts.secrets = &secrets;
    NPrefs prefs(defaults, opts);
    NEngineProvider provider(defaults);
    // The provider is a local, so the one before it is kept and put back at the end; otherwise
    // later callers would reach a destroyed object.
    IEngineProvider* before = InstallEngineProvider(&provider);

    EXPECT_FALSE(PrefShowHidden());
    EXPECT_TRUE(PrefShowAlias());
    EXPECT_TRUE(PrefDSStore());
    EXPECT_TRUE(PrefLocalLinks());
    EXPECT_TRUE(PrefPresDate());
    EXPECT_EQ(PrefConnRetry(), 9); // the stored choice
    EXPECT_EQ(PrefConnRetryDelay(), 20);
    EXPECT_TRUE(PrefLineEndIsCRLF());
    EXPECT_TRUE(PrefLinkErrors());
    // The stored "txt,c" comes back sorted and joined with a comma and a space.
    EXPECT_EQ(std::string(PrefAsText().Value), "c, txt");
    EXPECT_EQ(std::string(PrefDefActionFor().Value), "*.sit *.dmg");
    EXPECT_EQ(PrefTxtCre(), 0x74747874u);
    EXPECT_EQ(GetByteUnitLetter(), u'B');
    EXPECT_EQ(std::string(GetDefaultS3HostName().Value), "s3.test.invalid");
    EXPECT_EQ(GetPermCode("drwxrwxrwt"), 0x1FF);
    // 0x41ED is octal 40755, a directory with mode 755.
    EXPECT_EQ(std::string(GetPermString(0x41ED).Value), "drwxr-xr-x");
    EXPECT_EQ(PStringToUTF8(GetMimeTypeForPath(PStringCreate(u"/x/a.png"))), "image/png");
    in_addr a{};
    EXPECT_TRUE(GetMyIPAddress(&a));

    InstallEngineProvider(before);
}
