// The server editor's permission for clear text: FTPS's clear data channel,
// and for a WebDAV record on an http address the Basic log-in, which then
// reaches a loopback Apache through the pane.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>

#include <memory>
#include <string>

#include "EServerProtocol.h"
#include "UserDefaults.h"
#include "WebDavPeer.h"
#include "WindowTestSupport.h"
#include "addressbook/NABModels.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "clients/webdav/WebDavText.h"
#include "ui_NewAddrBook.h"

using tarvo::foundation::UserDefaults;

namespace tarvo::test {
namespace {

// Runs each test on an address book window of its own. The helpers work the form's widgets the way
// a user would, so the form's own signal handling decides what is enabled and what is saved.
class ServerEditorClearTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These keys sit in the shared standard defaults, so a value left by an earlier test in
        // the same process could otherwise carry over.
        UserDefaults::Standard().Remove("ABGroupSelection");
        UserDefaults::Standard().Remove("ABinWindow");
        iBook = std::make_unique<NNewAddrBookWindow>(NNewAddrBook::Options{iSupport.iHome.path(), nullptr});
        // Answers each confirmation with yes at once, so that no question holds up the test.
        iBook->iConfirm = [](const QString&, const QString&) { return true; };
        iBook->ShowInWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iBook->Window()));
        ASSERT_TRUE(iBook->SelectGroup(iBook->Store().GetEntryFromTable(AB_GROUP_MY_SERVERS)->id));
    }
    void TearDown() override { iBook.reset(); }

    Ui::NewAddrBook& Form() { return iBook->Form(); }
    void Choose(int protocol)
    {
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user, so the signal is sent by hand after the index is set.
        const int index = Form().iProtocolCombo->findData(protocol);
        Form().iProtocolCombo->setCurrentIndex(index);
        emit Form().iProtocolCombo->activated(index);
    }
    void TypeAddress(const QString& address)
    {
        Form().iAddress->clear();
        // Key clicks make the field emit textEdited, which setText does not, and the form sees
        // each partial address on the way.
        QTest::keyClicks(Form().iAddress, address);
    }

    // Declared before the window because the window's book lives in this object's home folder;
    // TearDown destroys the window while that folder still exists.
    WindowTestSupport iSupport;
    std::unique_ptr<NNewAddrBookWindow> iBook;
};

TEST_F(ServerEditorClearTextTest, TheBoxIsOfferedForFtpsAndForWebDavOnHttpWithOneWarning)
{
    ASSERT_NE(iBook->NewServer(), 0);
    QCheckBox* box = Form().iProtCBox;
    Choose(PROTOCOL_FTPS);
    TypeAddress("files.example.test");
    EXPECT_TRUE(box->isEnabled());
    // Label and tooltip are kept for comparison: WebDAV brings its own label but the same warning,
    // and going back to FTPS must restore the first label.
    const QString ftpsLabel = box->text();
    const QString warning = box->toolTip();
    EXPECT_FALSE(warning.isEmpty());
    Choose(PROTOCOL_FTP);
    EXPECT_FALSE(box->isEnabled());

    Choose(PROTOCOL_WEBDAV);
    EXPECT_EQ(box->text(), QString::fromUtf8(kDavClearTextLabel));
    EXPECT_EQ(box->toolTip(), warning);
    struct Case {
        const char* address;
        bool offered;
    };
    // The scheme decides: a bare host name, https and ftp leave the box disabled, while http
    // enables it in either letter case and with a port. The states run off, off, on, on, off, so
    // the box has to follow the typing in both directions.
    for (const Case& c : {Case{"files.example.test", false}, Case{"https://files.example.test/dav", false},
                          Case{"http://files.example.test:8080/dav", true},
                          Case{"HTTP://files.example.test", true}, Case{"ftp://files.example.test", false}}) {
        TypeAddress(QString::fromUtf8(c.address));
        EXPECT_EQ(box->isEnabled(), c.offered) << c.address;
    }
    Choose(PROTOCOL_FTPS);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->text(), ftpsLabel);
}

TEST_F(ServerEditorClearTextTest, AWebDavRecordOnHttpWithThePermissionLogsInWithBasic)
{
    std::string why;
    if (!WebDavPeer::Available(WebDavPeerKind::Apache, &why)) GTEST_SKIP() << why;
    WebDavPeer peer(WebDavPeerKind::Apache);
    ASSERT_TRUE(peer.Start()) << peer.Error(); // Basic only
    ASSERT_TRUE(peer.WriteFile("grüße.txt", "hello"));

    const ABObjectID id = iBook->NewServer();
    ASSERT_TRUE(iBook->iDetails());
    Form().iBookmarkName->clear();
    QTest::keyClicks(Form().iBookmarkName, "Loopback DAV");
    Choose(PROTOCOL_WEBDAV);
    TypeAddress(QString::fromStdString(peer.Url()));
    QTest::keyClicks(Form().iUserTF, QString::fromStdString(peer.User()));
    QTest::keyClicks(Form().iPasswordTF, QString::fromStdString(peer.Password()));
    // A click on a disabled button does nothing, so the box must be enabled by the typed http
    // address before it can be ticked.
    ASSERT_TRUE(Form().iProtCBox->isEnabled());
    Form().iProtCBox->click();
    ASSERT_TRUE(Form().iProtCBox->isChecked());
    QTest::mouseClick(Form().iOKBtn, Qt::LeftButton);
    ASSERT_FALSE(iBook->iDetails());
    // The permission is read back from the store, not from the form, to prove that OK saved it.
    auto entry = iBook->Store().GetEntryForObjectID(id);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->protC);

    ASSERT_TRUE(iBook->SelectServer(id));
    QListView* list = Form().iABServers;
    // visualRect gives viewport coordinates, which is why both clicks go to the viewport and not
    // to the list itself.
    const QRect rect = list->visualRect(iBook->ServerModel().index(iBook->ServerModel().RowOf(id)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("grüße.txt"); }))
        << "the pane never listed the server";
}

} // namespace
} // namespace tarvo::test
