// The editor of a file: the table of editors per extension (as the
// preferences store it), the default editor, then the desktop's defaults.
#include <gtest/gtest.h>

#include "NExtensionsManager.h"
#include "PeerUtil.h"
#include "UserDefaults.h"
#include "tests/services/FtpDesktop.h"

using namespace tarvo::test;
using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

PropertyValue Row(const std::string& app, const std::string& extensions)
{
    PropertyValue::Dictionary row;
    row["appPath"] = PropertyValue::String(app);
    row["appName"] = PropertyValue::String("Some Editor");
    row["extensions"] = PropertyValue::String(extensions);
    return PropertyValue::MakeDictionary(std::move(row));
}

class ExtensionsManager : public ::testing::Test {
protected:
    void SetRows(PropertyValue::Array rows)
    {
        iDefaults.Set("editorExtensions", PropertyValue::MakeArray(rows));
    }

    TempDir iDir{"tarvo-extensions"};
    UserDefaults iDefaults{iDir.File("UserDefaults.plist")};
    std::optional<std::string> iDefaultEditor;
};

} // namespace

TEST_F(ExtensionsManager, TableFromThePreferenceRows)
{
    SetRows({Row("/apps/web.desktop", " txt, , HTML ,"), Row("", "css"), Row("/apps/blank.desktop", " , ,"),
             Row("/apps/late.desktop", "html,c")});
    NExtensionsManager editors(iDefaults, [this] { return iDefaultEditor; });
    ASSERT_EQ(editors.Table().size(), 2u);
    EXPECT_EQ(editors.Table().front().ext, (std::vector<std::string>{"txt", "HTML"}));

    struct Case {
        const char* path;
        std::optional<std::string> editor;
    };
    const Case cases[] = {
        {"/srv/index.html", "/apps/web.desktop"}, // the first entry wins, any case
        {"/srv/notes.TXT", "/apps/web.desktop"},
        {"/srv/main.c", "/apps/late.desktop"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editors.EditorForFile(c.path), c.editor) << c.path;
    EXPECT_EQ(editors.EditorForExtension("Html", false), "/apps/web.desktop");
    EXPECT_EQ(editors.EditorForExtension("css", false), std::nullopt); // its row had no application
    iDefaultEditor = "/apps/default.desktop";
    EXPECT_EQ(editors.EditorForExtension("css", false), "/apps/default.desktop");
    EXPECT_EQ(editors.EditorForFile("/srv/README"), "/apps/default.desktop");

    // Removing every row of the table empties it at once.
    SetRows({});
    EXPECT_TRUE(editors.Table().empty());
    iDefaultEditor.reset();
    EXPECT_EQ(editors.EditorForExtension("html", false), std::nullopt);
}

// Without a table entry: the desktop's default application of the file's
// type, else the one of plain text. GIO reads the XDG folders once, so this
// runs in a process of its own.
TEST_F(ExtensionsManager, DesktopDefaultsWithoutATableEntry)
{
    if (!RunsInOwnProcess()) return;
    FtpDesktop desktop(false);
    // The system's MIME database names the files' types.
    setenv("XDG_DATA_DIRS", (desktop.Root() + "/share:/usr/share").c_str(), 1);
    const std::string apps = desktop.Root() + "/data/applications/";
    for (const auto& [id, type] :
         {std::pair{"tarvo-html", "text/html"}, std::pair{"tarvo-text", "text/plain"}}) {
        ASSERT_TRUE(WriteTextFile(desktop.Root() + "/bin/" + id, "#!/bin/sh\nexit 0\n", 0755));
        ASSERT_TRUE(
            WriteTextFile(apps + id + ".desktop", std::string("[Desktop Entry]\nType=Application\nName=") +
                                                      id + "\nExec=" + id + " %f\nMimeType=" + type + ";\n"));
    }
    ASSERT_TRUE(WriteTextFile(desktop.Root() + "/config/mimeapps.list",
                              "[Default Applications]\ntext/html=tarvo-html.desktop\n"
                              "text/plain=tarvo-text.desktop\n"));
    const std::string page = iDir.File("page.html");
    const std::string bare = iDir.File("README");
    ASSERT_TRUE(WriteTextFile(page, "<html><body>x</body></html>\n"));
    ASSERT_TRUE(WriteTextFile(bare, "plain words\n"));
    SetRows({Row("/apps/c.desktop", "c")});
    NExtensionsManager editors(iDefaults, [this] { return iDefaultEditor; });
    EXPECT_EQ(editors.EditorForFile(page), apps + "tarvo-html.desktop");
    EXPECT_EQ(editors.EditorForFile(bare), apps + "tarvo-text.desktop");
    EXPECT_EQ(editors.EditorForFile(iDir.File("photo.xcf")), apps + "tarvo-text.desktop");
    EXPECT_EQ(editors.EditorForExtension("png"), apps + "tarvo-text.desktop");
    EXPECT_EQ(editors.EditorForExtension("png", false), std::nullopt);
}
