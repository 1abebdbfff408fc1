#pragma once
// The buttons of the question alert for a button mask, and the codes they
// answer. The alert takes one of two forms: the standard alert (a message
// line, an informative text, up to three buttons and a suppression box) when
// the mask and the text allow it, else the program's own question panel with
// up to six buttons. This is the pure part that the alert and the tests use.
#include <cstdint>
#include <string>
#include <vector>

// Icon numbers of questions: -1 default, 0 stop, 1 note, 2 caution, and a
// question mark for a question that warns of nothing (a new host key).
constexpr int kIconQuestion = 3;

// Button mask bits.
constexpr uint32_t kQYes = 0x1;
constexpr uint32_t kQCancel = 0x2;
constexpr uint32_t kQYesToAll = 0x4;
constexpr uint32_t kQNo = 0x8;
constexpr uint32_t kQNoToAll = 0x10;
constexpr uint32_t kQBrowse = 0x20;
constexpr uint32_t kQResume = 0x40;
constexpr uint32_t kQResumeShown = 0x80;
constexpr uint32_t kQContinue = 0x100;
constexpr uint32_t kQStop = 0x200;
constexpr uint32_t kQRetry = 0x400;

struct SQuestionButton {
    std::string key;   // localisation key of the title
    uint32_t code = 0; // the answer when pressed
    bool enabled = true;
};

struct SQuestionForm {
    bool standardAlert = false;
    std::string message;                  // the message line (standard alert) or the whole text (panel)
    std::string informative;              // standard alert only
    std::vector<SQuestionButton> buttons; // in their order on the alert
    bool suppressionBox = false;          // standard alert: the box exists
    bool suppressionShown = false;        // ... and is visible
    bool criticalStyle = false;           // icon 0 or 2
};

// The titles of the panel form that callers may replace for one question.
struct SQuestionTitles {
    std::string yes = "BtnYes";
    std::string no = "BtnNo";
    std::string yesAll = "BtnYesAll";
    std::string noAll = "BtnNoAll";
    std::string ok = "BtnOK";
};

// The standard-alert form when the mask and text allow it; false otherwise.
bool TryStandardAlert(const std::string& text, uint32_t mask, int icon, SQuestionForm& out);
// The panel form (always possible).
SQuestionForm PanelForm(const std::string& text, uint32_t mask, const SQuestionTitles& titles);
// The form the alert uses: the standard alert first, else the panel.
SQuestionForm ChooseQuestionForm(const std::string& text, uint32_t mask, int icon,
                                 const SQuestionTitles& titles);

// The code of a standard alert's response (first button 1000, second 1001,
// ...); a ticked suppression box turns 1 into 4.
uint32_t StandardAlertCode(const SQuestionForm& form, int response, bool suppressed);

// The number of line-feed separated lines of a text, an empty last line not
// counted.
int NumberOfLines(const std::string& text);
