#pragma once
// NToolbarCustomize: the dialog in which the user chooses the toolbar's
// items: the items it may hold, the ones it holds in their order, and the
// buttons that add, remove and move them or restore the defaults.
#include <QDialog>
#include <QStringList>

class NMainToolbar;
class QListWidget;
class QPushButton;

class NToolbarCustomize : public QDialog {
public:
    explicit NToolbarCustomize(NMainToolbar* toolbar);
    // The chosen items in order.
    QStringList Chosen() const;

    void Add();
    void Remove();
    void Move(int by);
    void RestoreDefaults();

    QListWidget* iAllowed = nullptr;
    QListWidget* iCurrent = nullptr;
    QPushButton* iAdd = nullptr;
    QPushButton* iRemove = nullptr;
    QPushButton* iUp = nullptr;
    QPushButton* iDown = nullptr;
    QPushButton* iDefaults = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill(QListWidget* list, const QStringList& identifiers);
    void Enable();

    NMainToolbar* iToolbar;
};
