#pragma once
// NCrashHandler: writes a crash report when the program dies of a fatal
// signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT), then lets the signal end
// the process as before. The report is "Tarvo FTP_<12-digit seconds>_<pid>.crash"
// in the reports folder: signal, time, version, the back trace and, after
// "Binary Images:", the process's mappings. The handler itself uses only
// async-signal-safe calls on what Install prepared.
#include <string>

class NCrashHandler {
public:
    // "DiagnosticReports" in the product's data folder.
    static std::string ReportsFolder();
    // Makes the folder (mode 0700) and installs the handler. False when the
    // folder cannot be made or its path is too long.
    static bool Install(const std::string& folder, const std::string& version);
};
