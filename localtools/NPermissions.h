#pragma once
// NPermissions: the sheet ("Permissions" form) in which the server editor
// chooses the mode given to uploaded files. OK (tag 1) is refused while the
// text is no mode up to 07777 (the field stays red); on OK iPermission
// holds the mode as "%03o".
//
//   auto* sheet = new NPermissions(window);
//   sheet->SetPermissions(0644);
//   sheet->Begin(window, [sheet](int code) {
//       if (code == 1) Store(std::strtol(sheet->iPermission.c_str(), nullptr, 8));
//   });
#include <memory>
#include <string>

#include "NSheet.h"

class NPermService;
class QLineEdit;

namespace Ui {
class Permissions;
}

class NPermissions : public NSheet {
public:
    explicit NPermissions(QWidget* parent = nullptr);
    ~NPermissions() override;

    // A new permission editor over the sheet's controls, showing mode.
    void SetPermissions(int mode);
    // The boxes' action: the editor's ConvertButtonsToPermCode.
    void CheckPermPressed();
    // Tag 1 (OK) writes iPermission and ends the sheet, unless the text is
    // refused; any other tag ends it with that code.
    void ButtonPressed(int tag);

    Ui::Permissions* Form() const { return iUi.get(); }

    QWidget* iMatrix = nullptr;
    QWidget* iHorizIcons = nullptr;
    QWidget* iVertIcons = nullptr;
    QLineEdit* iUmask = nullptr;
    std::unique_ptr<NPermService> iPerm;
    std::string iPermission;

private:
    std::unique_ptr<Ui::Permissions> iUi;
};
