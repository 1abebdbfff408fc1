/*
 * Runs a modal date picker and turns its outcome into an expiry in seconds, or 0. The constructor
 * takes the limits and the default from LinkExpiry, and each later change of the date rewrites the
 * time-left line through DateDidChange. GetExpirationTime reads the value after exec returns,
 * while the window and its picker still exist.
 */
#include "NExpire.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "Clock.h"
#include "Localization.h"
#include "s3/LinkExpiry.h"
#include "ui_Expiration.h"

namespace {

int64_t NowSeconds()
{
    return static_cast<int64_t>(tarvo::foundation::Clock::Current().Now());
}

// The table's format with each "%d" replaced by the next number in turn (the
// table's text is never used as a printf format).
std::string FillNumbers(const std::string& format, std::initializer_list<int64_t> numbers)
{
    std::string out;
    auto next = numbers.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // With the numbers 3 and 5, "%d h %d min" becomes "3 h 5 min". A "%d" met after the
        // numbers run out is copied as it stands.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && next != numbers.end()) {
            out += std::to_string(*next++);
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace

NExpire::NExpire(QWidget* parent) : QDialog(parent), iUi(std::make_unique<Ui::Expiration>())
{
    iUi->setupUi(this);
    iMessage = iUi->iMessage;
    iCalcTime = iUi->iCalcTime;
    iDate = iUi->iDate;
    iOK = iUi->iOK;

    // One reading of the clock serves both limits and the default, so they cannot drift apart by a
    // second.
    iOpenedAt = NowSeconds();
    iDate->setDateTimeRange(QDateTime::fromSecsSinceEpoch(LinkExpiry::EarliestDate(iOpenedAt)),
                            QDateTime::fromSecsSinceEpoch(LinkExpiry::LatestDate(iOpenedAt)));
    iDate->setDateTime(QDateTime::fromSecsSinceEpoch(LinkExpiry::DefaultDate(iOpenedAt)));
    connect(iDate, &QDateTimeEdit::dateTimeChanged, this, [this] { DateDidChange(); });
    connect(iOK, &QPushButton::clicked, this, [this] { Action(); });
    // The default was set before the signal was connected, so the first text has to be asked for
    // here.
    DateDidChange();
}

NExpire::~NExpire() = default;

int64_t NExpire::Date() const
{
    return iDate->dateTime().toSecsSinceEpoch();
}

void NExpire::SetDate(int64_t seconds)
{
    iDate->setDateTime(QDateTime::fromSecsSinceEpoch(seconds));
}

void NExpire::DateDidChange()
{
    STimeLeft left = LinkExpiry::TimeLeft(NowSeconds(), Date());
    std::string format = PLocalization::LookupUTF8(left.formatKey);
    std::string text;
    // The key decides which numbers are passed; their order must match the "%d" order of that
    // text.
    if (std::string(left.formatKey) == "TimeMsg3")
        text = FillNumbers(format, {left.days, left.hours, left.minutes});
    else if (std::string(left.formatKey) == "TimeMsg2")
        text = FillNumbers(format, {left.hours, left.minutes});
    else
        text = FillNumbers(format, {left.minutes});
    iCalcTime->setText(QString::fromStdString(text));
}

void NExpire::Action()
{
    accept();
}

int64_t NExpire::ExpirationValue() const
{
    return LinkExpiry::Value(result() == QDialog::Accepted, Date(), NowSeconds());
}

int64_t NExpire::GetExpirationTime(bool showMessage)
{
    NExpire window;
    window.iMessage->setVisible(showMessage);
    window.exec(); // closing the window rejects it: a cancel
    return window.ExpirationValue();
}
