// tarvo-ftp-script: the command-line client of the running Tarvo FTP.
//
//   tarvo-ftp-script drop [--launcher L --tag T | LAUNCHER] [FILE...]   what a droplet runs
//   tarvo-ftp-script upload   [SERVER] [--folder F] [--wait] FILE...
//   tarvo-ftp-script download [SERVER] --folder LOCAL [--wait] ITEM...
//   tarvo-ftp-script browse   [SERVER] [--folder F]
//   tarvo-ftp-script version
// SERVER: --index NAME | --host URL | --bookmark NAME, or for an upload
// --raw WORD URL USER FOLDER (the password from TARVO_FTP_PASSWORD, or one
// line of standard input with --password-stdin; never on the command line).
// --wait prints the program's answer (1 no connection, 2 failed, 3 done) once
// the transfer has ended, and exits with it; --timeout S bounds the wait
// (300 s). A name that holds a line break is refused and the rest goes on.
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "PropertyList.h"
#include "XdgFolders.h"

using tarvo::foundation::PropertyValue;
namespace PL = tarvo::foundation::PropertyList;
namespace XF = tarvo::foundation::XdgFolders;

namespace {

const QString kService = QStringLiteral("org.tarvo.ftp");
const QString kPath = QStringLiteral("/org/tarvo/ftp");
const QString kInterface = QStringLiteral("org.tarvo.ftp.Script");
constexpr double kPlistEpoch = 978307200.0;
constexpr int kCallTimeoutMs = 20000;

int Usage()
{
    std::fprintf(stderr, "usage: tarvo-ftp-script drop LAUNCHER [FILE...]\n"
                         "       tarvo-ftp-script upload|download|browse [--index NAME | --host URL |\n"
                         "           --bookmark NAME | --raw WORD URL USER FOLDER [--password-stdin]]\n"
                         "           [--folder FOLDER] [--wait] [--timeout SECONDS] [ITEM...]\n"
                         "       tarvo-ftp-script version\n");
    return 64;
}

std::string DesktopValue(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    bool entry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            entry = line == "[Desktop Entry]";
            continue;
        }
        if (entry && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return std::string();
}

QString Absolute(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

bool ProgramRuns(const QDBusConnection& bus)
{
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value();
}

// A drop: its record for the program, then the program is told or started.
int Drop(QStringList args)
{
    // --launcher PATH --tag TAG name the droplet (desktops do not all pass
    // the launcher's own path); without them the first argument is it.
    QString launcher, tag;
    while (args.size() >= 2 && (args.front() == "--launcher" || args.front() == "--tag")) {
        const QString option = args.takeFirst();
        (option == "--launcher" ? launcher : tag) = args.takeFirst();
    }
    if (launcher.isEmpty()) {
        if (args.isEmpty()) return Usage();
        launcher = args.takeFirst();
    }
    launcher = Absolute(launcher);
    if (tag.isEmpty()) tag = QString::fromStdString(DesktopValue(launcher.toStdString(), "X-Tarvo-Tag"));
    PropertyValue::Array files;
    for (const QString& file : args)
        files.push_back(PropertyValue::String(Absolute(file).toStdString()));
    const std::string folder = XF::ProductDataFolder();
    if (!XF::MakeFolders(folder)) return 1;
    const PropertyValue drop = PropertyValue::MakeDictionary(
        {{"date", PropertyValue::Date(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kPlistEpoch)},
         {"droppedFiles", PropertyValue::MakeArray(std::move(files))},
         {"rfPath", PropertyValue::String(launcher.toStdString())},
         {"tag", PropertyValue::String(tag.toStdString())}});
    if (!PL::WriteFile(folder + "/drop.plist", drop, PL::Format::Binary)) return 1;

    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (ProgramRuns(bus)) {
        const QDBusMessage reply = QDBusConnection(bus).call(
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SharedDataReceiver")),
            QDBus::Block, kCallTimeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage ? 0 : 1;
    }
    PropertyValue data;
    std::string program;
    if (PL::ReadFile(folder + "/data.plist", data))
        if (const PropertyValue* where = data.Find("lastLocation")) program = where->AsString();
    if (program.empty() || ::access(program.c_str(), X_OK) != 0)
        program = (QCoreApplication::applicationDirPath() + QStringLiteral("/tarvo-ftp")).toStdString();
    return QProcess::startDetached(QString::fromStdString(program), {}) ? 0 : 1;
}

class ReplyWaiter : public QObject {
    Q_OBJECT
public:
    int code = -1;
public slots:
    void Reply(ushort value)
    {
        code = value;
        QCoreApplication::exit(value);
    }
};

// CR, LF and NUL would end the command line that carries a name to the
// server: such a name is refused here, with its own message, and the other
// items go on.
bool Sendable(const QString& item, bool upload)
{
    const QString name = upload ? item.section('/', -1) : item;
    return !name.contains('\r') && !name.contains('\n') && !name.contains(QChar(0));
}

QString OnOneLine(QString name)
{
    return name.replace('\r', QStringLiteral("\\r"))
        .replace('\n', QStringLiteral("\\n"))
        .replace(QChar(0), QStringLiteral("\\0"));
}

std::string PasswordFromStdin()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int Command(const QString& command, QStringList args)
{
    QVariantMap arguments;
    QStringList elements;
    bool wait = false;
    bool passwordStdin = false;
    int timeout = 300;
    bool raw = false;
    bool refused = false;
    QString folder;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        const auto next = [&args]() { return args.isEmpty() ? QString() : args.takeFirst(); };
        if (a == "--index")
            arguments["index"] = next();
        else if (a == "--host")
            arguments["host"] = next();
        else if (a == "--bookmark")
            arguments["Bookmarks"] = next();
        else if (a == "--folder")
            folder = next();
        else if (a == "--wait")
            wait = true;
        else if (a == "--timeout")
            timeout = next().toInt();
        else if (a == "--password-stdin")
            passwordStdin = true;
        else if (a == "--raw") {
            if (args.size() < 4) return Usage();
            raw = true;
            const QString word = next(), url = next(), user = next(), remote = next();
            const char* env = std::getenv("TARVO_FTP_PASSWORD");
            const std::string password = env ? env : std::string();
            elements << word << url << user << QString::fromStdString(password)
                     << (remote.isEmpty() ? QStringLiteral("_zemb_noval_") : remote);
        } else if (a.startsWith("--"))
            return Usage();
        else if (!Sendable(a, command != "download")) {
            std::fprintf(
                stderr,
                "tarvo-ftp-script: \"%s\" was not transferred: a name that holds a line break cannot "
                "be sent to the server\n",
                qPrintable(OnOneLine(a)));
            refused = true;
        } else
            elements << (command == "download" ? a : Absolute(a));
    }
    if (raw && passwordStdin && elements[3].isEmpty())
        elements[3] = QString::fromStdString(PasswordFromStdin());
    QString method;
    if (command == "upload") {
        method = "DropletHandler";
        if (!folder.isEmpty()) arguments["Folder"] = folder;
    } else if (command == "download") {
        method = "DownloadHandler";
        arguments["Folder"] = Absolute(folder.isEmpty() ? QStringLiteral(".") : folder);
    } else {
        method = "DropletBrowseHandler";
        wait = false;
        if (!folder.isEmpty()) arguments["folder"] = folder;
    }
    if (command != "browse" || !elements.isEmpty()) arguments["Elements"] = elements;

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!ProgramRuns(bus)) {
        std::fprintf(stderr, "tarvo-ftp-script: Tarvo FTP is not running\n");
        return 69;
    }
    ReplyWaiter waiter;
    if (wait) bus.connect(kService, kPath, kInterface, QStringLiteral("Reply"), &waiter, SLOT(Reply(ushort)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << arguments;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "tarvo-ftp-script: %s\n", qPrintable(reply.errorMessage()));
        return 1;
    }
    if (!wait) return 0;
    QTimer::singleShot(timeout * 1000, [] { QCoreApplication::exit(124); });
    int code = QCoreApplication::exec();
    // Done means every item: one refused here makes the work failed.
    if (refused && code == 3) code = 2;
    if (waiter.code >= 0) std::printf("%d\n", code);
    if (waiter.code == 1)
        std::fprintf(stderr, "tarvo-ftp-script: no connection: the server named is not known to Tarvo FTP "
                             "or could not be reached\n");
    return code;
}

int Version()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!ProgramRuns(bus)) return 69;
    const QDBusReply<QString> version = bus.call(
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("DropletVersionHandler")),
        QDBus::Block, kCallTimeoutMs);
    if (!version.isValid()) return 1;
    std::printf("%s\n", qPrintable(version.value()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) return Usage();
    const QString command = args.takeFirst();
    if (command == "drop") return Drop(args);
    if (command == "version") return Version();
    if (command == "upload" || command == "download" || command == "browse") return Command(command, args);
    return Usage();
}

#include "ScriptClient.moc"
