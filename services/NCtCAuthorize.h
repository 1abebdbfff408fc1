#pragma once
// The peer-login sheet: the user name and password of another copy's
// sharing server. When it ends with OK, iUserS and iPassS hold what was
// typed; the password field never shows its text.
#include <QString>

#include "NSheet.h"

class NCtCAuthorize : public NSheet {
public:
    explicit NCtCAuthorize(QWidget* parent = nullptr);
    // Fills the fields (null: empty).
    void SetUser(const char* user, const char* password);

    QLabel* iIcon = nullptr;
    QLineEdit* iUser = nullptr;
    QLineEdit* iPassword = nullptr;
    QString iUserS;
    QString iPassS;
};
