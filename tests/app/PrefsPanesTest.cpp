// The language, upload-target and text-extension boxes over a test home: the
// stored language orders and the restart question, the upload target over a
// real address-book store, and the one pop-over of the text extensions.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "Localization.h"
#include "NNewAddrBook.h"
#include "NPrefsLanguage.h"
#include "NPrefsTextExt.h"
#include "NPrefsUploadTarget.h"
#include "PrefsBoxesSupport.h"
#include "platform/ui/PAlert.h"

using tarvo::foundation::PropertyValue;

namespace tarvo::test {
namespace {

// Order matters in the result, since the tests compare it with the stored array element by
// element. An empty order gives an empty array, which is a different state from a missing
// AppleLanguages key.
PropertyValue Languages(const std::vector<std::string>& order)
{
    PropertyValue::Array out;
    for (const std::string& language : order)
        out.push_back(PropertyValue::String(language));
    return PropertyValue::MakeArray(out);
}

using PrefsLanguage = PrefsBoxesTest;

TEST_F(PrefsLanguage, TheStoredOrderSelectsItsTag)
{
    struct Case {
        std::vector<std::string> order;
        int tag;
    };
    // A tag other than 0 needs the complete order, not just the first language: de, en, fr gives
    // 2, while de, fr, en holds the same three languages and gives 0. A shorter list such as en,
    // de also falls back to 0.
    const Case cases[] = {
        {{"en", "de", "fr"}, 1}, {{"de", "en", "fr"}, 2}, {{"fr", "en", "de"}, 3},
        {{"de", "fr", "en"}, 0}, {{"en", "de"}, 0},       {{}, 0},
    };
    for (const Case& c : cases) {
        iDefaults->Set("AppleLanguages", Languages(c.order));
        NPrefsLanguage box(*iDefaults, iWindow.get(), {});
        box.Fill();
        EXPECT_EQ(box.iLanguageSelector->currentData().toInt(), c.tag) << c.order.size();
    }
    // The last case left an empty array under the key; this removes the key itself, and Fill must
    // select tag 0 for that as well.
    iDefaults->Remove("AppleLanguages");
    NPrefsLanguage box(*iDefaults, iWindow.get(), {});
    box.Fill();
    EXPECT_EQ(box.iLanguageSelector->currentData().toInt(), 0);
}

TEST_F(PrefsLanguage, AChoiceIsWrittenAtOnceAndRestartsOnlyWhenAsked)
{
    int restarts = 0;
    NPrefsLanguage box(*iDefaults, iWindow.get(), [&] { ++restarts; });
    box.Fill();
    // Selects the entry and then calls the handler directly. The ASSERT inside leaves just this
    // lambda, so after a missing alert the checks that follow a choose call still run.
    const auto choose = [&](int tag, int answer) {
        box.iLanguageSelector->setCurrentIndex(box.iLanguageSelector->findData(tag));
        box.ChangeLanguage(box.iLanguageSelector);
        PAlert* alert = Sheet<PAlert>("RestartAlert");
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text().toStdString(), PLocalization::LookupUTF8("Restart0"));
        EXPECT_EQ(alert->informativeText().toStdString(), PLocalization::LookupUTF8("Restart1"));
        alert->PressButton(answer);
        QTest::qWait(20);
    };
    // Read from the file, as the next start reads it.
    const auto stored = [&] {
        // A second UserDefaults on the same path sees what reached the disk, not what iDefaults
        // holds in memory. A missing key comes back as a null value, so it can be told apart from
        // a stored array.
        foundation::UserDefaults file(File("UserDefaults.plist"));
        file.Load();
        return file.HasStored("AppleLanguages") ? file.Object("AppleLanguages") : PropertyValue();
    };

    // The order is written although the question is cancelled; the answer decides about the
    // restart alone.
    choose(3, kAnswerCancel);
    EXPECT_EQ(stored(), Languages({"fr", "en", "de"}));
    EXPECT_EQ(restarts, 0);

    // Tag 0 stands for no order of its own: the key is removed from the file and from iDefaults
    // instead of an array being written.
    choose(0, kAnswerOK);
    EXPECT_TRUE(stored().IsNull());
    EXPECT_FALSE(iDefaults->HasStored("AppleLanguages"));
    EXPECT_EQ(restarts, 1);
}

class PrefsUploadTarget : public PrefsBoxesTest {
protected:
    void SetUp() override
    {
        PrefsBoxesTest::SetUp();
        // The book gets a plain pointer to iSecrets. That holds because iBook belongs to the
        // derived class and is destroyed before the members of the base class.
        iBook = std::make_unique<NNewAddrBook>(NNewAddrBook::Options{File("book"), iSecrets.get()});
        ASSERT_TRUE(iBook->Open()) << iBook->LastError();
        iBook->PrepareDB();
        // The id is read straight from the returned entry, so the group must exist by now; Open
        // and PrepareDB come first.
        const ABObjectID group = iBook->GetEntryFromTable(AB_GROUP_MY_SERVERS)->id;
        NServerNode first, second;
        first.name = "Alpha";
        first.address = "alpha.test";
        second.name = "Beta";
        second.address = "beta.test";
        iAlpha = iBook->InsertServer(first, group);
        iBeta = iBook->InsertServer(second, group);
        ASSERT_GT(iAlpha, 0);
        ASSERT_GT(iBeta, 0);
        // Added one after the other: the list follows their dates.
        for (const char* path : {"/www", "/incoming", "/backup"}) {
            // path + 1 passes the text after the slash, so "/www" goes in with "www", the same
            // pair as "/pub" and "pub" below. The three paths are not in alphabetical order, so a
            // list sorted by name would fail the test.
            ASSERT_GT(iBook->AddPath(iBeta, path, path + 1), 0);
            QTest::qWait(5);
        }
        ASSERT_GT(iBook->AddPath(iAlpha, "/pub", "pub"), 0);
    }
    QStringList Paths(const NPrefsUploadTarget& box) const
    {
        QStringList out;
        for (int row = 0; row < box.iPathController->count(); ++row)
            out.append(box.iPathController->item(row)->text());
        return out;
    }

