#pragma once
// The find banner's view: its two fields read hex digits or text in the
// document's text encoding (the type control chooses, remembered for new
// banners), and are read-only while a search or replace-all runs.
#include <QPointer>

#include "HFDocumentOperationView.h"

class BaseDataDocument;
#include "HFTextField.h"
#include <QComboBox>

class HFFindReplaceOperationView : public HFDocumentOperationView {
    Q_OBJECT
public:
    explicit HFFindReplaceOperationView(QWidget* parent = nullptr);

    void awakeFromNib() override;
    HFTextField* findField() const { return iFindField; }
    HFTextField* replaceField() const { return iReplaceField; }
    void setFindField(HFTextField* field);
    void setReplaceField(HFTextField* field);
    QComboBox* fieldTypeControl() const { return iFieldTypeControl; }
    void setFieldTypeControl(QComboBox* control) { iFieldTypeControl = control; }
    BaseDataDocument* document() const { return iDocument; }
    void setDocument(BaseDataDocument* document) { iDocument = document; }

    bool fieldTypeIsASCII() const { return iFieldTypeIsASCII; }
    void setFieldTypeIsASCII(bool ascii);
    void modifyFieldTypeFromControl();
    void updateFieldEditability();
    void updateTextFieldStringEncodingFromDocumentNotification();
    bool installedObservations() const { return iInstalledObservations; }

private:
    QPointer<HFTextField> iFindField;
    QPointer<HFTextField> iReplaceField;
    QPointer<QComboBox> iFieldTypeControl;
    QPointer<BaseDataDocument> iDocument;
    bool iInstalledObservations = false;
    bool iFieldTypeIsASCII = false;
};
