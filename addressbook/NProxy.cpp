/*
 * Shows the proxy form and reports its end through one callback. The caller fills the fields with
 * SetHostUserPassMethod, calls Open, and reads the public result members inside the callback;
 * ButtonPressed sets them for Cancel too, so the code decides whether they count. The sheet
 * deletes itself afterwards.
 */
#include "addressbook/NProxy.h"

#include <QPushButton>

#include "ui_Proxy.h"

const std::vector<std::pair<int, const char*>>& NProxy::Methods()
{
    static const std::vector<std::pair<int, const char*>> methods = {
        {1, "USER user@host"},
        {2, "Proxy login, then USER user@host"},
        {3, "USER user@proxyuser@host"},
        {4, "SITE host"},
        {5, "Proxy login, then SITE host"},
        {6, "OPEN host"},
        {7, "Proxy login, then OPEN host"},
        {8, "USER user@host proxyuser"},
        {255, "Find the method automatically"},
    };
    return methods;
}

NProxy::NProxy(QWidget* parent) : QDialog(parent), iUi(std::make_unique<Ui::Proxy>())
{
    iUi->setupUi(this);
    setWindowModality(Qt::WindowModal);
    // The number travels as item data, so the list's order does not affect the method returned.
    for (const auto& [number, title] : Methods())
        iUi->iMethod->addItem(QString::fromUtf8(title), number);
    connect(iUi->iOK, &QPushButton::clicked, this, [this] { ButtonPressed(1); });
    connect(iUi->iCancel, &QPushButton::clicked, this, [this] { ButtonPressed(2); });
    // Escape arrives here and counts as Cancel; the iDone test keeps a finished sheet from ending
    // twice.
    connect(this, &QDialog::rejected, this, [this] {
        if (iDone) ButtonPressed(2);
    });
}

NProxy::~NProxy() = default;

void NProxy::SetHostUserPassMethod(const std::string& host, const std::string& user, const std::string& pass,
                                   int method)
{
    iUi->iHost->setText(QString::fromStdString(host));
    iUi->iUser->setText(QString::fromStdString(user));
    iUi->iPass->setText(QString::fromStdString(pass));
    const int index = iUi->iMethod->findData(method);
    // A number not in the list selects the first method.
    iUi->iMethod->setCurrentIndex(index >= 0 ? index : 0);
}

void NProxy::Open(std::function<void(int)> done)
{
    iDone = std::move(done);
    open();
}

void NProxy::ButtonPressed(int code)
{
    iSHost = iUi->iHost->text().trimmed().toStdString();
    iSUser = iUi->iUser->text().trimmed().toStdString();
    // Unlike host and user, the password keeps its outer spaces.
    iSPass = iUi->iPass->text().toStdString();
    iIMethod = static_cast<int16_t>(iUi->iMethod->currentData().toInt());
    auto done = std::move(iDone);
    iDone = nullptr;
    hide();
    if (done) done(code);
    // Deletion waits for the event loop, so done can still read the sheet.
    deleteLater();
}
