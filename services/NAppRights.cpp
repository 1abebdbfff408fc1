/*
 * Asks polkit over D-Bus whether the user may act with raised rights, and separately runs the
 * Authorize helper through pkexec to change a file's owner, group or lock. The forms of
 * IsUserAuthorized share one request builder, and Granted reads the reply, counting an error as a
 * refusal. The methods that change files only build an argument list; PerformSuperCommand finds
 * the helper, starts it and blocks until it ends. The tool folder and pkexec path are shared by
 * the whole process, so overrides must be set before the first command.
 */
#include "NAppRights.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// A password dialogue waits for the person; this long at most.
constexpr int kAnswerLimitMs = 5 * 60 * 1000;
// This flag lets polkit open its password dialogue during the check, which is why the time limit
// is counted in minutes.
constexpr unsigned kAllowUserInteraction = 1;

std::string gToolFolder;
std::string gPkexec = "/usr/bin/pkexec";

// A directory can pass the X_OK test as well, so the regular-file test is needed to keep it out.
bool Executable(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string ProgramFolder()
{
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    std::string program(path, static_cast<size_t>(length));
    return program.substr(0, program.rfind('/'));
}

// Qt can marshal these types only after they are registered. The static makes that happen once,
// however many requests are built.
void RegisterTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<SPolkitSubject>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    (void)registered;
}

} // namespace

// The order of the fields is the order on the bus, and operator>> has to read them in the same
// order.
QDBusArgument& operator<<(QDBusArgument& out, const SPolkitSubject& subject)
{
    out.beginStructure();
    out << subject.kind << subject.details;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, SPolkitSubject& subject)
{
    in.beginStructure();
    in >> subject.kind >> subject.details;
    in.endStructure();
    return in;
}

// The subject is a bus name, so polkit judges the process that owns that connection; callers pass
// their own baseService for this.
QDBusMessage NAppRights::AuthorizationRequest(const QString& busName)
{
    RegisterTypes();
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.PolicyKit1"), QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
        QStringLiteral("org.freedesktop.PolicyKit1.Authority"), QStringLiteral("CheckAuthorization"));
    const SPolkitSubject subject{QStringLiteral("system-bus-name"), {{QStringLiteral("name"), busName}}};
    request << QVariant::fromValue(subject) << QString::fromLatin1(kRight)
            << QVariant::fromValue(QMap<QString, QString>()) << kAllowUserInteraction << QString();
    return request;
}

bool NAppRights::IsUserAuthorized()
{
    return IsUserAuthorized(QDBusConnection::systemBus(), kAnswerLimitMs);
}

bool NAppRights::IsUserAuthorized(const QDBusConnection& bus, int timeoutMs)
{
    if (!bus.isConnected()) return false;
    return Granted(bus.call(AuthorizationRequest(bus.baseService()), QDBus::Block, timeoutMs));
}

// The answer arrives through done after this method has returned, even without a connection, where
// a zero timer delivers false. If context is destroyed first, done is not called.
void NAppRights::IsUserAuthorized(const QDBusConnection& bus, QObject* context,
                                  std::function<void(bool)> done)
{
    if (!bus.isConnected()) {
        QTimer::singleShot(0, context, [done] { done(false); });
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(AuthorizationRequest(bus.baseService()), kAnswerLimitMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
        // The watcher is still sending its signal here, so it must not be deleted directly.
        watcher->deleteLater();
        done(Granted(watcher->reply()));
    });
}

bool NAppRights::Granted(const QDBusMessage& reply)
{
    // The answer is (bba{ss}): granted, challenge needed, details.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return false;
    const QDBusArgument result = reply.arguments().front().value<QDBusArgument>();
    // The signature is checked before unpacking, because the reads below must match the types in
    // the message exactly.
    if (result.currentSignature() != QLatin1String("(bba{ss})")) return false;
    bool granted = false, challenge = false;
    QMap<QString, QString> details;
    result.beginStructure();
    result >> granted >> challenge >> details;
    result.endStructure();
    return granted;
}

int NAppRights::SetAuthorizationRight(const char*, const char*, const char*)
{
    return kDenied;
}

// The name must be bare, since a slash could lead out of the candidate folders. A set tool folder
// replaces both default places. path needs room for kToolPathSize bytes and is written only on
// success.
bool NAppRights::PathForTool(const char* name, char* path)
{
    if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr) return false;
    std::vector<std::string> candidates;
    if (!gToolFolder.empty()) {
        candidates.push_back(gToolFolder + "/" + name);
    } else {
        const std::string folder = ProgramFolder();
        candidates.push_back(folder + "/../libexec/tarvo-ftp/" + name);
        candidates.push_back(folder + "/" + name);
    }
    for (const std::string& candidate : candidates) {
        if (candidate.size() >= kToolPathSize || !Executable(candidate)) continue;
        char resolved[PATH_MAX];
        // Resolving links and ".." can change the length, so the size is tested again; ">=" keeps
        // a byte for the terminating zero.
        if (realpath(candidate.c_str(), resolved) == nullptr || std::strlen(resolved) >= kToolPathSize)
            continue;
        std::memcpy(path, resolved, std::strlen(resolved) + 1);
        return true;
    }
    return false;
}

int NAppRights::PerformSuperCommand(const char* const* arguments)
{
    char tool[kToolPathSize];
    if (!PathForTool("Authorize", tool) || !Executable(gPkexec)) return -1;
    // No shell is involved, so a path with spaces stays one argument. ChangeOwner("/srv/a b",
    // 1000) runs pkexec with the tool, "owner", "/srv/a b" and "1000".
    std::vector<char*> argv{const_cast<char*>(gPkexec.c_str()), tool};
    for (const char* const* a = arguments; a && *a; ++a)
        argv.push_back(const_cast<char*>(*a));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, gPkexec.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR means waiting again.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // Only a normal exit with code 0 is success; a signal or another exit code gives -1.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

int NAppRights::ChangeOwner(const std::string& path, uint32_t uid)
{
    // The string needs a name so that its c_str stays valid until the command has ended.
    const std::string id = std::to_string(uid);
    const char* arguments[] = {"owner", path.c_str(), id.c_str(), nullptr};
    return PerformSuperCommand(arguments);
}

int NAppRights::ChangeGroup(const std::string& path, uint32_t gid)
{
    const std::string id = std::to_string(gid);
    const char* arguments[] = {"group", path.c_str(), id.c_str(), nullptr};
    return PerformSuperCommand(arguments);
}

int NAppRights::SetLocked(const std::string& path, bool locked)
{
    const char* arguments[] = {"lock", path.c_str(), locked ? "1" : "0", nullptr};
    return PerformSuperCommand(arguments);
}

// An empty folder brings back the search beside the program.
void NAppRights::SetToolFolder(std::string folder)
{
    gToolFolder = std::move(folder);
}

void NAppRights::SetPkexec(std::string path)
{
    gPkexec = std::move(path);
}
