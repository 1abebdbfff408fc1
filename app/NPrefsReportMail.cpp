/*
 * Shows the report mail's relay settings in a small form and writes them back on request. Fill
 * reads the plain settings from the user defaults and the password from the secret store, and
 * remembers in iFilledUser which account that password belongs to. Store goes through the fields
 * one by one and comes to the password last, where iFilledUser tells whether the account has
 * changed since. Fill has to run before Store, since empty fields remove their settings.
 */
#include "NPrefsReportMail.h"

#include <algorithm>

#include <QFormLayout>
#include <QLineEdit>

#include "NCrashLog.h"
#include "NPreferencesParts.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "NFormat.h"

namespace {

QLineEdit* AddField(QFormLayout* form, const char* label, const char* name)
{
    // The form is created on the box before its first row, so parentWidget gives the box as the
    // field's owner.
    auto* field = new QLineEdit(form->parentWidget());
    field->setObjectName(QString::fromLatin1(name));
    form->addRow(QString::fromUtf8(label), field);
    return field;
}

} // namespace

NPrefsReportMail::NPrefsReportMail(tarvo::foundation::UserDefaults& defaults,
                                   tarvo::foundation::SecretStore& secrets, QWidget* parent)
    : QWidget(parent), iDefaults(defaults), iSecrets(secrets)
{
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    iHost = AddField(form, "Mail relay:", "iReportMailHost");
    iPort = AddField(form, "Port:", "iReportMailPort");
    iPort->setMaximumWidth(80);
    // A placeholder is not part of the field's text, so an empty field still reads as empty and 25
    // is not written by Store.
    iPort->setPlaceholderText(QStringLiteral("25"));
    iMailbox = AddField(form, "Support mailbox:", "iSupportMailbox");
    iUser = AddField(form, "User:", "iReportMailUser");
    iPassword = AddField(form, "Password:", "iReportMailPass");
    iPassword->setEchoMode(QLineEdit::Password);
}

void NPrefsReportMail::Fill()
{
    iHost->setText(QString::fromStdString(iDefaults.String(NCrashLog::kReportMailHost)));
    // Without this test an unset port would show as a number instead of leaving the placeholder
    // visible.
    iPort->setText(iDefaults.HasStored(NCrashLog::kReportMailPort)
                       ? QString::number(iDefaults.Integer(NCrashLog::kReportMailPort))
                       : QString());
    iMailbox->setText(QString::fromStdString(iDefaults.String(NCrashLog::kSupportMailbox)));
    iFilledUser = iDefaults.String(NCrashLog::kReportMailUser);
    iUser->setText(QString::fromStdString(iFilledUser));
    std::string password;
    if (!iFilledUser.empty()) iSecrets.Lookup(NCrashLog::kSecretService, iFilledUser, password);
    iPassword->setText(QString::fromStdString(password));
}

void NPrefsReportMail::Store()
{
    StoreText(NCrashLog::kReportMailHost, iHost);
    StorePort();
    StoreText(NCrashLog::kSupportMailbox, iMailbox);
    StoreText(NCrashLog::kReportMailUser, iUser);
    StorePassword();
}

// Surrounding blanks are dropped; an empty field removes the setting.
void NPrefsReportMail::StoreText(const char* key, const QLineEdit* field)
{
    // A setting that already has the field's value is not written again.
    const std::string text = field->text().trimmed().toStdString();
    if (text.empty()) {
        if (iDefaults.HasStored(key)) iDefaults.Remove(key);
    } else if (iDefaults.String(key) != text) {
        iDefaults.SetString(key, text);
    }
}

// An empty field or one without a number leaves the standard port.
void NPrefsReportMail::StorePort()
{
    long long port = 0;
    if (!prefs_parts::FieldInteger(iPort, port)) {
        if (iDefaults.HasStored(NCrashLog::kReportMailPort)) iDefaults.Remove(NCrashLog::kReportMailPort);
        return;
    }
    // Numbers outside the valid port range are moved to its nearest end: 0 becomes 1 and 70000
    // becomes 65535.
    port = std::clamp(port, 1LL, 65535LL);
    if (!iDefaults.HasStored(NCrashLog::kReportMailPort) ||
        iDefaults.Integer(NCrashLog::kReportMailPort) != port)
        iDefaults.SetInteger(NCrashLog::kReportMailPort, port);
}

// The password is kept under the user; a changed user takes it along and an
// empty password removes it.
void NPrefsReportMail::StorePassword()
{
    // The user is trimmed just as StoreText trims it, so the name in the defaults and the one the
    // password is filed under stay equal. The password itself is taken as typed, since blanks may
    // belong to it.
    const std::string user = iUser->text().trimmed().toStdString();
    const std::string password = iPassword->text().toStdString();
    // If the box was filled for "anna" and the field now says "bert", the entry of "anna" goes and
    // the password is stored under "bert". With the user cleared, the old entry goes and nothing
    // is stored.
    if (!iFilledUser.empty() && iFilledUser != user) iSecrets.Remove(NCrashLog::kSecretService, iFilledUser);
    if (!user.empty()) {
        if (password.empty())
            iSecrets.Remove(NCrashLog::kSecretService, user);
        else if (!iSecrets.Store(NCrashLog::kSecretService, user, password))
            qWarning("The report mail password could not be kept in the secret store");
    }
    // A second Store without a new Fill then compares with the account just handled.
    iFilledUser = user;
}
