// The preferences' boxes that keep their own state (editors, language, upload
// target, text extensions, SSH keys, report mail) and the default-handler box
// of pane 0.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QStyle>

#include "DesktopApps.h"
#include "NFtpHandler.h"
#include "NMain.h"
#include "NNewAddrBookWindow.h"
#include "NPreferences.h"
#include "NPreferencesParts.h"
#include "NPrefs.h"
#include "NPrefsEditors.h"
#include "NPrefsLanguage.h"
#include "NPrefsReportMail.h"
#include "NPrefsSshKeys.h"
#include "NPrefsTextExt.h"
#include "NPrefsUploadTarget.h"
#include "SecretStore.h"
#include "ui_Preferences.h"
#include "NFormat.h"

namespace {

// Creates the boxes that manage their own settings, places them in host widgets of the form and
// refills them on opening; it also runs the check box for the ftp link handler. SetupBoxes runs
// once from the constructor, and FillBoxes each time OpenPanel shows a hidden window. ShowHelper
// reads the desktop's current handler, and both FillBoxes and SetHelper derive the check mark from
// its answer.
void Place(QWidget* host, QWidget* box)
{
    // Adding to a layout installed on host makes host the parent, which gives an owner to the
    // boxes created without one.
    host->layout()->addWidget(box);
}

// The address book's store of the running program; none in a program
// without the address-book window.
NNewAddrBook* AddressBookStore(NNewAddrBook* given)
{
    // A book passed in wins over the running program's; the cast gives null when the address book
    // is of another class, and the caller then does without.
    if (given) return given;
    NMain* main = NMain::Shared();
    auto* window = main ? dynamic_cast<NNewAddrBookWindow*>(&main->AddressBook()) : nullptr;
    return window ? &window->Store() : nullptr;
}

QIcon AppIcon(const std::string& icon)
{
    QIcon out;
    // A value starting with '/' is loaded as a file path, any other is looked up in the icon
    // theme; a null icon falls back to the style's file icon.
    if (!icon.empty())
        out = icon.front() == '/' ? QIcon(QString::fromStdString(icon))
                                  : QIcon::fromTheme(QString::fromStdString(icon));
    if (out.isNull()) out = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return out;
}

} // namespace

void NPreferences::SetupBoxes(NNewAddrBook* book)
{
    iEditors = new NPrefsEditors(iPrefs, iDefaults, this);
    Place(iUi->iEditorsHost, iEditors);
    iLanguage = new NPrefsLanguage(iDefaults, this, [] {
        if (NMain* main = NMain::Shared())
            main->Restart(QCoreApplication::applicationFilePath().toStdString());
    });
    Place(iUi->iLanguageHost, iLanguage);
    // Without a store iUploadTarget stays null, which is why FillBoxes tests it.
    if (NNewAddrBook* store = AddressBookStore(book)) {
        iUploadTarget = new NPrefsUploadTarget(iPrefs, iDefaults, *store);
        Place(iUi->iUploadTargetHost, iUploadTarget);
    }
    iTextExt = new NPrefsTextExt(iPrefs);
    Place(iUi->iTextExtHost, iTextExt);
    iSshKeys = new NPrefsSshKeys(NSshKeys::Shared(), this);
    Place(iUi->iSshKeysHost, iSshKeys);
    // The key list is set up here once; FillBoxes does not refill it.
    iSshKeys->InitSshKeys();
    iReportMail = new NPrefsReportMail(iDefaults, tarvo::foundation::SecretStore::Shared(), this);
    Place(iUi->iReportMailBoxHost, iReportMail);
    // clicked and not toggled, so setChecked in FillBoxes and SetHelper does not change the
    // desktop's handler.
    connect(iUi->iCurrHelperBtn, &QCheckBox::clicked, this, [this](bool on) { SetHelper(on); });
}

void NPreferences::FillBoxes()
{
    iTextExt->Fill();
    if (iUploadTarget) iUploadTarget->Fill();
    iEditors->Fill();
    iLanguage->Fill();
    iReportMail->Fill();
    const std::string handler = ShowHelper();
    iUi->iCurrHelperBtn->setChecked(!handler.empty() && NFtpHandler::IsOurs(handler));
}

std::string NPreferences::ShowHelper()
{
    const std::optional<tarvo::foundation::SDesktopApp> app = NFtpHandler::Current();
    // The icon follows the label's font: a height of 16 gives 20 pixels.
    const int size = iUi->iHelperIcon->fontMetrics().height() + 4;
    if (!app) {
        iUi->iCuttentHelper->setText(L("PrNotSet"));
        iUi->iHelperIcon->setPixmap(AppIcon(std::string()).pixmap(size, size));
        return std::string();
    }
    // An application without a name is shown by its id.
    iUi->iCuttentHelper->setText(QString::fromStdString(app->name.empty() ? app->id : app->name));
    iUi->iHelperIcon->setPixmap(AppIcon(app->icon).pixmap(size, size));
    return app->id;
}

void NPreferences::SetHelper(bool on)
{
    if (on) {
        NFtpHandler::Set(true, &iDefaults);
    } else {
        // Off hands ftp links to the file manager, unless the handler we
        // replaced is still there.
        const auto manager = tarvo::foundation::DesktopApps::DefaultForContentType("inode/directory");
        duti_handler_set(manager ? manager->id.c_str() : "", "ftp", nullptr, &iDefaults);
    }
    // The handler is read back after the change, so the box shows what is in force: if the change
    // did not take, the mark returns to its former state.
    const std::string handler = ShowHelper();
    iUi->iCurrHelperBtn->setChecked(!handler.empty() && NFtpHandler::IsOurs(handler));
}
