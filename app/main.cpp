// The program tarvo-ftp.
#include <QApplication>
#include <QIcon>

#include "MyDocumentController.h"
#include "NInitializer.h"
#include "NMain.h"
#include "StandIns.h"
#include "platform/ui/PQtDispatcher.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvo FTP"));
    QApplication::setDesktopFileName(QStringLiteral("tarvo-ftp"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tarvo-ftp")));
    // Quitting is the application controller's decision (the last-window rule).
    QApplication::setQuitOnLastWindowClosed(false);

    PQtDispatcher dispatcher;
    tarvo::foundation::MainDispatcher::Install(&dispatcher);

    // Until the connection window lands, new windows are its plain frame.
    MyDocumentController::Shared().SetUntitledDocumentMaker(MakeStandInConnectionDocument);

    if (!NInitializer::InitializeMain(argc, argv))
        return -1;
    const int result = app.exec();
    delete NMain::Shared();
    tarvo::foundation::MainDispatcher::Install(nullptr);
    return result;
}
