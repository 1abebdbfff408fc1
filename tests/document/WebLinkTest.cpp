// The preview's web link of a Google Drive item (the loopback stub): the
// pane's client is asked for the item's information and its web address
// opens in the system browser; a row without entry asks nothing.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include "CloudDocumentScope.h"
#include "DocumentFixture.h"
#include "EServerProtocol.h"
#include "GoogleStub.h"

namespace tarvo::test {
namespace {

// Stands in for the system browser for as long as it lives. The constructor makes it the handler
// of both web schemes, so an address given to QDesktopServices arrives in Open, and the destructor
// gives the schemes back. Qt finds the handler by the name "Open", so that method must stay a slot
// of this exact name.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls()
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~OpenedUrls() override
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<QString> urls;

public slots:
    void Open(const QUrl& url) { urls.push_back(url.toString()); }
};

TEST(WebLink, TheItemsWebAddressOpensInTheBrowser)
{
    GoogleStub google;
    ASSERT_TRUE(google.Start());
    PointGoogleSettingsAt(google);
    google.AddAccount("ann@example.com");
    const std::string folder = google.AddFolder("ann@example.com", "root", "Kansio");
    const std::string id = google.AddFile("ann@example.com", folder, "kuva.png", "png");
    CloudDocumentScope cloud("tarvo-doc-weblink");
    // Declared before the document fixture and so destroyed after it: the schemes stay caught
    // while the document is torn down.
    OpenedUrls opened;
    DocumentFixture f;
    ASSERT_TRUE(ConnectCloudPane(f, PROTOCOL_GDRIVE)) << f.right.trace;
    f.doc->ChangeDirectory(&f.right, "/Kansio");
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.HasRow("kuva.png"); }))
        << f.right.trace;

    // No address may come from this call either: the final comparison expects exactly one.
    EXPECT_FALSE(f.doc->GDriveWebLink(&f.right, SPaneItem{"kuva.png", std::nullopt}));
    FileInfoClass* entry = f.right.iListing.FindByName("kuva.png");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(f.doc->GDriveWebLink(&f.right, SPaneItem{"kuva.png", *entry}));
    ASSERT_TRUE(f.PumpUntil([&] { return !opened.urls.empty(); })) << f.right.trace;
    // The address carries the id that AddFile returned, so opening the folder or another item
    // would fail here.
    EXPECT_EQ(opened.urls,
              std::vector<QString>{QString::fromStdString("https://drive.example/file/" + id + "/view")});
    ASSERT_TRUE(f.WaitIdle(f.right));
    EXPECT_FALSE(f.right.iOpenWebLink);
}

} // namespace
} // namespace tarvo::test

#include "WebLinkTest.moc"
