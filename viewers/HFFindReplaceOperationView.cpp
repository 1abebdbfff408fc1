/*
 * Keeps the find banner's two fields in step with three things: the hex or text choice, the
 * document's string encoding and whether an operation is running. awakeFromNib finds the widgets,
 * connects the signals and then applies the current state once by hand. The choice is stored under
 * "FindPrefersASCII", which the constructor reads back for the next banner.
 */
#include "HFFindReplaceOperationView.h"

#include <QApplication>
#include <QComboBox>

#include "BaseDataDocument.h"
#include "HFFindReplaceBackgroundView.h"
#include "HFTextField.h"
#include "TextEncoding.h"
#include "UserDefaults.h"

using tarvo::foundation::UserDefaults;

HFFindReplaceOperationView::HFFindReplaceOperationView(QWidget* parent)
    : HFDocumentOperationView(parent), iFieldTypeIsASCII(UserDefaults::Standard().Bool("FindPrefersASCII"))
{
}

void HFFindReplaceOperationView::setFindField(HFTextField* field)
{
    // A newly attached field takes on the current hex or text choice at once; null just detaches.
    iFindField = field;
    if (field) field->setUsesTextArea(iFieldTypeIsASCII);
}

void HFFindReplaceOperationView::setReplaceField(HFTextField* field)
{
    iReplaceField = field;
    if (field) field->setUsesTextArea(iFieldTypeIsASCII);
}

void HFFindReplaceOperationView::awakeFromNib()
{
    // The inherited awakeFromNib does not wake child views, so the background is woken here to
    // record its own children's frames.
    if (auto* background = findChild<HFFindReplaceBackgroundView*>()) background->awakeFromNib();
    HFDocumentOperationView::awakeFromNib();
    setFindField(findChild<HFTextField*>(QStringLiteral("searchField")));
    setReplaceField(findChild<HFTextField*>(QStringLiteral("replaceField")));
    setFieldTypeControl(findChild<QComboBox*>(QStringLiteral("fieldTypeControl")));
    if (iFieldTypeControl) {
        // Index 0 is hex and 1 is text. The activated signal comes only from user action, so
        // setting the index in code does not call back into modifyFieldTypeFromControl.
        iFieldTypeControl->setCurrentIndex(iFieldTypeIsASCII ? 1 : 0);
        connect(iFieldTypeControl, &QComboBox::activated, this, [this] { modifyFieldTypeFromControl(); });
    }
    connect(this, &HFDocumentOperationView::operationIsRunningChanged, this,
            [this] { updateFieldEditability(); });
    updateFieldEditability();
    // setDocument connects nothing, so the encoding signal is hooked up by the first awakeFromNib
    // that finds a document. The flag keeps it from being connected twice.
    if (!iInstalledObservations && iDocument) {
        connect(iDocument, &BaseDataDocument::didChangeStringEncoding, this,
                [this] { updateTextFieldStringEncodingFromDocumentNotification(); });
        iInstalledObservations = true;
    }
    updateTextFieldStringEncodingFromDocumentNotification();
}

void HFFindReplaceOperationView::setFieldTypeIsASCII(bool ascii)
{
    iFieldTypeIsASCII = ascii;
    UserDefaults::Standard().SetBool("FindPrefersASCII", ascii);
    QWidget* focus = QApplication::focusWidget();
    for (HFTextField* field : {iFindField.data(), iReplaceField.data()}) {
        if (!field) continue;
        // Focus may sit in a child of the field, hence the ancestor test.
        const bool hadFocus = focus && (focus == field || field->isAncestorOf(focus));
        field->setUsesTextArea(ascii);
        if (hadFocus) field->setFocus();
    }
    if (iFieldTypeControl) iFieldTypeControl->setCurrentIndex(ascii ? 1 : 0);
}

void HFFindReplaceOperationView::modifyFieldTypeFromControl()
{
    setFieldTypeIsASCII(iFieldTypeControl && iFieldTypeControl->currentIndex() != 0);
}

void HFFindReplaceOperationView::updateFieldEditability()
{
    // Serves both the start and the end of an operation, because the running state has already
    // changed when the signal arrives.
    for (HFTextField* field : {iFindField.data(), iReplaceField.data()})
        if (field) field->setReadOnly(operationIsRunning());
}

void HFFindReplaceOperationView::updateTextFieldStringEncodingFromDocumentNotification()
{
    // Without a document the fields fall back to ASCII.
    const uint32_t encoding = iDocument ? iDocument->stringEncoding() : kTextEncodingASCII;
    for (HFTextField* field : {iFindField.data(), iReplaceField.data()})
        if (field) field->setStringEncoding(encoding);
}
