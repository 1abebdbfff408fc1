/*
 * Asks through a two-button warning whether a given file may be used, and reduces the answer to a
 * bool. Install registers Ask as the secret store's shared hook; Ask builds the alert with Create,
 * runs it and destroys it.
 */
#include "window/NSecretFileQuestion.h"

#include <memory>

#include "Localization.h"
#include "MainDispatcher.h"
#include "SecretStore.h"
#include "services/QuestionRules.h"
#include "platform/ui/PAlert.h"
#include "NFormat.h"

PAlert* NSecretFileQuestion::Create(const std::string& filePath)
{
    auto* alert = new PAlert;
    alert->SetStyle(PAlert::kWarning);
    alert->SetMessageText(L("SecretFile1"));
    alert->SetInformativeText(
        QString::fromStdString(FormatWithArguments(PLocalization::LookupUTF8("SecretFile2"), filePath)));
    alert->AddButton(L("SecretFileSave"), kAnswerOK);
    alert->AddButton(L("SecretFileDont"), kAnswerCancel);
    // Escape counts as the refusing button, and Ask returns true for kAnswerOK alone.
    alert->SetEscapeCode(kAnswerCancel);
    return alert;
}

bool NSecretFileQuestion::Ask(const std::string& filePath)
{
    // The lambda writes this local by reference, which holds because RunAndWait returns after the
    // answer.
    bool yes = false;
    auto ask = [&] {
        std::unique_ptr<PAlert> alert(Create(filePath));
        yes = alert->RunModal() == kAnswerOK;
    };
    tarvo::foundation::MainDispatcher* main = tarvo::foundation::MainDispatcher::Installed();
    if (main && !main->IsMainThread())
        main->RunAndWait(ask);
    else
        ask();
    return yes;
}

void NSecretFileQuestion::Install()
{
    tarvo::foundation::SecretStore::SetSharedConsentHook(&NSecretFileQuestion::Ask);
}
