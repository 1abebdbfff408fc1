// Every test process of the library gets a session bus of its own, started
// before anything connects to one: the tests register a file manager
// stand-in, or count on there being none, and test processes running side by
// side must not see each other's.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace {

std::string ReadLine(FILE* in)
{
    char buffer[512];
    if (!fgets(buffer, sizeof buffer, in)) return {};
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        if (access("/usr/bin/dbus-daemon", X_OK) != 0) return;
        FILE* out = popen("/usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!out) return;
        const std::string address = ReadLine(out);
        const std::string pid = ReadLine(out);
        pclose(out);
        if (address.empty() || pid.empty()) return;
        iPid = pid_t(std::atol(pid.c_str()));
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~PrivateSessionBus()
    {
        if (iPid > 0) kill(iPid, SIGTERM);
    }

private:
    pid_t iPid = 0;
};

const PrivateSessionBus sBus;

} // namespace
