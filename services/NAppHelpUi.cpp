// The user-interface half of NAppHelp.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QProcess>
#include <QProgressBar>
#include <QStyle>
#include <QUrl>
#include <QVariantMap>

#include "Localization.h"
#include "NFormat.h"
#include "MyDocumentController.h"
#include "NAppHelp.h"
#include "NPrefs.h"
#include "UserDefaults.h"
#include "platform/ui/PAlert.h"

namespace {

// Built on the first call, so setting the listener does not depend on the order in which globals
// of different files are constructed. An empty function means nobody listens.
std::function<void(bool)>& ThemeListener()
{
    static std::function<void(bool)> listener;
    return listener;
}

std::function<QList<QMenu*>()>& MainMenuSource()
{
    static std::function<QList<QMenu*>()> source;
    return source;
}

int gThemeCache = -1; // -1 not known yet, 0 light, 1 dark
constexpr int kMenuIconSize = 16;

// Renews the theme when the application's palette or theme changes.
class ThemeWatcher : public QObject {
public:
    // Runs on each DarkModeQuick call but installs the filter once. Before the application object
    // exists nothing is created, so a later call tries again.
    static void Ensure()
    {
        static ThemeWatcher* watcher = nullptr;
        if (!watcher && QCoreApplication::instance()) {
            watcher = new ThemeWatcher;
            QCoreApplication::instance()->installEventFilter(watcher);
        }
    }
    // A filter on the application object sees the events of other objects too, hence the check of
    // the receiver. One switch can bring both kinds of event; ThemeChanged renews gThemeCache, so
    // the second finds no difference and nobody is told twice. Returning false lets the event
    // travel on.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == QCoreApplication::instance() &&
            (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
            const int now = NAppHelp::DarkMode() ? 1 : 0;
            if (now != gThemeCache) NAppHelp::ThemeChanged();
        }
        return false;
    }
};

// Files in the resource folder win over the desktop's icon theme, and .png wins over .svg. A name
// found nowhere ends as a null icon.
QIcon ResourceImage(const QString& name)
{
    if (name == QLatin1String("comp")) return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    const QString folder = QString::fromStdString(PLocalization::ResourcesDir()) + QStringLiteral("/icons/");
    for (const char* ext : {".png", ".svg"}) {
        const QString path = folder + name + QLatin1String(ext);
        if (QFileInfo::exists(path)) return QIcon(path);
    }
    return QIcon::fromTheme(name);
}

void SetTitle(QAction* item, const char* titleKey)
{
    if (item && titleKey) item->setText(L(titleKey));
}

// The new icon holds just this one pixmap, so a large source image is scaled for the menu here.
QIcon Sized(const QIcon& icon)
{
    return QIcon(icon.pixmap(kMenuIconSize, kMenuIconSize));
}

} // namespace