    std::unique_ptr<NNewAddrBook> iBook;
    ABObjectID iAlpha = 0, iBeta = 0;
};

TEST_F(PrefsUploadTarget, TheStoredTargetIsSelectedAndComesBackAfterStoring)
{
    // No server is stored at this point, just a path that Beta alone has. Fill must find the
    // server from it.
    iPrefs->SetTMUploadPath("/incoming");
    {
        // The inner scope ends the box before Reopen replaces iPrefs and iDefaults, which the box
        // was given by reference.
        NPrefsUploadTarget box(*iPrefs, *iDefaults, *iBook);
        box.Fill();
        EXPECT_EQ(box.iTMUploadSrv->count(), 2);
        EXPECT_EQ(box.iTMUploadSrv->currentText(), "Beta");
        EXPECT_EQ(Paths(box), (QStringList{"/www", "/incoming", "/backup"}));
        EXPECT_EQ(box.SelectedPath(), "/incoming");

        // Another server lists its own paths; its path is chosen.
        box.iTMUploadSrv->setCurrentIndex(box.iTMUploadSrv->findText("Alpha"));
        EXPECT_EQ(Paths(box), QStringList{"/pub"});
        // Changing the server selects none of its paths, even when there is a single one; the row
        // has to be chosen before StorePath.
        EXPECT_EQ(box.SelectedPath(), "");
        box.iPathController->setCurrentRow(0);
        box.StoreServer();
        box.StorePath();
    }
    Reopen();
    EXPECT_EQ(iPrefs->TMUploadPath().value_or(""), "/pub");
    NPrefsUploadTarget box(*iPrefs, *iDefaults, *iBook);
    box.Fill();
    EXPECT_EQ(box.iTMUploadSrv->currentText(), "Alpha");
    EXPECT_EQ(box.SelectedPath(), "/pub");
}

TEST_F(PrefsUploadTarget, AServerWithoutAChosenPathStoresAnEmptyPath)
{
    // Neither server has this path, so Fill finds nothing to select.
    iPrefs->SetTMUploadPath("/gone");
    {
        NPrefsUploadTarget box(*iPrefs, *iDefaults, *iBook);
        box.Fill();
        EXPECT_EQ(box.SelectedPath(), "");
        box.iTMUploadSrv->setCurrentIndex(box.iTMUploadSrv->findText("Beta"));
        box.StoreServer();
        box.StorePath();
    }
    Reopen();
    // The fallback "unset" separates an empty path that was stored from no stored value at all; an
    // empty fallback would hide the difference.
    EXPECT_EQ(iPrefs->TMUploadPath().value_or("unset"), "");
    // The server alone comes back.
    NPrefsUploadTarget box(*iPrefs, *iDefaults, *iBook);
    // With an empty path there is nothing to find the server by, so Beta can come back just from
    // what StoreServer wrote.
    box.Fill();
    EXPECT_EQ(box.iTMUploadSrv->currentText(), "Beta");
    EXPECT_EQ(box.SelectedPath(), "");
}

using PrefsTextExt = PrefsBoxesTest;

TEST_F(PrefsTextExt, OnePopoverAtATimeAndTheLabelKeepsTheStoredList)
{
    iPrefs->SetAsText("txt, log");
    NPrefsTextExt box(*iPrefs, iWindow.get());
    box.Fill();
    // The list was set as "txt, log" and shows in alphabetical order; "md, c" likewise ends up as
    // "c, md" below.
    EXPECT_EQ(box.iTxtExtLabel->text(), "log, txt");

    box.ModifyTextExt(box.iTxtExtBtn);
    QFrame* popover = box.Popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(popover->windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(popover->isAncestorOf(box.iAsText));
    EXPECT_EQ(box.iAsText->cursorPosition(), box.iAsText->text().size());
    // A second call while the pop-over is open must keep the same object instead of making
    // another.
    box.ModifyTextExt(box.iTxtExtBtn);
    EXPECT_EQ(box.Popover(), popover);

    box.iAsText->setText("md, c");
    popover->close();
    // Popover may still return the closed frame for a moment, so the test waits for null. Closing
    // does not touch the label, which keeps the stored list until Store.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return box.Popover() == nullptr; }));
    EXPECT_EQ(box.iTxtExtLabel->text(), "log, txt");

    // The edit waits in the next pop-over, and reaches the store at close.
    box.ModifyTextExt(box.iTxtExtBtn);
    ASSERT_NE(box.Popover(), nullptr);
    EXPECT_EQ(box.iAsText->text(), "md, c");
    box.Popover()->close();
    // Store follows close without the wait used above, so the edit must be kept even if the closed
    // pop-over has not gone yet.
    box.Store();
    EXPECT_EQ(iPrefs->AsText(), "c, md");
}

} // namespace
} // namespace tarvo::test
