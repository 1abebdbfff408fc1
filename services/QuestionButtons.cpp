/*
 * Translates a question's button mask into a list of titled buttons, and a pressed button back
 * into an answer code. ChooseQuestionForm tries the standard alert first and falls back to the
 * panel, which takes any mask and text. The codes stored with the buttons are what
 * StandardAlertCode later looks up, so it needs the same form that was shown.
 */
#include "QuestionButtons.h"

namespace {

bool StandardMaskAccepted(uint32_t mask)
{
    if (mask == 1 || mask == 7 || mask == 9 || mask == 0x201) return true;
    // Accepts any mix of these three bits, for example 3 or 0x402, and also 0.
    if ((mask & ~(kQYes | kQCancel | kQRetry)) == 0) return true;
    return (mask & kQContinue) != 0 && (mask & kQCancel) != 0;
}

} // namespace

// out is written only on success; on false it keeps its old content.
bool TryStandardAlert(const std::string& text, uint32_t mask, int icon, SQuestionForm& out)
{
    if (!StandardMaskAccepted(mask)) return false;
    SQuestionForm form;
    const size_t lineFeed = text.find('\n');
    if (lineFeed != std::string::npos) {
        form.message = text.substr(0, lineFeed);
        form.informative = text.substr(lineFeed + 1);
    } else {
        // A text without a line feed is split after its first sentence: "Copy failed. Try again?"
        // gives "Copy failed." and "Try again?". With neither separator there is no informative
        // part, and the panel is used.
        const size_t stop = text.find(". ");
        if (stop == std::string::npos) return false;
        form.message = text.substr(0, stop + 1);
        form.informative = text.substr(stop + 2);
    }
    form.standardAlert = true;
    form.criticalStyle = icon == 0 || icon == 2;
    // Continue takes the place of Yes, as both answer 1. Mask 7 gives OK and Cancel with the box
    // visible; mask 3 gives the same buttons with the box hidden.
    if ((mask & kQYes) != 0 && (mask & kQContinue) == 0) {
        if ((mask & kQNo) != 0) {
            form.buttons.push_back({"BtnYes", 1});
            form.buttons.push_back({"BtnNo", 8});
        } else {
            form.buttons.push_back({"BtnOK", 1});
            if ((mask & kQStop) != 0) {
                form.buttons.push_back({"BtnStop", 512});
            } else if ((mask & kQCancel) != 0) {
                form.suppressionBox = true;
                form.suppressionShown = (mask & kQYesToAll) != 0;
            }
        }
    }
    if ((mask & kQContinue) != 0) {
        form.buttons.push_back({"BtnContinue", 1});
        form.suppressionBox = true;
        form.suppressionShown = (mask & kQYesToAll) != 0;
    }
    if ((mask & kQRetry) != 0) form.buttons.push_back({"BtnRetry", 1});
    if ((mask & kQCancel) != 0) form.buttons.push_back({"BtnCancel", 2});
    out = form;
    return true;
}

SQuestionForm PanelForm(const std::string& text, uint32_t mask, const SQuestionTitles& titles)
{
    SQuestionForm form;
    form.message = text;
    const bool stop = (mask & kQStop) != 0;
    // Stop becomes the Cancel button under another title and answers 2 here, while the standard
    // alert's Stop answers 512. The mask is rewritten before the title test below, so 0x201 turns
    // into 3 and gets the OK title.
    if (stop) mask = (mask | kQCancel) & ~kQStop;
    // Yes is always there.
    std::string yesKey = titles.yes;
    if (mask == 1 || mask == 3)
        yesKey = titles.ok;
    else if ((mask & kQContinue) != 0)
        yesKey = "BtnContinue";
    form.buttons.push_back({yesKey, 1});
    if ((mask & kQResume) != 0)
        form.buttons.push_back({"BtnResume", 64});
    else if ((mask & kQResumeShown) != 0)
        form.buttons.push_back({"BtnResume", 64, false});
    // No and Browse share code 8, so only one of them is shown, and No wins.
    if ((mask & kQNo) != 0)
        form.buttons.push_back({titles.no, 8});
    else if ((mask & kQBrowse) != 0)
        form.buttons.push_back({"BtnBrowse", 8});
    if ((mask & kQYesToAll) != 0)
        form.buttons.push_back({(mask & kQContinue) != 0 ? "BtnContinueAll" : titles.yesAll, 4});
    if ((mask & kQNoToAll) != 0) form.buttons.push_back({titles.noAll, 16});
    if ((mask & kQCancel) != 0) form.buttons.push_back({stop ? "BtnStop" : "BtnCancel", 2});
    return form;
}

SQuestionForm ChooseQuestionForm(const std::string& text, uint32_t mask, int icon,
                                 const SQuestionTitles& titles)
{
    SQuestionForm form;
    if (TryStandardAlert(text, mask, icon, form)) return form;
    return PanelForm(text, mask, titles);
}

uint32_t StandardAlertCode(const SQuestionForm& form, int response, bool suppressed)
{
    uint32_t code = 2;
    const int index = response - 1000;
    // An index outside the list falls back to 1 for response 1000 and otherwise to 2. This matters
    // for a form without buttons, as mask 0 gives.
    if (index >= 0 && index < static_cast<int>(form.buttons.size()))
        code = form.buttons[static_cast<size_t>(index)].code;
    else if (response == 1000)
        code = 1;
    else if (response == 1001)
        code = 2;
    // The box affects only the answer 1: for mask 7, a ticked box turns OK into 4 but leaves
    // Cancel at 2.
    if (code == 1 && suppressed) code = 4;
    return code;
}

int NumberOfLines(const std::string& text)
{
    if (text.empty()) return 0;
    int lines = 1;
    for (char c : text)
        if (c == '\n') ++lines;
    // "a\nb\n" counts 3 and drops to 2; a lone line feed counts as 1.
    if (text.back() == '\n') --lines;
    return lines;
}
