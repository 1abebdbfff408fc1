/*
 * Builds a PAlert from a message, a button mask and an icon number, and runs it as a sheet or
 * modally. Create has ChooseQuestionForm pick the layout and fills the alert from it; ShowSheet
 * and ShowQuest call Create and then reset the temporary titles. Those titles are one static
 * object shared by all callers, so they have to be set just before the question they are meant
 * for.
 */
#include "NQuestion.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QVariant>

#include "Localization.h"
#include "platform/ui/PAlert.h"
#include "QuestionRules.h"

namespace {

SQuestionTitles& TemporaryTitles()
{
    static SQuestionTitles titles;
    return titles;
}

QString Title(const std::string& key)
{
    return QString::fromStdString(PLocalization::LookupUTF8(key.c_str()));
}

// Used for the panel form only. The mask matters for icon -1 alone: a mask of exactly 1 gives an
// informational alert, while 3 gives a warning.
PAlert::Style StyleFor(int icon, uint32_t buttons)
{
    switch (icon) {
    case 0:
        return PAlert::kCritical;
    case 1:
        return PAlert::kInformational;
    case -1:
        return buttons == 1 ? PAlert::kInformational : PAlert::kWarning;
    default:
        return PAlert::kWarning;
    }
}

} // namespace

const SQuestionTitles& NQuestion::Titles()
{
    return TemporaryTitles();
}

// A null argument leaves that title as it was, so a caller can change some titles and keep the
// rest.
void NQuestion::SetButtonsTextTemp(const char* yes, const char* no, const char* yesAll, const char* noAll)
{
    SQuestionTitles& titles = TemporaryTitles();
    if (yes != nullptr) titles.yes = yes;
    if (no != nullptr) titles.no = no;
    if (yesAll != nullptr) titles.yesAll = yesAll;
    if (noAll != nullptr) titles.noAll = noAll;
}

void NQuestion::SetButtonOKTemp(const char* ok)
{
    if (ok != nullptr) TemporaryTitles().ok = ok;
}

void NQuestion::SetButtonsTextDef()
{
    TemporaryTitles() = SQuestionTitles{};
}

std::string NQuestion::FormatMessageNS(const char* key, const std::string& param)
{
    if (key == nullptr) return {};
    return FormatWithArguments(PLocalization::LookupUTF8(key), param);
}

PAlert* NQuestion::Create(const std::string& text, uint32_t buttons, int icon, SQuestionForm* formOut)
{
    const SQuestionForm form = ChooseQuestionForm(text, buttons, icon, TemporaryTitles());
    auto* alert = new PAlert;
    // The question icon wins over the form; otherwise the standard form brings its own style and
    // the panel takes it from StyleFor.
    if (icon == kIconQuestion)
        alert->SetStyle(PAlert::kQuestion);
    else
        alert->SetStyle(form.standardAlert ? (form.criticalStyle ? PAlert::kCritical : PAlert::kWarning)
                                           : StyleFor(icon, buttons));
    alert->SetMessageText(QString::fromStdString(form.message));
    if (form.standardAlert && !form.informative.empty())
        alert->SetInformativeText(QString::fromStdString(form.informative));
    // Escape goes to code 2 if there is such a button, else to 8. The order of the buttons does
    // not matter: 8 then 2 ends as 2, and 2 then 8 stays 2 because 8 is taken only while escape is
    // 0.
    int escape = 0;
    for (const SQuestionButton& button : form.buttons) {
        QAbstractButton* made = alert->AddButton(Title(button.key), static_cast<int>(button.code));
        if (made != nullptr) made->setEnabled(button.enabled);
        if (button.code == 8 && escape == 0) escape = 8;
        if (button.code == 2) escape = 2;
    }
    if (escape != 0) alert->SetEscapeCode(escape);
    if (form.suppressionBox) {
        alert->SetSuppressionButton(Title("suppAFABtn"));
        alert->SetSuppressionAnswersAll(true);
        if (alert->SuppressionButton() != nullptr)
            alert->SuppressionButton()->setVisible(form.suppressionShown);
    }
    if (formOut != nullptr) *formOut = form;
    return alert;
}

void NQuestion::ShowSheet(const std::string& text, uint32_t buttons, int icon, QWidget* window, Done done,
                          const char* okTitleKey, const char* noTitleKey)
{
    if (text.empty()) return;
    PAlert* alert = Create(text, buttons, icon);
    // Buttons are found by the code stored in their answerCode property, so the retitling works
    // whatever the form or the button order.
    for (QAbstractButton* button : alert->buttons()) {
        const int code = button->property("answerCode").toInt();
        if (code == 1 && okTitleKey != nullptr)
            button->setText(Title(okTitleKey));
        else if (code == 8 && noTitleKey != nullptr)
            button->setText(Title(noTitleKey));
    }
    // Create has read the titles by now; resetting them earlier would lose them for this question.
    SetButtonsTextDef();
    alert->BeginSheet(window, [alert, done](int code) {
        // The alert is still running its own callback here, so it is deleted later from the event
        // loop and not at once.
        alert->deleteLater();
        if (done) done(code);
    });
}

void NQuestion::ShowSheetFromRes(const char* key, const std::string& param, uint32_t buttons, int icon,
                                 QWidget* window, Done done)
{
    ShowSheet(FormatMessageNS(key, param), buttons, icon, window, std::move(done));
}

int NQuestion::ShowQuest(const std::string& text, uint32_t buttons, int icon)
{
    // An empty text gives the same code as a cancel, without building an alert.
    if (text.empty()) return 2;
    PAlert* alert = Create(text, buttons, icon);
    SetButtonsTextDef();
    const int code = alert->RunModal();
    delete alert;
    return code;
}

void NQuestion::ShowErrorSheet(const std::string& error, const char* titleKey, QWidget* window)
{
    if (error.empty()) return;
    auto* alert = new PAlert;
    alert->SetStyle(PAlert::kCritical);
    alert->SetMessageText(Title(titleKey != nullptr ? titleKey : ""));
    alert->setDetailedText(QString::fromStdString(error));
    alert->AddButton(Title("BtnOK"), 1);
    alert->BeginSheet(window, [alert](int) { alert->deleteLater(); });
}
