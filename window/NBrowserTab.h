#pragma once
// NBrowserTab: the container of one side's tab strip in the split view; it
// marks which side is the selected one.
#include <QFrame>

class NTabs;

class NBrowserTab : public QFrame {
    Q_OBJECT
public:
    explicit NBrowserTab(QWidget* parent = nullptr);
    void SetTab(NTabs* tabs);
    NTabs* Tab() const { return iTabs; }
    void Select(bool selected);
    bool iSelected() const { return iIsSelected; }

private:
    NTabs* iTabs = nullptr;
    bool iIsSelected = false;
};
