/*
 * Builds small sheets from Qt widgets, runs them on a window and frees them afterwards. The base
 * constructor installs the vertical layout, a derived constructor fills it and finishes with
 * AddButtons, and Begin then opens the sheet. The buttons end it with a code, which Begin hands to
 * the caller's callback while the fields can still be read.
 */
#include "NSheet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "NFormat.h"

NSheet::NSheet(QWidget* parent) : PSheet(parent)
{
    setLayout(new QVBoxLayout);
}

// Appends below what the layout already holds, so a constructor calls it last.
void NSheet::AddButtons()
{
    auto* box = new QDialogButtonBox;
    QPushButton* ok = box->addButton(L("BtnOK"), QDialogButtonBox::AcceptRole);
    box->addButton(L("BtnCancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, [this] { EndSheet(1); });
    connect(box, &QDialogButtonBox::rejected, this, [this] { EndSheet(2); });
    layout()->addWidget(box);
}

void NSheet::Begin(QWidget* window, std::function<void(int code)> done)
{
    // Any end code other than 1 reaches done as 2. The timer has the sheet as its context, so it
    // does not fire if the sheet is deleted within the half second.
    BeginSheet(window, [this, done](int code) {
        if (done) done(code == 1 ? 1 : 2);
        // Freed shortly after its end, once its handler has read it.
        QTimer::singleShot(500, this, [this] { deleteLater(); });
    });
}

NNewEntry::NNewEntry(const QString& prompt, bool secure, QWidget* parent) : NSheet(parent)
{
    iPrompt = new QLabel(prompt);
    iPrompt->setWordWrap(true);
    iNewEntryField = new QLineEdit;
    if (secure) iNewEntryField->setEchoMode(QLineEdit::Password);
    layout()->addWidget(iPrompt);
    layout()->addWidget(iNewEntryField);
    AddButtons();
}

QString NNewEntry::Text() const
{
    return iNewEntryField->text();
}

NLoginFailed::NLoginFailed(const QString& user, const QString& password, const QString& message,
                           QWidget* parent)
    : NSheet(parent)
{
    iMessage = new QLabel(message);
    iMessage->setWordWrap(true);
    iMessage->setVisible(!message.isEmpty());
    auto* form = new QFormLayout;
    iUser = new QLineEdit(user);
    iPass = new QLineEdit(password);
    iPass->setEchoMode(QLineEdit::Password);
    form->addRow(L("MsgUser"), iUser);
    form->addRow(L("MsgPass"), iPass);
    iAddToAB = new QCheckBox(L("MsgRememberLogin"));
    layout()->addWidget(iMessage);
    // QLayout has no addLayout; the cast holds because the NSheet constructor installs a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addLayout(form);
    layout()->addWidget(iAddToAB);
    AddButtons();
}

void NLoginFailed::DisableAddToAB()
{
    iAddToAB->setChecked(false);
    iAddToAB->setEnabled(false);
}

QString NLoginFailed::User() const
{
    return iUser->text();
}

QString NLoginFailed::Password() const
{
    return iPass->text();
}

// A disabled box counts as not ticked, whatever its check state.
bool NLoginFailed::iRememberUserPass() const
{
    return iAddToAB->isEnabled() && iAddToAB->isChecked();
}
