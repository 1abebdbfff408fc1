/*
 * Builds a sheet around one text field and turns its buttons into an end code plus the typed text.
 * The constructor wires each button to EndSheet, and BeginGoTo supplies the handler that passes
 * the code and iName to the caller and then schedules deletion. Set iCheckFolder before the person
 * presses Go, as it is looked up at each click.
 */
#include "NGoToFolder.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "NFormat.h"

NGoToFolder::NGoToFolder(const QString& prompt, const QString& text, const char* goKey, bool browse,
                         QWidget* parent)
    : NSheet(parent)
{
    setObjectName("GoToFolderSheet");
    iPrompt = new QLabel(prompt);
    iPrompt->setWordWrap(true);
    iNewEntryField = new QLineEdit(text);
    iNewEntryField->setMinimumWidth(360);
    layout()->addWidget(iPrompt);
    layout()->addWidget(iNewEntryField);
    iMessage = new QLabel;
    iMessage->setObjectName("GoToFolderMessage");
    iMessage->setWordWrap(true);
    layout()->addWidget(iMessage);
    connect(iNewEntryField, &QLineEdit::textEdited, this, [this] {
        if (iCheckFolder) iMessage->clear();
    });

    auto* box = new QDialogButtonBox;
    iGo = box->addButton(L(goKey), QDialogButtonBox::AcceptRole);
    iGo->setDefault(true);
    if (browse) iBrowse = box->addButton(L("BtnBrowse"), QDialogButtonBox::ActionRole);
    QPushButton* cancel = box->addButton(L("BtnCancel"), QDialogButtonBox::RejectRole);
    connect(iGo, &QPushButton::clicked, this, [this] {
        iName = iNewEntryField->text();
        // Returning without EndSheet keeps the sheet open with the text intact for another try.
        if (iCheckFolder && !iCheckFolder(iName, iMessage)) return;
        EndSheet(kGo);
    });
    if (iBrowse) connect(iBrowse, &QPushButton::clicked, this, [this] { EndSheet(kBrowse); });
    connect(cancel, &QPushButton::clicked, this, [this] { EndSheet(kCancel); });
    layout()->addWidget(box);
}

void NGoToFolder::BeginGoTo(QWidget* window, std::function<void(int, const QString&)> done)
{
    BeginSheet(window, [this, done](int code) {
        if (code != kGo && code != kBrowse) code = kCancel;
        // Browse and Cancel do not fill iName themselves, so the field is read here for every way
        // out.
        iName = iNewEntryField->text();
        if (done) done(code, iName);
        // Freed shortly after its end, once its handler has read it.
        QTimer::singleShot(500, this, [this] { deleteLater(); });
    });
}

void NGoToFolder::showEvent(QShowEvent* event)
{
    // The zero timer runs from the event loop, after this handler returns; with the field as
    // context it is dropped if the field dies first.
    NSheet::showEvent(event);
    // The field takes the focus once the sheet shows.
    QTimer::singleShot(0, iNewEntryField, [field = iNewEntryField] {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    });
}
