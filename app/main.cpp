// The program tarvo-ftp.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>

#include <cstdlib>

#include "Localization.h"
#include "UserDefaults.h"

#include "NAppBusService.h"
#include "NAppHelp.h"
#include "NCrashHandler.h"
#include "NInitializer.h"
#include "NMain.h"
#include "NScriptSetup.h"
#include "ProgramWiring.h"
#include "platform/ui/PQtDispatcher.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A fatal signal leaves a report for Help > Report a Problem.
    NCrashHandler::Install(NCrashHandler::ReportsFolder(), NAppHelp::BoundleInfoFor("CFBundleVersion"));
    QApplication::setApplicationName(QStringLiteral("Tarvo FTP"));
    QApplication::setDesktopFileName(QStringLiteral("tarvo-ftp"));
    // An installed program reads the string tables installed beside it.
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tarvo-ftp/resources");
    if (!std::getenv("TARVO_RESOURCES_DIR") && QFileInfo(installed + QStringLiteral("/strings")).isDir())
        setenv("TARVO_RESOURCES_DIR", QDir::cleanPath(installed).toLocal8Bit().constData(), 1);
    // The string tables of the user's language order (English without one).
    std::vector<std::string> languages;
    for (const auto& language : tarvo::foundation::UserDefaults::Standard().Array("AppleLanguages"))
        if (language.IsString()) languages.push_back(language.AsString());
    PLocalization::SetLanguageOrder(languages);
    const QString ownIcon =
        QString::fromStdString(PLocalization::ResourcesDir()) + QStringLiteral("/icons/tarvo-ftp.png");
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tarvo-ftp"), QIcon(ownIcon)));
    // Quitting is the application controller's decision (the last-window rule).
    QApplication::setQuitOnLastWindowClosed(false);

    // One program per user and session: a second start hands its arguments
    // to the running one and ends.
    NAppBusService bus(ProgramWiring::BusHandlers());
    // Scripts and droplets drive the running program over the same bus object.
    NScriptSetup scripts;
    scripts.Attach(&bus);
    // Files named on the command line go by their absolute paths.
    QStringList arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        arguments << (QFileInfo(argument).isFile() ? QFileInfo(argument).absoluteFilePath() : argument);
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (bus.Claim(session) == NAppBusService::kTaken && NAppBusService::HandOver(session, arguments))
        return 0;

    PQtDispatcher dispatcher;
    tarvo::foundation::MainDispatcher::Install(&dispatcher);
    ProgramWiring::InstallMakers();
    if (!NInitializer::InitializeMain(argc, argv, ProgramWiring::MakeServices)) return -1;
    scripts.SetBus(session);
    ProgramWiring::InstallScriptHooks(scripts);
    // Files named on the command line open once the start is done.
    QStringList files;
    for (const QString& argument : arguments)
        if (QFileInfo(argument).isFile()) files << argument;
    if (NMain* main = NMain::Shared(); main && !files.isEmpty()) main->OpenURLs(files);
    const int result = app.exec();
    delete NMain::Shared();
    tarvo::foundation::MainDispatcher::Install(nullptr);
    return result;
}
