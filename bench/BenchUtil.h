#pragma once
// Building blocks of the transfer benchmark: programs run with an argument
// vector under a time limit with their resource usage, test data files and
// trees, their comparison, sizes and the process's memory figures.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::bench {

// The outcome of one timed run of one side (our client or a reference tool).
struct RunResult {
    bool ok = false;
    std::string error;   // why it failed, one line
    double seconds = 0;  // wall time from start to exit of the process that did the work
    long maxRssKiB = 0;  // peak resident set of that process (ru_maxrss), 0 when unknown
    long baseRssKiB = 0; // our client only: resident set after login, 0 when unknown
};

// Set by SIGINT and SIGTERM (see InstallStopHandlers); runs in progress are
// killed and the benchmark stops after the current item.
bool StopRequested();
void InstallStopHandlers();

// Monotonic seconds.
double NowSeconds();

// Waits for the child pid for at most timeoutSeconds (killing it then) and
// fills seconds (from startTime), maxRssKiB and, for a non-zero exit or a
// signal, error. Returns the exit code, or -1 when it did not exit normally.
int WaitChild(pid_t pid, double startTime, double timeoutSeconds, RunResult* result);

// Runs argv[0] (looked up in PATH) with the argument vector, no shell;
// stdin from /dev/null, stdout and stderr appended to logFile. ok when it
// exits with 0; otherwise error holds the exit status and the log's last line.
RunResult RunProgramTimed(const std::vector<std::string>& argv, const std::string& logFile,
                          double timeoutSeconds);

// The last non-empty line of a text file (at most 300 characters).
std::string LastLineOf(const std::string& path);

// Parses "123", "64K", "64M", "1G" (binary units, case-insensitive, an
// optional trailing "iB" or "B"). False for anything else or zero.
bool ParseByteCount(const std::string& text, uint64_t* out);
// "1.00 GiB", "64.0 MiB", "512 B".
std::string FormatBytes(double bytes);

// Free bytes for an unprivileged writer on the file system of path; -1 when
// it cannot be read.
int64_t FreeDiskBytes(const std::string& path);

// Writes size bytes of reproducible pseudo-random data (by seed) into path
// (mode 0644), in 1 MiB pieces. False with *why on failure.
bool WriteDataFile(const std::string& path, uint64_t size, uint64_t seed, std::string* why);
// Makes path as a hard link of source, or as a copy when the link fails.
bool LinkOrCopyFile(const std::string& source, const std::string& path, std::string* why);
// True when both files hold the same bytes; otherwise *why says where they differ.
bool SameFileContent(const std::string& a, const std::string& b, std::string* why);

// A tree of `files` small files below root (made here): folders "dNN" of 100
// files "fNNNNN.bin" each, sizes between 512 B and 16 KiB. Returns the total
// byte count, or -1 with *why.
int64_t MakeSmallFileTree(const std::string& root, int files, std::string* why);
// True when both trees hold the same folders and files with the same bytes.
bool SameTree(const std::string& a, const std::string& b, std::string* why);
// Number of regular files below root.
int CountFiles(const std::string& root);

// Gives path and everything below it to uid and gid (no links followed).
bool ChownTree(const std::string& path, uid_t uid, gid_t gid);
// Removes path and everything below it; true when gone.
bool RemoveAll(const std::string& path);

// From /proc/self/status: "VmHWM" (peak resident set) or "VmRSS", in KiB;
// 0 when unknown.
long ProcStatusKiB(const char* field);

} // namespace tarvo::bench
