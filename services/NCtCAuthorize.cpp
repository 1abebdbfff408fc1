/*
 * Builds a login sheet from a warning icon and two text fields, and copies both texts into plain
 * strings once the dialog finishes. The finished handler ignores the result code, so a cancelled
 * sheet fills the strings too and the caller has to check how it ended.
 */
#include "NCtCAuthorize.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "NFormat.h"

NCtCAuthorize::NCtCAuthorize(QWidget* parent) : NSheet(parent)
{
    setObjectName("Authorize");
    iIcon = new QLabel;
    iIcon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    iUser = new QLineEdit;
    iUser->setObjectName("iUser");
    iPassword = new QLineEdit;
    iPassword->setObjectName("iPassword");
    iPassword->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(L("MsgUser"), iUser);
    form->addRow(L("MsgPass"), iPassword);
    auto* row = new QHBoxLayout;
    row->addWidget(iIcon, 0, Qt::AlignTop);
    row->addLayout(form);
    // The cast is unchecked: it relies on NSheet having installed a vertical box layout before
    // this body runs.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    AddButtons();
    // What was typed is read when the sheet ends, before its end handler.
    connect(this, &QDialog::finished, this, [this] {
        iUserS = iUser->text();
        iPassS = iPassword->text();
    });
}

// Only the fields change here; iUserS and iPassS keep their old values until the sheet finishes.
void NCtCAuthorize::SetUser(const char* user, const char* password)
{
    iUser->setText(QString::fromUtf8(user != nullptr ? user : ""));
    iPassword->setText(QString::fromUtf8(password != nullptr ? password : ""));
}
