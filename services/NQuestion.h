#pragma once
// NQuestion: the program's question and error alert. A caller gives a
// message, a button mask (QuestionButtons.h) and an icon number (0 stop,
// 1 note, 2 caution, -1 default); the alert shows either the standard form
// (message line, informative text, up to three buttons and a suppression
// box) or the question panel with up to six buttons, as a sheet of a window
// or modally, and hands the pressed button's code to the caller.
//
//   NQuestion::ShowSheet("Replace it?\nThe file exists.", kQYes | kQCancel, 2, window,
//                        [](int code) { ... });
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

#include "QuestionButtons.h"

class PAlert;
class QWidget;

class NQuestion {
public:
    using Done = std::function<void(int code)>;

    // Nothing is shown (and done is never called) for an empty text. The
    // temporary titles return to their defaults once the question is shown.
    // okTitleKey, when given, titles the button that answers 1 (either form);
    // noTitleKey the one that answers 8.
    static void ShowSheet(const std::string& text, uint32_t buttons, int icon, QWidget* window, Done done,
                          const char* okTitleKey = nullptr, const char* noTitleKey = nullptr);
    static void ShowSheetFromRes(const char* key, const std::string& param, uint32_t buttons, int icon,
                                 QWidget* window, Done done);
    // Modal; 2 for an empty text.
    static int ShowQuest(const std::string& text, uint32_t buttons, int icon);
    // A long error text under a title (a localisation key).
    static void ShowErrorSheet(const std::string& error, const char* titleKey, QWidget* window);
    // The localised key used as a format with one argument.
    static std::string FormatMessageNS(const char* key, const std::string& param);

    // Titles of the panel form for the next question only.
    static void SetButtonsTextTemp(const char* yes, const char* no, const char* yesAll, const char* noAll);
    static void SetButtonOKTemp(const char* ok);
    static void SetButtonsTextDef();
    static const SQuestionTitles& Titles();

    // The alert of a question, not yet shown (the caller owns it); form
    // receives the chosen form.
    static PAlert* Create(const std::string& text, uint32_t buttons, int icon, SQuestionForm* form = nullptr);
};
