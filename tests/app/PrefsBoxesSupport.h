#pragma once
// What the tests of the preferences' boxes share: a private home with the
// store (user defaults, secrets, NPrefs) in it, a window for the sheets, and
// ways to answer the file choosers and the sheets that the boxes begin.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QWidget>

#include <memory>
#include <string>

#include "../platformui/UiTestApp.h"
#include "../services/AppTestHome.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "platform/ui/PSheet.h"

namespace tarvo::test {

class PrefsBoxesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mkdir(File("data").c_str(), 0700);
        iSecrets = std::make_unique<foundation::SecretStore>(
            foundation::SecretStore::Options{foundation::SecretStore::Mode::FileOnly, File("data"), nullptr});
        Reopen();
        iWindow = std::make_unique<QWidget>();
        iWindow->resize(600, 400);
        iWindow->show();
    }
    void TearDown() override
    {
        iWindow.reset();
        QTest::qWait(50);
        iPrefs.reset();
    }

    std::string File(const std::string& name) const { return iHome.Root() + "/" + name; }
    // The store as the next start finds it: written, then read again.
    void Reopen()
    {
        if (iPrefs) iPrefs->Save();
        iPrefs.reset();
        iDefaults = std::make_unique<foundation::UserDefaults>(File("UserDefaults.plist"));
        iDefaults->Load();
        NPrefs::Initialize(*iDefaults);
        NPrefs::Options options;
        options.secrets = iSecrets.get();
        iPrefs = std::make_unique<NPrefs>(*iDefaults, options);
    }

    // The dialog of that name when it shows as the window's sheet.
    template <class T> T* Sheet(const char* name)
    {
        T* found = nullptr;
        UiTestApp::WaitFor([&] {
            found = dynamic_cast<T*>(PSheetQueue::Current(iWindow.get()));
            return found && found->objectName() == name && found->isVisible();
        });
        return found && found->objectName() == name ? found : nullptr;
    }
    // Answers the file chooser of that name with path (none: cancels).
    bool Choose(const char* name, const std::string& path)
    {
        QFileDialog* chooser = Sheet<QFileDialog>(name);
        if (!chooser) return false;
        if (path.empty()) {
            chooser->reject();
        } else {
            const QFileInfo file(QString::fromStdString(path));
            chooser->setDirectory(file.absolutePath());
            auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
            if (!name) return false;
            name->setText(file.fileName());
            QMetaObject::invokeMethod(chooser, "accept");
        }
        QTest::qWait(20);
        return true;
    }

    AppTestHome iHome;
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    std::unique_ptr<QWidget> iWindow;
};

} // namespace tarvo::test
