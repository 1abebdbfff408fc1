#pragma once
// The application's rights, through polkit: the session owner's own
// password before a sensitive display (IsUserAuthorized), and the owner and
// group changer "Authorize" run with administrator rights by pkexec
// (PerformSuperCommand). Main thread; both block while the desktop asks for
// the password.
//
//   if (NAppRights::IsUserAuthorized()) ShowThePassword();
//   const char* args[] = {"0", "/srv/file", "1000", nullptr};
//   if (NAppRights::PerformSuperCommand(args) != 0) ... // not changed
//   NAppRights::ChangeGroup("/srv/file", 100);
//   NAppRights::SetLocked("/srv/file", true);
#include <QDBusArgument>
#include <QDBusMessage>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <string>

class QDBusConnection;
class QObject;

// polkit's subject of a request: its kind and what names it.
struct SPolkitSubject {
    QString kind;
    QVariantMap details;
};
Q_DECLARE_METATYPE(SPolkitSubject)
QDBusArgument& operator<<(QDBusArgument& out, const SPolkitSubject& subject);
const QDBusArgument& operator>>(const QDBusArgument& in, SPolkitSubject& subject);

class NAppRights {
public:
    // The action of the policy file installed with the program (polkit takes
    // lower-case ids only); its rule is the session owner's own password.
    static constexpr const char* kRight = "com.tolvek.dts.authforuser";
    static constexpr int kDenied = -60005;
    static constexpr size_t kToolPathSize = 1024;

    // True only when polkit granted the right, after asking the session
    // owner's password; false when the user cancels, the right is not
    // installed, or no polkit answers.
    static bool IsUserAuthorized();
    // The same on the given bus, waiting at most timeoutMs for the answer.
    static bool IsUserAuthorized(const QDBusConnection& bus, int timeoutMs);
    // The same without blocking: done runs once with the answer on the
    // main thread, unless context has gone by then.
    static void IsUserAuthorized(const QDBusConnection& bus, QObject* context,
                                 std::function<void(bool)> done);
    // Whether a reply of CheckAuthorization grants the right.
    static bool Granted(const QDBusMessage& reply);
    // polkit's CheckAuthorization for the right, for the sender of the bus
    // name, with the user's interaction allowed.
    static QDBusMessage AuthorizationRequest(const QString& busName);
    // Rights come from the installed policy file and cannot be made while
    // the program runs: always kDenied.
    static int SetAuthorizationRight(const char* right, const char* rule, const char* description);

    // The path of the program's own tool into a buffer of kToolPathSize
    // bytes: in libexec/tarvo-ftp beside the program's bin folder, else
    // beside the program (the build tree). True when it exists and may run.
    static bool PathForTool(const char* name, char* path);
    // Runs "Authorize" with the null-terminated arguments through pkexec
    // (no shell) and waits for it: 0 when it ran and succeeded; -1 when the
    // tool or pkexec is missing (nothing is asked), the user cancelled, the
    // start failed or the tool refused.
    static int PerformSuperCommand(const char* const* arguments);

    // The helper's fixed operations on one item named by an absolute path;
    // a link in the path is refused, a final link is changed itself (owner,
    // group) or refused (lock). 0 on success, -1 otherwise.
    static int ChangeOwner(const std::string& path, uint32_t uid);
    static int ChangeGroup(const std::string& path, uint32_t gid);
    // Sets (locked) or clears the item's immutable attribute.
    static int SetLocked(const std::string& path, bool locked);

    // Tests: where the tools are (empty: as above) and which pkexec runs.
    static void SetToolFolder(std::string folder);
    static void SetPkexec(std::string path);
};