// Judges by the window colour, not by a theme name. Lightness runs from 0 to 255, so a grey of 40
// counts as dark and a grey of 240 as light.
bool NAppHelp::DarkMode()
{
    const QColor window = QApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

// Reads the palette only while the cache is -1 and afterwards relies on ThemeWatcher to renew it,
// which is why the watcher is set up first.
bool NAppHelp::DarkModeQuick()
{
    ThemeWatcher::Ensure();
    if (gThemeCache == -1) gThemeCache = DarkMode() ? 1 : 0;
    return gThemeCache == 1;
}

void NAppHelp::SetThemeListener(std::function<void(bool dark)> listener)
{
    ThemeListener() = std::move(listener);
}

void NAppHelp::SetMainMenuSource(std::function<QList<QMenu*>()> source)
{
    MainMenuSource() = std::move(source);
}

// The cache is renewed before anyone is told, so a receiver that calls DarkModeQuick or asks for a
// tint gets the new value. Documents that are not connection documents are passed over.
void NAppHelp::ThemeChanged()
{
    gThemeCache = DarkMode() ? 1 : 0;
    const bool dark = gThemeCache == 1;
    if (NPrefs* prefs = NPrefs::Shared()) prefs->ThemeHasChanged(dark);
    if (ThemeListener()) ThemeListener()(dark);
    for (MyDocument* doc : MyDocumentController::Shared().documents())
        if (doc->IsConnectionDocument()) doc->ThemeHasChanged(dark);
}

// The prefix is added once: "close" becomes "M_close", while "M_close" stays as it is. With
// reducedSet the name comes back unchanged.
std::string NAppHelp::ThemeButtonFileName(const std::string& name, bool reducedSet)
{
    if (name.rfind("M_", 0) == 0 || reducedSet) return name;
    return "M_" + name;
}

// Light grey on a dark theme and dark grey on a light one, so that the shape stands out from its
// background.
QColor NAppHelp::NeutralTint()
{
    const double level = DarkModeQuick() ? 0.75 : 0.25;
    return QColor::fromRgbF(level, level, level, 1.0);
}

QColor NAppHelp::AccentTint()
{
    return DarkModeQuick() ? QColor::fromRgbF(0.33, 0.65, 0.98, 1.0) : QColor::fromRgbF(0.0, 0.4, 0.9, 1.0);
}

// SourceAtop paints the colour in proportion to the alpha already there, so the outline and soft
// edges survive while an opaque colour hides the original ones. The work is done on a converted
// copy, leaving the caller's image alone. A null color means NeutralTint.
QImage NAppHelp::TintedImage(const QImage& image, const QColor* color)
{
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(copy.rect(), color ? *color : NeutralTint());
    painter.end();
    return copy;
}

void NAppHelp::SetTintColorButton(QAbstractButton* button)
{
    SetTintColorButton(button, AccentTint(), NeutralTint());
}

void NAppHelp::SetTintColorButton(QAbstractButton* button, const QColor& color)
{
    SetTintColorButton(button, color, NeutralTint());
}

// The button shows mainColor while it is off and color while it is checked. Without an icon
// nothing happens, so the icon has to be set before this call.
void NAppHelp::SetTintColorButton(QAbstractButton* button, const QColor& color, const QColor& mainColor)
{
    if (!button || button->icon().isNull()) return;
    const QSize size = button->iconSize();
    // The shape is kept on the button so that tinting twice starts from the
    // original image.
    QImage shape = button->property("tintShape").value<QImage>();
    if (shape.isNull()) {
        shape = button->icon().pixmap(size).toImage();
        button->setProperty("tintShape", shape);
    }
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(TintedImage(shape, &mainColor)), QIcon::Normal, QIcon::Off);
    const QPixmap on = QPixmap::fromImage(TintedImage(shape, &color));
    icon.addPixmap(on, QIcon::Normal, QIcon::On);
    icon.addPixmap(on, QIcon::Active, QIcon::On);
    // A selected button shows the "on" colour even while it is unchecked.
    icon.addPixmap(on, QIcon::Selected, QIcon::Off);
    button->setIcon(icon);
}

void NAppHelp::SetTintColorForButtonsAtView(QWidget* view)
{
    if (!view) return;
    // Buttons inside nested containers are not reached; such a container needs a call of its own.
    for (QAbstractButton* b : view->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
        SetTintColorButton(b);
}

void NAppHelp::SetPushButtonTextRes(QAbstractButton* button, const char* key)
{
    if (button) button->setText(key ? L(key) : QString());
}

// The casts try one kind of widget after another. A null field or another kind matches none of
// them and is left alone; a null key empties the text.
void NAppHelp::SetStaticTextFromResource(QWidget* field, const char* key)
{
    const QString text = key ? L(key) : QString();
    if (auto* label = qobject_cast<QLabel*>(field))
        label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(field))
        button->setText(text);
}

