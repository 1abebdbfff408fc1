#pragma once
// The preferences' list of extensions transferred as text: a label with the
// stored list, and a button that opens a pop-over (a Qt::Popup frame under
// the button) where the list is edited in iAsText. The edit reaches the
// store when the window closes (Store); until then the label keeps showing
// the stored list.
//
//   NPrefsTextExt text(prefs);
//   text.Fill();
//   ... the window closes ...
//   text.Store();
#include <QFrame>
#include <QPointer>
#include <QWidget>

class NPrefs;
class QLabel;
class QLineEdit;
class QPushButton;

class NPrefsTextExt : public QWidget {
public:
    explicit NPrefsTextExt(NPrefs& prefs, QWidget* parent = nullptr);
    ~NPrefsTextExt() override;

    void Fill();
    void Store();

    // Opens the pop-over under sender unless one is shown.
    void ModifyTextExt(QWidget* sender);
    void popoverDidShow();
    void popoverDidClose();
    // The pop-over while it is shown, else null.
    QFrame* Popover() const { return iPopover; }

    QLabel* iTxtExtLabel = nullptr;
    QPushButton* iTxtExtBtn = nullptr;
    QLineEdit* iAsText = nullptr;

private:
    NPrefs& iPrefs;
    QWidget* iViewCtrl = nullptr; // the pop-over's content; lives with the box
    QPointer<QFrame> iPopover;
};
