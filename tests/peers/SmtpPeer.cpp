/*
 * Runs aiosmtpd as a child process on a loopback port and reads back the mail it stored. Start
 * ends an earlier server and then lets StartOnFreePort repeat the spawn on a new port while the
 * child dies early. Start does not empty the work folder, so mail from an earlier run stays
 * visible to Messages.
 */
#include "SmtpPeer.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace tarvo::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

std::string PeersSourceDir()
{
    return std::string(TARVO_SOURCE_DIR) + "/tests/peers";
}

} // namespace

SmtpPeer::~SmtpPeer()
{
    Stop();
}

bool SmtpPeer::Available(std::string* why)
{
    std::string output;
    int code = -1;
    // Importing the module in the same interpreter that Start uses shows whether the server can
    // run at all.
    if (RunProgram({kPython, "-c", "import aiosmtpd"}, "", &output, &code, 20000) && code == 0) return true;
    if (why) *why = "aiosmtpd (python3-aiosmtpd) is not installed";
    return false;
}

bool SmtpPeer::Start(const SmtpPeerOptions& options)
{
    Stop();
    if (!work_.ok()) {
        error_ = "no work folder";
        return false;
    }
    return StartOnFreePort([&](bool* died) { return SpawnOnFreePort(options, died); });
}

bool SmtpPeer::SpawnOnFreePort(const SmtpPeerOptions& options, bool* died)
{
    port_ = FreePort();
    const std::string listen = "127.0.0.1:" + std::to_string(port_);
    std::vector<std::string> argv;
    // When both options are set, rejectData wins and no login handler is installed.
    const bool own = options.rejectData || options.login;
    if (own) // the handler module lies beside this file
        argv = {
            kPython, "-c",
            "import sys; sys.path.insert(0, sys.argv[1]); from aiosmtpd.main import main; main(sys.argv[2:])",
            PeersSourceDir()};
    else
        argv = {kPython, "-m", "aiosmtpd"};
    // -n keeps aiosmtpd from switching to another user, which needs root.
    argv.insert(argv.end(), {"-n", "-l", listen});
    if (!options.certFile.empty())
        argv.insert(argv.end(), {"--tlscert", options.certFile, "--tlskey", options.keyFile});
    if (options.rejectData)
        argv.insert(argv.end(), {"-c", "smtp_handlers.Reject"});
    else if (options.login)
        argv.insert(argv.end(), {"-c", "smtp_handlers.LoginMailbox", work_.File("mail")});
    else
        argv.insert(argv.end(), {"-c", "aiosmtpd.handlers.Mailbox", work_.File("mail")});
    pid_ = SpawnProgram(argv, work_.File("output.log"));
    if (pid_ <= 0) {
        error_ = "cannot start aiosmtpd";
        pid_ = -1;
        return false;
    }
    // Ends on either outcome, and checks the socket's owner so that another server on the port is
    // not mistaken for this one.
    const bool up = WaitUntil([&] { return !ProcessAlive(pid_) || ProcessListensOn(pid_, port_); }, 20000);
    // An early death sets died and leads to a retry; a timeout leaves it false and ends the start.
    if (!up || !ProcessAlive(pid_)) {
        *died = up;
        error_ = "aiosmtpd did not start: " + LogText();
        Stop();
        return false;
    }
    return true;
}

void SmtpPeer::Stop()
{
    if (pid_ > 0) StopProcess(pid_, 5000);
    pid_ = -1;
}

std::vector<std::string> SmtpPeer::Messages() const
{
    // Maildir names begin with the delivery time, so the name order is the
    // delivery order within a test.
    const std::string folder = work_.File("mail/new");
    std::vector<std::string> names;
    // No folder means no mail yet: the list is empty.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> messages;
    for (const std::string& name : names)
        messages.push_back(ReadTextFile(folder + "/" + name));
    return messages;
}

} // namespace tarvo::test
