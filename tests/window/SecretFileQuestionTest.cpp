// Without a keyring, the first password saved asks before it goes to the
// fallback file: the question names the file and who can read it, and
// "Don't Save" keeps the password out of the file and out of the store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include "PeerUtil.h"
#include "SecretStore.h"
#include "addressbook/NNewAddrBook.h"
#include "platform/ui/PAlert.h"
#include "window/NSecretFileQuestion.h"

using tarvo::foundation::SecretStore;

namespace tarvo::test {
namespace {

// Presses the button titled title on the question once it is up; its texts go to seen.
void AnswerWith(const QString& title, QString* seen, int* asked)
{
    QTimer::singleShot(20, [=] {
        auto* alert = dynamic_cast<PAlert*>(QApplication::activeModalWidget());
        if (!alert) {
            AnswerWith(title, seen, asked);
            return;
        }
        ++*asked;
        *seen = alert->text() + "\n" + alert->informativeText();
        for (QAbstractButton* button : alert->buttons())
            if (button->text() == title) button->click();
    });
}

TEST(SecretFileQuestionTest, AskedOnceAndDontSaveKeepsNoPassword)
{
    struct Case {
        const char* answer;
        bool stored;
    };
    for (const Case& c : {Case{"Don’t Save", false}, Case{"Save in File", true}}) {
        SCOPED_TRACE(c.answer);
        TempDir home{"tarvo-secret-question"};
        SecretStore secrets({SecretStore::Mode::FileOnly, home.File("data"), nullptr});
        secrets.SetConsentHook(&NSecretFileQuestion::Ask);
        NNewAddrBook book(NNewAddrBook::Options{home.File("book"), &secrets});
        ASSERT_TRUE(book.Open()) << book.LastError();
        book.PrepareDB();
        const ABObjectID group = book.GetEntryFromTable(AB_GROUP_MY_SERVERS)->id;
        NServerNode a, b;
        a.name = "Järvi";
        b.name = "日本語";
        const ABObjectID first = book.InsertServer(a, group);
        const ABObjectID second = book.InsertServer(b, group);

        QString seen;
        int asked = 0;
        AnswerWith(QString::fromUtf8(c.answer), &seen, &asked);
        EXPECT_TRUE(book.SetPass(first, "sala ☀ sana")) << book.LastError();
        EXPECT_TRUE(book.SetPass(second, "toinen")) << book.LastError();
        EXPECT_EQ(asked, 1) << "asked more than once";
        const std::string file = home.File("data") + "/" + SecretStore::kFileName;
        EXPECT_TRUE(seen.contains(QString::fromStdString(file))) << seen.toStdString();
        EXPECT_TRUE(seen.contains("only your own user account")) << seen.toStdString();
        EXPECT_TRUE(seen.startsWith("No keyring is available to keep your passwords safe.\n"))
            << seen.toStdString();
        struct stat st;
        EXPECT_EQ(stat(file.c_str(), &st) == 0, c.stored);
        EXPECT_EQ(book.Password(first), c.stored ? "sala ☀ sana" : "");
        EXPECT_EQ(book.Password(second), c.stored ? "toinen" : "");
    }
}

} // namespace
} // namespace tarvo::test
