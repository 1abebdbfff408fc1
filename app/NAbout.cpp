#include "NAbout.h"

#include <QColor>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

#include "Localization.h"
#include "NFormat.h"
#include "NAppHelp.h"
#include "UserDefaults.h"
#include "ui_About.h"

NAbout::NAbout(const tarvo::foundation::UserDefaults& defaults, std::function<void()> closed)
    : iUi(std::make_unique<Ui::About>()), iWindow(std::make_unique<QDialog>()), iClosed(std::move(closed))
{
    iUi->setupUi(iWindow.get());
    iBLevel = iUi->iBLevel;
    iUser = iUi->iUser;
    iSupport = iUi->iSupport;
    iOnline = iUi->iOnline;
    iMessage = iUi->iMessage;
    iCopyright = iUi->iCopyright;
    iVersion = iUi->iVersion;
    iLink1 = iUi->iLink1;
    iTransView = iUi->iTransView;
    iTransView->setObjectName("iTransView");
    for (QLabel* text : {iUi->iTitle, iVersion, iBLevel, iUser, iMessage})
        text->setStyleSheet(QStringLiteral("color: white;"));
    SetLink(iSupport, defaults.String(kSupportPageURL));
    SetLink(iOnline, defaults.String(kHomePageURL));
    SetLink(iLink1, defaults.String(kIconCreditURL));
    SetLink(iCopyright, "#copyright");
    for (QLabel* link : {iSupport, iOnline, iLink1, iCopyright})
        connect(link, &QLabel::linkActivated, this, [this](const QString& address) {
            if (address == QLatin1String("#copyright"))
                ShowCopyright();
            else if (OpenUrlHook())
                OpenUrlHook()(QUrl(address));
        });
    iUser->clear();
    iVersion->setText(QStringLiteral("%1: %2").arg(
        L("AboutVer"), QString::fromStdString(NAppHelp::BoundleInfoFor("CFBundleShortVersionString"))));
    iBLevel->setText(QStringLiteral("build level: %1")
                         .arg(QString::fromStdString(NAppHelp::BoundleInfoFor("CFBundleVersion"))));
    iWindow->installEventFilter(this);
}

NAbout::~NAbout()
{
    // The members, the dialog among them, are destroyed after this body. Without the removal the
    // dialog could still send events to a partly destroyed filter.
    if (iWindow) iWindow->removeEventFilter(this);
}

void NAbout::SetLink(QLabel* label, const std::string& address)
{
    // The caption comes from the form and is escaped because the label switches to rich text. Call
    // this once per label: afterwards text() returns the markup, which a second call would escape
    // and show literally.
    const QString text = label->text().toHtmlEscaped();
    label->setTextFormat(Qt::RichText);
    // Without an href the label never emits linkActivated, so only the grey colour remains.
    if (address.empty()) {
        label->setText(QStringLiteral("<span style=\"color:#cccccc\">%1</span>").arg(text));
        return;
    }
    label->setText(QStringLiteral("<a style=\"color:#cccccc\" href=\"%1\">%2</a>")
                       .arg(QString::fromStdString(address).toHtmlEscaped(), text));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
}

QString& NAbout::CopyrightPath()
{
    // The path is worked out on the first call. The returned reference can be assigned, and
    // ShowCopyright reads it anew each time.
    static QString path = QString::fromStdString(PLocalization::ResourcesDir() + "/Copyright");
    return path;
}

std::function<void(const QUrl&)>& NAbout::OpenUrlHook()
{
    static std::function<void(const QUrl&)> hook = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return hook;
}

QString NAbout::UserFullName()
{
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry) return {};
    // The GECOS field is a comma-separated list that starts with the full name: "Full Name,Room
    // 4,555" gives "Full Name". When that first part is blank, the login name is used.
    QString gecos = QString::fromLocal8Bit(entry->pw_gecos ? entry->pw_gecos : "");
    gecos = gecos.section(QLatin1Char(','), 0, 0).trimmed();
    return gecos.isEmpty() ? QString::fromLocal8Bit(entry->pw_name) : gecos;
}

std::pair<QColor, QColor> NAbout::Gradient(bool dark)
{
    if (dark) return {QColor::fromRgbF(0.22f, 0.28f, 0.39f), QColor::fromRgbF(0.12f, 0.18f, 0.2f)};
    return {QColor::fromRgbF(0.33f, 0.4f, 0.5f), QColor::fromRgbF(0.22f, 0.28f, 0.39f)};
}

void NAbout::Show()
{
    iUser->setText(UserFullName());
    iMessage->clear();
    // The appearance is asked for on every Show, so a switch between light and dark takes effect
    // the next time the window is shown.
    const auto [start, end] = Gradient(NAppHelp::DarkModeQuick());
    iTransView->setStyleSheet(
        QStringLiteral("QFrame#iTransView { background: qlineargradient(x1:0, y1:0, x2:0, "
                       "y2:1, stop:0 %1, stop:1 %2); }")
            .arg(start.name(), end.name()));
    iWindow->show();
    iWindow->raise();
    iWindow->activateWindow();
}

void NAbout::ShowCopyright()
{
    QFile file(CopyrightPath());
    if (!file.open(QIODevice::ReadOnly)) return;
    const QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty()) return;
    auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Copyright Info"),
                                  QStringLiteral("Copyright Info"), QMessageBox::NoButton, iWindow.get());
    alert->setObjectName("CopyrightAlert");
    alert->addButton(QStringLiteral("Close"), QMessageBox::AcceptRole);
    alert->setInformativeText(text);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setMinimumWidth(610);
    QFont small(QStringLiteral("Helvetica"), 9);
    // Qt creates this label inside setInformativeText, so the search must come after that call.
    // The object name is internal to Qt, hence the check for null.
    if (auto* info = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        info->setFont(small);
    alert->open();
}

bool NAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == iWindow.get() && event->type() == QEvent::Close) {
        // The callback runs before the dialog handles the close and must not delete this object,
        // which is still used below. The delay of 100 ms lets the close finish before the dialog
        // is destroyed along with its owner.
        if (iClosed) iClosed();
        QTimer::singleShot(100, this, &QObject::deleteLater);
    }
    return QObject::eventFilter(watched, event);
}

QWidget* NAbout::Window() const
{
    return iWindow.get();
}
