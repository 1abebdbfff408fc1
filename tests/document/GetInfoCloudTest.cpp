// Get Info of two items of a Dropbox account (the loopback stub): the
// document runs the cloud information command for the window, which lists
// both items' web links, one a line, and their first owner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTextEdit>

#include "CloudDocumentScope.h"
#include "DocumentFixture.h"
#include "DropboxStub.h"
#include "EServerProtocol.h"
#include "NGetInfo.h"
#include "ui_FileInfo.h"

namespace tarvo::test {
namespace {

NGetInfo* OpenedWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* info = top->findChild<NGetInfo*>(QString(), Qt::FindDirectChildrenOnly))
            if (top->isVisible()) return info;
    return nullptr;
}

TEST(GetInfoCloud, TwoItemsListBothWebLinks)
{
    DropboxStub stub;
    ASSERT_TRUE(stub.Start());
    stub.UseSettings();
    stub.AddFile("/one.txt", "1");
    stub.AddFile("/two.txt", "22");
    stub.AddLink("/one.txt", "https://links.invalid/s/one");
    stub.AddLink("/two.txt", "https://links.invalid/s/two");
    CloudDocumentScope cloud("tarvo-doc-getinfo-cloud");
    DocumentFixture f;
    ASSERT_TRUE(ConnectCloudPane(f, PROTOCOL_DROPBOX)) << f.right.trace;
    ASSERT_TRUE(f.right.HasRow("one.txt") && f.right.HasRow("two.txt")) << f.right.trace;

    SPaneItems rows;
    FileInfoClass* entry = nullptr;
    for (int32_t index = 0; f.right.iListing.GetNext(&entry, &index);)
        if (entry != nullptr && (entry->iName == "one.txt" || entry->iName == "two.txt"))
            rows.push_back(SPaneItem{QString::fromUtf8(entry->iName.Value), *entry});
    ASSERT_EQ(rows.size(), 2u);
    f.doc->GetInfo(&f.right, rows);
    QPointer<NGetInfo> info = OpenedWindow();
    ASSERT_NE(info, nullptr);
    QTextEdit* links = info->Form()->iGDWebLink;
    ASSERT_TRUE(f.PumpUntil([&] { return !links->toPlainText().isEmpty(); })) << f.right.trace;
    EXPECT_EQ(links->toPlainText(), QString("https://links.invalid/s/one\nhttps://links.invalid/s/two\n"));
    EXPECT_TRUE(info->Form()->iGDriveProgress->isHidden());
    ASSERT_TRUE(f.WaitIdle(f.right));
    info->Window()->close();
    f.PumpUntil([&] { return info.isNull(); }, 2000);
}

// Links of a Dropbox pane are made by the service: the document answers
// none at once and hands the links to the window when they come, one a
// line and as the service wrote them, with the mail wish of the pane.
TEST(GetInfoCloud, LinksMadeByTheServiceReachTheWindowWhenTheyCome)
{
    DropboxStub stub;
    ASSERT_TRUE(stub.Start());
    stub.UseSettings();
    stub.AddFile("/Überblick ä.txt", "1");
    stub.AddLink("/Überblick ä.txt", "https://links.invalid/s/%C3%9Cberblick%20%C3%A4.txt");
    CloudDocumentScope cloud("tarvo-doc-links-cloud");
    DocumentFixture f;
    ASSERT_TRUE(ConnectCloudPane(f, PROTOCOL_DROPBOX)) << f.right.trace;
    SPaneItems rows;
    FileInfoClass* entry = nullptr;
    for (int32_t index = 0; f.right.iListing.GetNext(&entry, &index);)
        if (entry != nullptr && std::string(entry->iName.Value) == "Überblick ä.txt")
            rows.push_back(SPaneItem{QString::fromUtf8(entry->iName.Value), *entry});
    ASSERT_EQ(rows.size(), 1u) << f.right.trace;

    std::vector<std::pair<QString, bool>> handed;
    f.doc->iCloudLinks = [&](const QString& links, bool mail) { handed.emplace_back(links, mail); };
    for (bool mail : {false, true}) {
        handed.clear();
        f.right.iNeedRefresh = mail;
        EXPECT_FALSE(f.doc->GetLinksOfSelectedItemsAsHTTP(true, nullptr, false, &f.right, rows).has_value());
        ASSERT_TRUE(f.PumpUntil([&] { return !handed.empty(); })) << f.right.trace;
        ASSERT_TRUE(f.WaitIdle(f.right));
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed.front().first.toStdString(),
                  "https://links.invalid/s/%C3%9Cberblick%20%C3%A4.txt\n");
        EXPECT_EQ(handed.front().second, mail);
    }
}

} // namespace
} // namespace tarvo::test
