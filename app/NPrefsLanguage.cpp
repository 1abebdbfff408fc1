/*
 * Offers a pop-up for the interface language and keeps the choice as an order of language codes in
 * the user defaults. Fill turns the stored order back into an entry and ChangeLanguage turns a
 * picked entry into an order, both through OrderOfTag, so they agree on what a tag means. The
 * choice is written before the restart question appears, so cancelling the question puts off the
 * restart but keeps the new language.
 */
#include "NPrefsLanguage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include "NFormat.h"
#include "UserDefaults.h"
#include "platform/ui/PAlert.h"

using tarvo::foundation::PropertyValue;

NPrefsLanguage::NPrefsLanguage(tarvo::foundation::UserDefaults& defaults, QWidget* window,
                               std::function<void()> restart, QWidget* parent)
    : QWidget(parent), iDefaults(defaults), iWindow(window), iRestart(std::move(restart))
{
    iLanguageSelector = new QComboBox(this);
    iLanguageSelector->setObjectName("iLanguageSelector");
    const char* titles[] = {"LangSystem", "LangEnglish", "LangGerman", "LangFrench"};
    // The position in titles is the tag kept as item data. A further language needs a title here,
    // a case in OrderOfTag and a higher bound in Fill's search.
    for (int tag = 0; tag < 4; ++tag)
        iLanguageSelector->addItem(L(titles[tag]), tag);
    // activated reports the user's picks only, so setCurrentIndex in Fill neither writes the
    // defaults nor raises the alert.
    connect(iLanguageSelector, &QComboBox::activated, this, [this] { ChangeLanguage(iLanguageSelector); });
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(L("LangLabel"), this));
    layout->addWidget(iLanguageSelector, 1);
}

std::vector<std::string> NPrefsLanguage::OrderOfTag(int tag)
{
    switch (tag) {
    case 1:
        return {"en", "de", "fr"};
    case 2:
        return {"de", "en", "fr"};
    case 3:
        return {"fr", "en", "de"};
    default:
        return {};
    }
}

void NPrefsLanguage::Fill()
{
    std::vector<std::string> stored;
    bool allText = true;
    for (const PropertyValue& language : iDefaults.Array("AppleLanguages")) {
        allText = allText && language.IsString();
        stored.push_back(language.AsString());
    }
    int selected = 0;
    // The whole order has to match: "de", "en", "fr" gives tag 2, while "de", "fr", "en" matches
    // nothing and stays at 0. A missing key or an entry that is not text ends at 0 too.
    for (int tag = 1; tag <= 3 && allText && selected == 0; ++tag)
        if (stored == OrderOfTag(tag)) selected = tag;
    iLanguageSelector->setCurrentIndex(iLanguageSelector->findData(selected));
}

void NPrefsLanguage::ChangeLanguage(QComboBox* popup)
{
    const std::vector<std::string> order = OrderOfTag(popup->currentData().toInt());
    if (order.empty()) {
        iDefaults.Remove("AppleLanguages");
    } else {
        PropertyValue::Array languages;
        for (const std::string& language : order)
            languages.push_back(PropertyValue::String(language));
        iDefaults.Set("AppleLanguages", PropertyValue::MakeArray(std::move(languages)));
    }
    iDefaults.Synchronize();

    auto* alert = new PAlert(iWindow);
    alert->setObjectName("RestartAlert");
    alert->SetMessageText(L("Restart0"));
    alert->SetInformativeText(L("Restart1"));
    alert->AddButton(L("RestartBtn"), kAnswerOK);
    alert->AddButton(L("BtnCancel"), kAnswerCancel);
    alert->SetEscapeCode(kAnswerCancel);
    QPointer<NPrefsLanguage> self(this);
    // The box may be gone when the answer arrives, hence the guarded pointer; the alert is
    // released whatever the answer.
    alert->BeginSheet(iWindow, [self, alert](int code) {
        alert->deleteLater();
        if (code == kAnswerOK && self && self->iRestart) self->iRestart();
    });
}
