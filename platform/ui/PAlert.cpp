/*
 * Stores an answer code on each button and turns the pressed button into the alert's result. The
 * buttonClicked handler puts the code in iPressed, and Code() applies the suppression box to it.
 * RunModal and BeginSheet both reset iPressed first and then answer through Code(), so a shown
 * alert does not repeat its last answer.
 */
#include "PAlert.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>

#include "PSheet.h"

namespace {
constexpr const char* kCodeProperty = "answerCode";
}

PAlert::PAlert(QWidget* parent) : QMessageBox(parent)
{
    setIcon(QMessageBox::Warning);
    connect(this, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) {
        // A button without a code, such as the OK button Qt adds to an alert that has none,
        // answers kAnswerCancel.
        const QVariant code = button ? button->property(kCodeProperty) : QVariant();
        iPressed = code.isValid() ? code.toInt() : kAnswerCancel;
    });
}

void PAlert::SetStyle(Style style)
{
    switch (style) {
    case kInformational:
        setIcon(QMessageBox::Information);
        break;
    case kWarning:
        setIcon(QMessageBox::Warning);
        break;
    case kCritical:
        setIcon(QMessageBox::Critical);
        break;
    case kQuestion:
        setIcon(QMessageBox::Question);
        break;
    }
}

QAbstractButton* PAlert::AddButton(const QString& title, int code)
{
    // Asked before the button is added, as the list is no longer empty afterwards.
    const bool first = buttons().isEmpty();
    QPushButton* button = addButton(title, QMessageBox::ActionRole);
    button->setProperty(kCodeProperty, code);
    if (first) setDefaultButton(button);
    return button;
}

QAbstractButton* PAlert::ButtonFor(int code) const
{
    for (QAbstractButton* b : buttons())
        if (b->property(kCodeProperty).toInt() == code) return b;
    return nullptr;
}

void PAlert::SetEscapeCode(int code)
{
    // Has an effect only after the button with this code was added.
    if (QAbstractButton* b = ButtonFor(code)) setEscapeButton(b);
}

void PAlert::SetSuppressionButton(const QString& title)
{
    if (!iSuppression) {
        iSuppression = new QCheckBox(this);
        setCheckBox(iSuppression);
    }
    iSuppression->setText(title);
}

bool PAlert::SuppressionChecked() const
{
    return iSuppression && iSuppression->isChecked();
}

int PAlert::Code() const
{
    // Only kAnswerOK is widened; kAnswerNo with the box ticked stays kAnswerNo.
    if (iPressed == kAnswerOK && iSuppressionAnswersAll && SuppressionChecked()) return kAnswerYesToAll;
    return iPressed;
}

int PAlert::RunModal()
{
    iPressed = kAnswerCancel;
    exec();
    return Code();
}

void PAlert::BeginSheet(QWidget* window, std::function<void(int code)> onEnd)
{
    iPressed = kAnswerCancel;
    // The alert may be destroyed before the sheet ends, so the callback holds it weakly. The
    // sheet's own result is ignored in favour of Code().
    QPointer<PAlert> self(this);
    PSheetQueue::Begin(window, this, [self, onEnd = std::move(onEnd)](int) {
        if (onEnd) onEnd(self ? self->Code() : int(kAnswerCancel));
    });
}

bool PAlert::PressButton(int code)
{
    QAbstractButton* b = ButtonFor(code);
    if (!b) return false;
    b->click();
    return true;
}
