// Local listings of the document: names as the user reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "DocumentFixture.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "document/NFileBrowserPane.h"

namespace tarvo::test {
namespace {

// Creates real files in a temporary folder, lists that folder through the document and compares
// the names. One test reads the rows a file browser shows, the other the entries held by a
// document pane. Both compare sorted lists, since a directory has no promised order. The second
// test depends on when the preferences object comes to life, so its first listing has to run
// before that.
TEST(LocalListingTest, NamesBeyondAsciiShowAsTheyAreWritten)
{
    DocumentFixture f;
    TempDir local("tarvo-doc-names");
    // Multi-byte names reveal a wrong decoding: the two UTF-8 bytes of "ß", read as Latin-1, would
    // come back as four.
    const std::vector<std::string> names = {"Grüße.txt", "日本語", "plain.txt", "ß€"};
    for (const std::string& name : names)
        std::ofstream(local.File(name)) << name;
    NPaneLink link(*f.doc);
    NFileBrowser pane;
    pane.SetType(BT_LOCAL);
    link.Attach(&pane, true);
    ASSERT_TRUE(link.FillFileListFromDir(&pane, local.path()));
    std::vector<std::string> shown;
    for (const NRowPtr& row : pane.Nodes())
        shown.push_back(row->iName.toStdString());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    std::sort(shown.begin(), shown.end());
    // Comparing whole vectors catches missing, extra and altered names alike.
    EXPECT_EQ(shown, expected);
}

// Entries whose names begin with "." are listed only while hidden files are
// shown; without a preferences object everything is listed.
TEST(LocalListingTest, HiddenEntriesFollowTheShowHiddenPreference)
{
    DocumentFixture f;
    TempDir local("tarvo-doc-hidden");
    for (const char* name : {".hidden", "shown.txt"})
        std::ofstream(local.File(name)) << name;
    // Each call lists into a new pane, so entries of an earlier listing can't leak into the next
    // result.
    const auto listed = [&] {
        NDocumentPane pane;
        EXPECT_TRUE(f.doc->FillFileListFromDir(&pane, QString::fromStdString(local.path())));
        std::vector<std::string> names;
        FileInfoClass* entry = nullptr;
        int32_t index = 0;
        while (pane.iListing.GetNext(&entry, &index))
            names.push_back(entry->iName.Value);
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> all = {".hidden", "shown.txt"};
    EXPECT_EQ(listed(), all);

    TempDir home("tarvo-doc-hidden-prefs");
    // Secrets and defaults are declared before prefs and thus destroyed after it, which matters
    // because options carries a plain pointer to the store.
    foundation::SecretStore secrets(
        foundation::SecretStore::Options{foundation::SecretStore::Mode::FileOnly, home.path(), nullptr});
    foundation::UserDefaults defaults(home.File("defaults.plist"));
    NPrefs::Initialize(defaults);
    NPrefs::Options options;
    options.secrets = &secrets;
    NPrefs prefs(defaults, options);
    // No pane or document is told of the change; the next listing has to pick it up by itself.
    prefs.SetShowHidden(false);
    EXPECT_EQ(listed(), std::vector<std::string>{"shown.txt"});
    prefs.SetShowHidden(true);
    EXPECT_EQ(listed(), all);
}

} // namespace
} // namespace tarvo::test
