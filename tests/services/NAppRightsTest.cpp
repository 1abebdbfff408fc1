// The owner and group changer run directly as root on the test's files (no
// polkit here), and through PerformSuperCommand with a stand-in pkexec; the
// polkit request as it would go out, and no answer meaning no.
#include "NAppRights.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QProcess>

#include <fstream>
#include <string>

#include "../platformui/TestHome.h"

namespace {

class AuthorizeTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        iFile = iHome.Root() + "/item";
        iLink = iHome.Root() + "/link";
        std::ofstream(iFile) << "x";
        ASSERT_EQ(symlink(iFile.c_str(), iLink.c_str()), 0);
    }
    // Both settings outlive a test, so they are put back; otherwise a later test would look for
    // the script in this test's home.
    void TearDown() override
    {
        NAppRights::SetToolFolder({});
        NAppRights::SetPkexec("/usr/bin/pkexec");
    }
    // Returns the tool's exit code. The values -100, for a tool that did not start or finish in
    // time, and -101, for a crash, lie outside the range of exit codes and so cannot match an
    // expected one.
    static int Run(const QStringList& arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral(TARVO_AUTHORIZE_TOOL), arguments);
        if (!tool.waitForFinished(30000)) return -100;
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -101;
    }
    // Reads the entry itself and does not follow a link, which lets the tests tell the owner of
    // the link from that of its target.
    static struct stat Lstat(const std::string& path)
    {
        struct stat info {};
        lstat(path.c_str(), &info);
        return info;
    }
    // The folder part of the tool's path, since SetToolFolder takes the folder and PathForTool
    // adds the name.
    std::string Folder() const
    {
        const std::string tool = TARVO_AUTHORIZE_TOOL;
        return tool.substr(0, tool.rfind('/'));
    }
    // A pkexec that records its arguments, then behaves as pkexec would
    // after the password: runs the rest, or answers 126 (dismissed).
    std::string FakePkexec(bool cancelled)
    {
        const std::string path = iHome.Root() + "/pkexec";
        // Each argument goes on its own line, and every run overwrites the record, so Recorded
        // tells of the last call only. The exec replaces the shell, so the tool's exit code
        // becomes that of the script. The stream closes at the end of the statement, before
        // anything runs the file.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << iHome.Root() << "/args'\n"
                            << (cancelled ? "exit 126\n" : "exec \"$@\"\n");
        chmod(path.c_str(), 0700);
        return path;
    }
    // Gives an empty string when no record exists, which is how a test sees that pkexec never ran.
    std::string Recorded() const
    {
        std::ifstream in(iHome.Root() + "/args");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TestHome iHome;
    std::string iFile, iLink;
};

// Selector 0 sets the owner and 1 the group, and setting one must leave the other as it was. The
// ids differ from step to step so that a change to the wrong entry or field shows up.
TEST_F(AuthorizeTool, ChangesOwnerAndGroupAndALinkAsItself)
{
    // Only root may give a file to any user.
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    EXPECT_EQ(Run({"0", QString::fromStdString(iFile), "4321"}), 0);
    EXPECT_EQ(Lstat(iFile).st_uid, 4321u);
    EXPECT_EQ(Run({"1", QString::fromStdString(iFile), "8765"}), 0);
    EXPECT_EQ(Lstat(iFile).st_gid, 8765u);
    EXPECT_EQ(Lstat(iFile).st_uid, 4321u);

    EXPECT_EQ(Run({"0", QString::fromStdString(iLink), "1111"}), 0);
    EXPECT_EQ(Lstat(iLink).st_uid, 1111u);
    EXPECT_EQ(Lstat(iFile).st_uid, 4321u); // what it points to stays
    EXPECT_EQ(Run({"1", QString::fromStdString(iLink), "2222"}), 0);
    EXPECT_EQ(Lstat(iLink).st_gid, 2222u);
    EXPECT_EQ(Lstat(iFile).st_gid, 8765u);

    // The arguments are well formed but the change fails, so the code is 1; refused arguments give
    // 2.
    EXPECT_EQ(Run({"0", QString::fromStdString(iHome.Root() + "/missing"), "1"}), 1);
}

