#pragma once
// The proxy sheet ("Proxy" form): the proxy host, its user and password and
// the login method. Window-modal on its parent; the end callback gets 1
// for OK, 2 for Cancel, and the values are read from the fields named as
// the callers know them (iSHost, iSUser, iSPass, iIMethod).
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class Proxy;
}

class NProxy : public QDialog {
public:
    explicit NProxy(QWidget* parent);
    ~NProxy() override;
    void SetHostUserPassMethod(const std::string& host, const std::string& user, const std::string& pass,
                               int method);
    // Shows the sheet; done runs once with the button's code.
    void Open(std::function<void(int)> done);

    std::string iSHost, iSUser, iSPass;
    int16_t iIMethod = 0;
    Ui::Proxy* Form() const { return iUi.get(); }
    // The methods offered, as (firewall number, title).
    static const std::vector<std::pair<int, const char*>>& Methods();

private:
    void ButtonPressed(int code);
    std::unique_ptr<Ui::Proxy> iUi;
    std::function<void(int)> iDone;
};
