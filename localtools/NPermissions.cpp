/*
 * Puts the permission form inside a sheet and hands its boxes and text field to an NPermService,
 * which SetPermissions replaces for each mode it is given. Tag 1 reads the text back through that
 * service and stores it as octal text in iPermission before the sheet ends; other tags end it at
 * once.
 */
#include "NPermissions.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "NPermService.h"
#include "ui_Permissions.h"

NPermissions::NPermissions(QWidget* parent) : NSheet(parent), iUi(std::make_unique<Ui::Permissions>())
{
    auto* content = new QWidget;
    iUi->setupUi(content);
    layout()->addWidget(content);
    setWindowTitle(content->windowTitle());
    iMatrix = iUi->iMatrix;
    iHorizIcons = iUi->iHorizIcons;
    iVertIcons = iUi->iVertIcons;
    iUmask = iUi->iUmask;
    for (QPushButton* button : {iUi->iOK, iUi->iCancel})
        connect(button, &QPushButton::clicked, this,
                [this, button] { ButtonPressed(button->property("tag").toInt()); });
    SetPermissions(0);
}

NPermissions::~NPermissions() = default;

void NPermissions::SetPermissions(int mode)
{
    // The old editor lets go of the controls before the new one takes them.
    iPerm.reset();
    iPerm = std::make_unique<NPermService>();
    iPerm->Init(iMatrix, iUmask, iHorizIcons, iVertIcons, false);
    iPerm->ConvertPermCodeToButtons(mode, true);
}

void NPermissions::CheckPermPressed()
{
    iPerm->ConvertButtonsToPermCode();
}

void NPermissions::ButtonPressed(int tag)
{
    if (tag == 1) {
        // This call also colours the field, so it comes before the validity test: a refused text
        // is already red when the sheet stays open.
        const long value = iPerm->GetPermValue();
        if (!iPerm->IsPermTextValid()) {
            QApplication::beep();
            iUmask->setFocus();
            return;
        }
        iPermission = QString::asprintf("%03lo", static_cast<unsigned long>(value)).toStdString();
    }
    EndSheet(tag);
}