// Needs no root, as each case must be refused with code 2 before anything is changed. The id
// 4294967295 is -1 as an unsigned 32-bit number, which chown takes as "leave as it is", so the
// tool would report success without doing anything.
TEST_F(AuthorizeTool, RefusesBadArguments)
{
    const QString file = QString::fromStdString(iFile);
    const QString parent = QString::fromStdString(iHome.Root() + "/sub/../item");
    const struct {
        QStringList arguments;
        const char* why;
    } cases[] = {
        {{"0", "item", "1"}, "relative path"},
        {{"0", "./item", "1"}, "relative path"},
        {{"0", "", "1"}, "empty path"},
        {{"0", parent, "1"}, "\"..\" in the path"},
        {{"0", QString::fromStdString(iHome.Root() + "/.."), "1"}, "\"..\" at the end"},
        {{"0", file, "-1"}, "negative id"},
        {{"0", file, "12a"}, "not decimal"},
        {{"0", file, " 12"}, "space"},
        {{"0", file, ""}, "empty id"},
        {{"0", file, "0x10"}, "hexadecimal"},
        {{"0", file, "4294967295"}, "the \"no change\" id"},
        {{"0", file, "99999999999"}, "too large"},
        {{"2", file, "1"}, "selector 2"},
        {{"01", file, "1"}, "selector 01"},
        {{"", file, "1"}, "empty selector"},
        {{"0", file}, "too few"},
        {{"0", file, "1", "1"}, "too many"},
    };
    // Compared with the owner found here, since the tests may run as any user.
    const struct stat before = Lstat(iFile);
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.arguments), 2) << c.why;
        EXPECT_EQ(Lstat(iFile).st_uid, before.st_uid) << c.why;
        EXPECT_EQ(Lstat(iFile).st_gid, before.st_gid) << c.why;
    }
}

TEST_F(AuthorizeTool, PerformSuperCommandRunsTheToolThroughPkexec)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    char path[NAppRights::kToolPathSize];
    NAppRights::SetToolFolder(Folder());
    ASSERT_TRUE(NAppRights::PathForTool("Authorize", path));
    EXPECT_EQ(std::string(path), TARVO_AUTHORIZE_TOOL);

    NAppRights::SetPkexec(FakePkexec(false));
    const std::string item = iFile + " $(false); *'"; // no shell sees it
    std::ofstream(item) << "x";
    // The list ends with a null pointer, as no count is passed.
    const char* arguments[] = {"0", item.c_str(), "3333", nullptr};
    EXPECT_EQ(NAppRights::PerformSuperCommand(arguments), 0);
    EXPECT_EQ(Recorded(), std::string(TARVO_AUTHORIZE_TOOL) + "\n0\n" + item + "\n3333\n");
    EXPECT_EQ(Lstat(item).st_uid, 3333u);

    const char* refused[] = {"0", "relative", "1", nullptr};
    // The tool's own code 2 does not reach the caller: a refusal and a dismissed password both
    // come back as -1.
    EXPECT_EQ(NAppRights::PerformSuperCommand(refused), -1);
    NAppRights::SetPkexec(FakePkexec(true));
    EXPECT_EQ(NAppRights::PerformSuperCommand(arguments), -1); // the password was not given
}

// These calls pass the operation by name, "owner", "group" or "lock", where the older selectors
// are 0 and 1. For a lock the last argument is 1 to set it and 0 to take it off.
TEST_F(AuthorizeTool, OwnerGroupAndLockCallsNameTheirOperation)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    NAppRights::SetToolFolder(Folder());
    NAppRights::SetPkexec(FakePkexec(false));
    const std::string tool = TARVO_AUTHORIZE_TOOL;

    EXPECT_EQ(NAppRights::ChangeOwner(iFile, 2468), 0);
    EXPECT_EQ(Recorded(), tool + "\nowner\n" + iFile + "\n2468\n");
    EXPECT_EQ(Lstat(iFile).st_uid, 2468u);
    EXPECT_EQ(NAppRights::ChangeGroup(iFile, 1357), 0);
    EXPECT_EQ(Recorded(), tool + "\ngroup\n" + iFile + "\n1357\n");
    EXPECT_EQ(Lstat(iFile).st_gid, 1357u);

    // The result is kept, not asserted, because some file systems lack the attribute; the request
    // sent is checked either way.
    const int locked = NAppRights::SetLocked(iFile, true);
    EXPECT_EQ(Recorded(), tool + "\nlock\n" + iFile + "\n1\n");
    if (locked == 0) { // where the file system keeps the attribute
        // The lock has to stop even root, as whom this test runs.
        EXPECT_LT(open(iFile.c_str(), O_WRONLY | O_APPEND), 0);
        EXPECT_EQ(NAppRights::SetLocked(iFile, false), 0);
        EXPECT_EQ(Recorded(), tool + "\nlock\n" + iFile + "\n0\n");
    }
    EXPECT_EQ(NAppRights::SetLocked(iLink, true), -1); // a link cannot be locked
    EXPECT_EQ(NAppRights::ChangeOwner("relative", 1), -1);
}

