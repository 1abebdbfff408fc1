#pragma once
// NAbout: the About window (layout "About"): version, build level, the
// user's full name, links to the support and home pages and the icon
// credit, and the legal notices (the resource "Copyright") in an alert.
// It deletes itself shortly after its window closes.
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QWidget;
namespace Ui {
class About;
}
namespace tarvo::foundation {
class UserDefaults;
}

class NAbout : public QObject {
    Q_OBJECT
public:
    // The addresses' settings (empty: the link is plain text).
    static constexpr const char* kSupportPageURL = "supportPage";
    static constexpr const char* kHomePageURL = "productPage";
    static constexpr const char* kIconCreditURL = "iconCreditPage";

    explicit NAbout(const tarvo::foundation::UserDefaults& defaults, std::function<void()> closed = {});
    ~NAbout() override;

    void Show();
    void ShowCopyright();
    QWidget* Window() const;

    // The legal notices' file; tests point it elsewhere.
    static QString& CopyrightPath();
    // Opens a link; tests replace it.
    static std::function<void(const QUrl&)>& OpenUrlHook();
    // The logged-in user's full name from the password database.
    static QString UserFullName();
    // The gradient's colours for the appearance.
    static std::pair<QColor, QColor> Gradient(bool dark);

    QLabel* iBLevel = nullptr;
    QLabel* iUser = nullptr;
    QLabel* iSupport = nullptr;
    QLabel* iOnline = nullptr;
    QLabel* iMessage = nullptr;
    QLabel* iCopyright = nullptr;
    QLabel* iVersion = nullptr;
    QLabel* iLink1 = nullptr;
    QWidget* iTransView = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetLink(QLabel* label, const std::string& address);
    std::unique_ptr<Ui::About> iUi;
    std::unique_ptr<QDialog> iWindow;
    std::function<void()> iClosed;
};
