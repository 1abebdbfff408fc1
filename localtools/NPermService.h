#pragma once
// NPermService: keeps a grid of nine permission boxes and an octal text
// field in step. The grid is a widget whose QCheckBox children carry the
// property "tag" 0 to 8 (owner read, write, execute, group ..., others ...;
// the bit of tag t is 0400 >> t); the header widgets hold three QLabel
// children each (property "tag" 0 to 2) that receive the column images
// (read, write, execute) and the row images (user, group, other).
//
//   NPermService perm;
//   perm.Init(ui.iMatrix, ui.iCHMOD, ui.iHorizIcons, ui.iVertIcons, false);
//   perm.ConvertPermCodeToButtons(0754, true);          // one item
//   perm.ConvertPermCodeToButtons(inAll, inAny, true);  // several items
//   uint16_t set, keep;
//   perm.GetPermValueSet(&set, &keep);  // new mode = (mode | set) & keep
//
// The service listens to the boxes (ConvertButtonsToPermCode) and to the
// typed text (controlTextDidChange) itself. Main thread.
#include <QObject>

#include <cstdint>

class QCheckBox;
class QLineEdit;
class QWidget;

class NPermService : public QObject {
public:
    // The largest mode the text may hold.
    static constexpr long kMaxMode = 07777;

    explicit NPermService(QObject* parent = nullptr);
    ~NPermService() override;

    // Stores the controls and the flag, follows the boxes and the text and
    // puts the header images. Headers may be null.
    NPermService* Init(QWidget* matrix, QLineEdit* textF, QWidget* hi, QWidget* vi, bool reverse);

    // The mode of the boxes that are on, as "%03o" into the text.
    void ConvertButtonsToPermCode();
    // One item: every box from the nine permission bits of mode (no mixed
    // state); with chmod the text shows "%03o" and is handled as typed.
    // Returns the nine-bit mode.
    int ConvertPermCodeToButtons(int mode, bool chmod);
    // Several items: permSet holds the bits set in every item, permClear
    // the bits set in any item. A box is on when its bit is in permSet,
    // mixed when it is in permClear only, off otherwise; with chmod the
    // text shows "%03o" of permSet.
    void ConvertPermCodeToButtons(uint16_t permSet, uint16_t permClear, bool chmod);
    // set: the bits of the boxes that are on; keep: 0xFFFF less the bits of
    // the boxes that are off. Mixed boxes change neither.
    void GetPermValueSet(uint16_t* set, uint16_t* keep) const;
    // The text as an octal number (strtol). Missing text: the field turns
    // red and the value is 0; characters after the digits: red, the value of
    // the leading digits; a value above kMaxMode or a sign: red, the value as
    // read; otherwise the field looks as usual.
    long GetPermValue();
    // True when the text is one to four octal digits (at most kMaxMode).
    bool IsPermTextValid() const;
    // Every edit of the text sets the boxes from GetPermValue, the text
    // itself unchanged.
    void controlTextDidChange();

    // The box of a tag (0 to 8), or null.
    QCheckBox* Box(int tag) const;
    // True while the field shows a refused text.
    bool IsFieldRed() const { return iFieldRed; }

    QWidget* iMatrix = nullptr;
    QWidget* iHorizIcons = nullptr;
    QWidget* iVertIcons = nullptr;
    QLineEdit* iChmod = nullptr;
    // Set: a selected box means that its bit is clear.
    bool iReverse = false;

private:
    bool IsOn(const QCheckBox* box) const;
    void SetOn(QCheckBox* box, bool on) const;
    void SetFieldRed(bool red);
    QCheckBox* iBoxes[9] = {};
    bool iFieldRed = false;
};
