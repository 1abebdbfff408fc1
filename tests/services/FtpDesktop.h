#pragma once
// A desktop of its own for the ftp-handler tests: XDG folders under a fresh
// temporary folder holding this program's desktop entry and, when asked,
// another ftp handler's ("other-ftp.desktop"), with stand-in programs on the
// PATH; xdg-mime reads the default handler back.
//
// GIO reads the XDG folders once per process, so such a case runs again in a
// child process of its own (this test program, filtered to the case):
//
//   TEST(Suite, Case) {
//       if (!RunsInOwnProcess()) return; // the parent: the child passed or failed
//       FtpDesktop desktop(true);
//       ...
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

inline bool RunsInOwnProcess()
{
    constexpr const char* kMarker = "TARVO_OWN_PROCESS";
    if (std::getenv(kMarker)) return true;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kMarker, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    const bool ended = child.waitForFinished(180000);
    EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << child.readAll().toStdString();
    return false;
}

class FtpDesktop {
public:
    explicit FtpDesktop(bool withHandlers)
    {
        char tmpl[] = "/tmp/tarvo-ftpdesk-XXXXXX";
        if (mkdtemp(tmpl)) iRoot = tmpl;
        for (const char* dir :
             {"config", "etc", "data", "data/applications", "share", "share/applications", "bin"})
            mkdir((iRoot + "/" + dir).c_str(), 0700);
        setenv("XDG_CONFIG_HOME", (iRoot + "/config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (iRoot + "/etc").c_str(), 1);
        setenv("XDG_DATA_HOME", (iRoot + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (iRoot + "/share").c_str(), 1);
        for (const char* name : {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "DESKTOP_SESSION", "XDG_MENU_PREFIX"})
            unsetenv(name);
        setenv("PATH", (iRoot + "/bin:" + std::getenv("PATH")).c_str(), 1);
        if (!withHandlers) return;
        // GIO takes an entry only when its program is on the PATH.
        for (const char* program : {"tarvo-ftp", "other-ftp"}) {
            const std::string path = iRoot + "/bin/" + program;
            Write(path, "#!/bin/sh\nexit 0\n");
            chmod(path.c_str(), 0700);
        }
        std::ifstream ours(TARVO_SOURCE_DIR "/resources/tarvo-ftp.desktop");
        std::stringstream entry;
        entry << ours.rdbuf();
        Write(iRoot + "/share/applications/tarvo-ftp.desktop", entry.str());
        Write(iRoot + "/share/applications/other-ftp.desktop",
              "[Desktop Entry]\nType=Application\nName=Other FTP\nExec=other-ftp %u\nIcon=other-ftp\n"
              "MimeType=x-scheme-handler/ftp;\n");
    }
    ~FtpDesktop()
    {
        if (!iRoot.empty()) (void)std::system(("rm -rf '" + iRoot + "'").c_str());
    }
    FtpDesktop(const FtpDesktop&) = delete;
    FtpDesktop& operator=(const FtpDesktop&) = delete;

    const std::string& Root() const { return iRoot; }
    // What the desktop's settings say before this program changes them.
    void ChooseDefault(const std::string& id)
    {
        Write(iRoot + "/config/mimeapps.list", "[Default Applications]\nx-scheme-handler/ftp=" + id + "\n");
    }
    // The default handler as xdg-mime reads it, in a plain environment.
    std::string XdgMimeDefault() const
    {
        QProcess query;
        QProcessEnvironment environment;
        for (const char* name :
             {"PATH", "HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            environment.insert(name, std::getenv(name) ? std::getenv(name) : "");
        query.setProcessEnvironment(environment);
        query.start(QStringLiteral("xdg-mime"), {"query", "default", "x-scheme-handler/ftp"});
        if (!query.waitForFinished(30000)) return "(xdg-mime did not answer)";
        return query.readAllStandardOutput().trimmed().toStdString();
    }

private:
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    std::string iRoot;
};
