#pragma once
// NExpire: the small modal window in which the user chooses until when a
// signed S3 link stays valid. The date starts 12 hours and a minute ahead;
// the picker takes no date before the moment the window opened and none
// beyond the longest life of a signed link (seven days, LinkExpiry). The
// line below the date tells the time left.
//
//     int64_t expiry = NExpire::GetExpirationTime(true);  // 0: closed, make no links
//     if (expiry != 0) url = client->MakeSignedUrl(path, expiry);
#include <QDialog>

#include <cstdint>
#include <memory>

class QDateTimeEdit;
class QLabel;
class QPushButton;
namespace Ui {
class Expiration;
}

class NExpire : public QDialog {
    Q_OBJECT

public:
    explicit NExpire(QWidget* parent = nullptr);
    ~NExpire() override;

    // Runs the window modally; the chosen expiry in seconds since 1970
    // (UTC), or 0 when the window was closed without confirming. The
    // explanatory message shows only when showMessage is true.
    static int64_t GetExpirationTime(bool showMessage);

    // The value for this window's result: the date when confirmed, else 0.
    int64_t ExpirationValue() const;
    // Seconds since 1970 of the picker's date, and sets it (the picker keeps
    // it between its limits).
    int64_t Date() const;
    void SetDate(int64_t seconds);

    // Outlets.
    QLabel* iMessage = nullptr;
    QLabel* iCalcTime = nullptr;
    QDateTimeEdit* iDate = nullptr;
    QPushButton* iOK = nullptr;

private:
    void DateDidChange();
    void Action();

    std::unique_ptr<Ui::Expiration> iUi;
    int64_t iOpenedAt = 0;
};
