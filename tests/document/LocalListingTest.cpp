// Local listings of the document: names as the user reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "DocumentFixture.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "document/NFileBrowserPane.h"

namespace tarvo::test {
namespace {

TEST(LocalListingTest, NamesBeyondAsciiShowAsTheyAreWritten)
{
    DocumentFixture f;
    TempDir local("tarvo-doc-names");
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
    EXPECT_EQ(shown, expected);
}

} // namespace
} // namespace tarvo::test
