#pragma once
// The base of the document's sheets, and its two small sheets: the value
// prompt (NNewEntry: one line, optionally secure) and the login sheet
// (NLoginFailed: user, password, a box to remember them, the server's text).
// A sheet ends once with its code (1 OK, 2 Cancel) and frees itself shortly
// after its end.
#include <QString>

#include <functional>

#include "platform/ui/PSheet.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class NSheet : public PSheet {
public:
    explicit NSheet(QWidget* parent = nullptr);
    // Begins on window; done runs once with the code; the sheet deletes
    // itself afterwards.
    void Begin(QWidget* window, std::function<void(int code)> done);

protected:
    // OK and Cancel buttons below the content.
    void AddButtons();
};

class NNewEntry : public NSheet {
public:
    NNewEntry(const QString& prompt, bool secure, QWidget* parent = nullptr);
    QString Text() const;
    QLineEdit* iNewEntryField = nullptr;
    QLabel* iPrompt = nullptr;
};

class NLoginFailed : public NSheet {
public:
    NLoginFailed(const QString& user, const QString& password, const QString& message,
                 QWidget* parent = nullptr);
    void DisableAddToAB();
    QString User() const;
    QString Password() const;
    bool iRememberUserPass() const;
    QLineEdit* iUser = nullptr;
    QLineEdit* iPass = nullptr;
    QCheckBox* iAddToAB = nullptr;
    QLabel* iMessage = nullptr;
};
