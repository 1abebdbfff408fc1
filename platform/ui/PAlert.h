#pragma once
// The program's alert: a QMessageBox whose buttons each carry an answer code,
// with an optional suppression check box. Shown as a sheet of a window
// (through the window's sheet queue) or modally.
//
//   auto* alert = new PAlert;
//   alert->SetMessageText("Quit?");
//   alert->AddButton("No", kAnswerNo);        // the first button is the default
//   alert->AddButton("Yes", kAnswerOK);
//   alert->BeginSheet(window, [alert](int code) { ...; alert->deleteLater(); });
#include <QMessageBox>

#include <functional>

class QCheckBox;

// Answer codes of questions, shared by the engine's questions, the alerts and
// the sheets.
enum PAnswerCode : int {
    kAnswerOK = 1,     // yes, OK or continue
    kAnswerCancel = 2, // no or cancel
    kAnswerBusy = 3,   // a sheet is up: ask again
    kAnswerYesToAll = 4,
    kAnswerNo = 8, // no or skip
    kAnswerNoToAll = 16,
    kAnswerRename = 47, // rename, with the new name
    kAnswerResume = 64,
    kAnswerCancelAll = 79,
    kAnswerResumeAll = 128,
    kAnswerStop = 512,
};

class PAlert : public QMessageBox {
public:
    enum Style { kInformational, kWarning, kCritical, kQuestion };

    explicit PAlert(QWidget* parent = nullptr);

    void SetMessageText(const QString& text) { setText(text); }
    void SetInformativeText(const QString& text) { setInformativeText(text); }
    void SetStyle(Style style);
    // Adds a button answering code; the first one added is the default button.
    QAbstractButton* AddButton(const QString& title, int code);
    // Escape presses the button of this code (when there is one). Without an
    // escape button, closing the alert answers kAnswerCancel.
    void SetEscapeCode(int code);
    // Shows the suppression check box with that title.
    void SetSuppressionButton(const QString& title);
    QCheckBox* SuppressionButton() const { return iSuppression; }
    bool SuppressionChecked() const;
    // When set, a ticked suppression box turns kAnswerOK into kAnswerYesToAll.
    void SetSuppressionAnswersAll(bool on) { iSuppressionAnswersAll = on; }

    // The answer: the code of the pressed button (see SetSuppressionAnswersAll).
    int Code() const;
    // Runs modally and answers Code().
    int RunModal();
    // Begins as a sheet of window; onEnd gets Code() (kAnswerCancel when the
    // alert was destroyed unanswered).
    void BeginSheet(QWidget* window, std::function<void(int code)> onEnd);
    // Presses the button of code, as a click would (tests, scripted answers).
    bool PressButton(int code);

private:
    QAbstractButton* ButtonFor(int code) const;

    QCheckBox* iSuppression = nullptr;
    bool iSuppressionAnswersAll = false;
    int iPressed = kAnswerCancel;
};
