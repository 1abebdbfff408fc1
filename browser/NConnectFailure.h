#pragma once
// NConnectFailure: the notice a pane shows above its list when its
// connection could not be made: what failed, and buttons to try again or
// to close the pane's tab. Hidden until Show; each button hides it and
// then calls its callback.
#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;

class NConnectFailure : public QFrame {
public:
    explicit NConnectFailure(QWidget* parent = nullptr);

    void Show(const QString& what);
    QLabel* Message() const { return iMessage; }
    QPushButton* TryAgainButton() const { return iTryAgain; }
    QPushButton* CloseButton() const { return iClose; }

    std::function<void()> onTryAgain;
    std::function<void()> onClose;

private:
    QLabel* iMessage;
    QPushButton* iTryAgain;
    QPushButton* iClose;
};