// Tag 0 stands for the window title. A child without a "tag" property also reads as 0, so it can't
// be taken for a tagged one. A text such as "About #AppName" becomes "About Tarvo FTP".
void NAppHelp::InsertAppNameWindow(QWidget* window, int tag)
{
    if (!window) return;
    const QString appName = QStringLiteral("Tarvo FTP");
    if (tag == 0) {
        window->setWindowTitle(window->windowTitle().replace(QStringLiteral("#AppName"), appName));
        return;
    }
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->property("tag").toInt() != tag) continue;
        if (auto* label = qobject_cast<QLabel*>(child))
            label->setText(label->text().replace(QStringLiteral("#AppName"), appName));
        else if (auto* button = qobject_cast<QAbstractButton*>(child))
            button->setText(button->text().replace(QStringLiteral("#AppName"), appName));
        else if (auto* edit = qobject_cast<QLineEdit*>(child))
            edit->setText(edit->text().replace(QStringLiteral("#AppName"), appName));
        // The search ends at the first child with this tag, even if it is none of the three kinds,
        // so a tag should be used once per window.
        return;
    }
}

// Tags live in the data of the actions, and parentTag is compared with the menu's own action. Only
// the direct items of the first matching menu are searched, not its submenus. Callers must expect
// null, which also comes back while no menu source is set.
QAction* NAppHelp::GetMenuItemForTag(int tag, int parentTag)
{
    if (!MainMenuSource()) return nullptr;
    for (QMenu* menu : MainMenuSource()()) {
        if (menu->menuAction()->data().toInt() != parentTag) continue;
        for (QAction* item : menu->actions())
            if (item->data().toInt() == tag) return item;
        return nullptr;
    }
    return nullptr;
}

// Code 0 removes the icon; any other code leaves it untouched, and only the title can change.
void NAppHelp::SetMainMenuIcon(uint32_t code, const char* titleKey, int itemTag, int parentTag)
{
    QAction* item = GetMenuItemForTag(itemTag, parentTag);
    if (!item) return;
    if (code == 0) item->setIcon(QIcon());
    SetTitle(item, titleKey);
}

void NAppHelp::SetMainMenuIconFromFile(const char* imageName, const char* titleKey, int itemTag,
                                       int parentTag)
{
    QAction* item = GetMenuItemForTag(itemTag, parentTag);
    if (!item) return;
    item->setIcon(imageName ? Sized(ResourceImage(QString::fromUtf8(imageName))) : QIcon());
    SetTitle(item, titleKey);
}

// The path names a picture that is loaded itself. A null path keeps the present icon, whereas
// SetMainMenuIconFromFile clears it for a null name.
void NAppHelp::SetMainMenuIconFromOutsideFile(const char* imagePath, const char* titleKey, int itemTag,
                                              int parentTag)
{
    QAction* item = GetMenuItemForTag(itemTag, parentTag);
    if (!item) return;
    if (imagePath) item->setIcon(Sized(QIcon(QString::fromUtf8(imagePath))));
    SetTitle(item, titleKey);
}

// The icon is the one the desktop gives to such a file, not a picture read from it. Unlike the
// titleKey of the sibling methods, title is finished text and is not looked up.
void NAppHelp::SetMainMenuIconForFile(const char* filePath, const char* title, int itemTag, int parentTag)
{
    QAction* item = GetMenuItemForTag(itemTag, parentTag);
    if (!item) return;
    item->setIcon(filePath ? Sized(QFileIconProvider().icon(QFileInfo(QString::fromUtf8(filePath))))
                           : QIcon());
    if (title) item->setText(QString::fromUtf8(title));
}

void NAppHelp::SetMenuIconFromFile(const char* imageName, const char* titleKey, QAction* item)
{
    if (!item) return;
    item->setIcon(imageName ? Sized(ResourceImage(QString::fromUtf8(imageName))) : QIcon());
    SetTitle(item, titleKey);
}

// Takes the desktop's icon for the file, whereas SetMainMenuIconFromOutsideFile loads the file as
// a picture.
void NAppHelp::SetMenuIconFromOutsideFile(const char* filePath, const char* titleKey, QAction* item)
{
    if (!item) return;
    if (filePath) item->setIcon(Sized(QFileIconProvider().icon(QFileInfo(QString::fromUtf8(filePath)))));
    SetTitle(item, titleKey);
}

void NAppHelp::SetMenuIcon(uint32_t /*code*/, const char* titleKey, QAction* item)
{
    // File-type codes name no icon here; the image stays as it is.
    SetTitle(item, titleKey);
}