// Each part takes away one thing only: first the tool is missing while pkexec works, then the tool
// is there and pkexec is not. That way the -1 has a single cause.
TEST_F(AuthorizeTool, NoToolOrNoPkexecAsksNothing)
{
    const std::string pkexec = FakePkexec(false);
    const char* arguments[] = {"0", iFile.c_str(), "1", nullptr};
    char path[NAppRights::kToolPathSize];

    NAppRights::SetToolFolder(iHome.Root() + "/none");
    NAppRights::SetPkexec(pkexec);
    EXPECT_FALSE(NAppRights::PathForTool("Authorize", path));
    EXPECT_EQ(NAppRights::PerformSuperCommand(arguments), -1);

    // A tool that may not run counts as missing.
    std::ofstream(iHome.Root() + "/Authorize") << "#!/bin/sh\n";
    // Without any execute bit not even root may run the file, so the check holds for every user.
    chmod((iHome.Root() + "/Authorize").c_str(), 0600);
    NAppRights::SetToolFolder(iHome.Root());
    EXPECT_FALSE(NAppRights::PathForTool("Authorize", path));
    EXPECT_FALSE(NAppRights::PathForTool("../Authorize", path));
    EXPECT_EQ(NAppRights::PerformSuperCommand(arguments), -1);

    NAppRights::SetToolFolder(Folder());
    NAppRights::SetPkexec(iHome.Root() + "/no-pkexec");
    EXPECT_EQ(NAppRights::PerformSuperCommand(arguments), -1);
    EXPECT_TRUE(Recorded().empty()); // pkexec never ran
}

// Builds the message without sending it, so no system bus is needed. The order and types of the
// five arguments are what polkit expects: subject, action, details, flags and cancellation id.
TEST(NAppRights, AuthorizationRequest)
{
    const QDBusMessage request = NAppRights::AuthorizationRequest(QStringLiteral(":1.42"));
    EXPECT_EQ(request.type(), QDBusMessage::MethodCallMessage);
    EXPECT_EQ(request.service(), "org.freedesktop.PolicyKit1");
    EXPECT_EQ(request.path(), "/org/freedesktop/PolicyKit1/Authority");
    EXPECT_EQ(request.interface(), "org.freedesktop.PolicyKit1.Authority");
    EXPECT_EQ(request.member(), "CheckAuthorization");
    const QList<QVariant> arguments = request.arguments();
    ASSERT_EQ(arguments.size(), 5);
    // The caller is named by its unique bus name, so polkit looks up the process behind it by
    // itself.
    const auto subject = arguments[0].value<SPolkitSubject>();
    EXPECT_EQ(subject.kind, "system-bus-name");
    EXPECT_EQ(subject.details.value("name").toString(), ":1.42");
    EXPECT_EQ(arguments[1].toString(), "com.tolvek.dts.authforuser");
    using Details = QMap<QString, QString>;
    EXPECT_TRUE(arguments[2].value<Details>().isEmpty());
    EXPECT_EQ(arguments[3].toUInt(), 1u); // the user may be asked
    EXPECT_EQ(arguments[4].toString(), "");
    EXPECT_EQ(NAppRights::SetAuthorizationRight(NAppRights::kRight, "authenticate-session-owner", ""),
              NAppRights::kDenied);
}

TEST(NAppRights, NoAnswerIsNo)
{
    // The session bus has no polkit; a bus that is not there answers nothing.
    const QDBusConnection session = QDBusConnection::sessionBus();
    // A test machine may have no session bus, and then only the unreachable bus below is tried.
    if (session.isConnected()) {
        EXPECT_FALSE(NAppRights::IsUserAuthorized(session, 5000));
    }
    // Opened under a name of its own, so the shared session connection is not touched.
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                               QStringLiteral("tarvo-no-bus"));
    EXPECT_FALSE(none.isConnected());
    EXPECT_FALSE(NAppRights::IsUserAuthorized(none, 5000));
}

} // namespace
