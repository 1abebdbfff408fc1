#pragma once
// The preferences' report-mail box: the relay that takes Help > Report a
// Problem's mail (host and port), the support mailbox, and the relay's login.
// Host, port, mailbox and user are user defaults; the password lives in the
// secret store under the user, never in the preferences file. Nothing is
// stored before the window closes.
//
//   NPrefsReportMail box(defaults, SecretStore::Shared());
//   box.Fill();
//   ... the window closes ...
//   box.Store();
#include <QWidget>

#include <string>

class QLineEdit;

namespace tarvo::foundation {
class SecretStore;
class UserDefaults;
} // namespace tarvo::foundation

class NPrefsReportMail : public QWidget {
public:
    NPrefsReportMail(tarvo::foundation::UserDefaults& defaults, tarvo::foundation::SecretStore& secrets,
                     QWidget* parent = nullptr);

    void Fill();
    void Store();

    QLineEdit* iHost = nullptr;
    QLineEdit* iPort = nullptr; // empty: the standard port
    QLineEdit* iMailbox = nullptr;
    QLineEdit* iUser = nullptr;
    QLineEdit* iPassword = nullptr;

private:
    void StoreText(const char* key, const QLineEdit* field);
    void StorePort();
    void StorePassword();

    tarvo::foundation::UserDefaults& iDefaults;
    tarvo::foundation::SecretStore& iSecrets;
    std::string iFilledUser; // the account whose password the field shows
};