// Blocks for up to two seconds; a failed or late query leaves handler empty and ends at
// "Mbrowser". For example, "google-chrome.desktop" is cut to "google-chrome" and gives "Mchrome",
// while "chromium" does not contain "chrome" and gives "Mbrowser".
std::string NAppHelp::DefaultBrowserIcon()
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/https")});
    QString handler;
    if (query.waitForFinished(2000))
        handler = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed().toLower();
    else
        query.kill();
    handler.remove(QStringLiteral(".desktop"));
    for (const char* name : {"opera", "firefox", "chrome"})
        if (handler.endsWith(QLatin1String(name)) || handler.contains(QLatin1String(name)))
            return std::string("M") + name;
    return "Mbrowser";
}

void NAppHelp::StartProgress(QProgressBar* progress)
{
    if (!progress) return;
    progress->show();
    progress->setValue(0);
    progress->setRange(0, 0); // animated while the range is empty
}

void NAppHelp::StopProgress(QProgressBar* progress)
{
    if (!progress) return;
    // A range that is not empty ends the animation begun by StartProgress.
    progress->setRange(0, 100);
    progress->hide();
}

// Without a session bus the notice is dropped silently. The call does not wait for an answer, so a
// slow notification service can't hold up the interface, and the caller learns nothing about
// delivery. If the icon can't be saved, the notice goes out without it.
void NAppHelp::NotifyWithTitle(const QString& title, const QString& description, const QImage* icon)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QVariantMap hints;
    if (icon && !icon->isNull()) {
        // The image travels as a file in our cache folder.
        const QString path = QString::fromStdString(MainCacheFolder()) + QStringLiteral("/notice-icon.png");
        if (icon->save(path, "PNG"))
            hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(path).toString());
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The types must match the signature of Notify, hence the explicit uint and int. The 0
    // replaces no earlier notice, and -1 leaves the display time to the server.
    call << QStringLiteral("Tarvo FTP") << uint(0) << QStringLiteral("tarvo-ftp") << title << description
         << QStringList() << hints << int(-1);
    bus.call(call, QDBus::NoBlock);
}

// A null store means the standard defaults. Once "dontShowFDA" is true the call returns at once.
// The flag is written after every choice, cancel included, so the tick box counts whichever button
// closes the alert.
void NAppHelp::ShowFullDiskAccessInfo(const QUrl& folder, tarvo::foundation::UserDefaults* store)
{
    auto& defaults = store ? *store : tarvo::foundation::UserDefaults::Standard();
    if (defaults.Bool("dontShowFDA")) return;
    PAlert alert;
    alert.setWindowTitle(QStringLiteral("Tarvo FTP"));
    alert.SetMessageText(L("fdaMsg0"));
    QString info = L("fdaMsg6");
    info =
        info.contains(QLatin1String("%@")) ? info.replace(QStringLiteral("%@"), folder.toLocalFile()) : info;
    alert.SetInformativeText(info.isEmpty() ? L("fdaMsg1") : info + QLatin1Char('\n') + L("fdaMsg1"));
    alert.AddButton(L("fdaMsg2"), 1);
    alert.AddButton(L("fdaMsg5"), 2);
    alert.AddButton(L("BtnCancel"), 3);
    alert.SetEscapeCode(3);
    alert.SetSuppressionButton(L("suppAFABtn"));
    const int code = alert.RunModal();
    if (code == 1) {
        // No system settings pane grants folder access here; the second
        // notice still explains what to do.
        PAlert second;
        second.setWindowTitle(QStringLiteral("Tarvo FTP"));
        second.SetStyle(PAlert::kInformational);
        second.SetMessageText(L("fdaMsg3"));
        second.SetInformativeText(L("fdaMsg4"));
        second.AddButton(L("BtnOK"), 1);
        second.RunModal();
    } else if (code == 2 && alert.SuppressionButton()) {
        // Button 2 ticks the box itself, so that the shared SetBool below stores true.
        alert.SuppressionButton()->setChecked(true);
    }
    defaults.SetBool("dontShowFDA", alert.SuppressionChecked());
}
