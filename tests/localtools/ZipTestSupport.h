/*
 * Runs archive jobs for a test and turns their results into values that can be compared.
 * ZipFixture owns a dispatcher, a delegate with scripted answers and the handler; a job is
 * started, then the dispatcher is pumped until the delegate has counted one more finished message.
 * Questions are answered inside the delegate's callback, so a test fills the answers before it
 * starts a job and reads the recorded codes and texts afterwards. The free functions build input
 * on disk and give sorted listings, so the order of a folder scan never matters.
 */
#pragma once
// A handler with a scripted document for the archive tests: trees on disk,
// archives made by Debian's tar and zip, and the messages of each job.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CPortComm.h"
#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"
#include "NZIP.h"

namespace ziptest {

namespace fs = std::filesystem;

struct SAnswer {
    uint32_t code;
    std::string text; // a password for 60
};

class ScriptedDocument : public CPortTarget {
public:
    void CocoaResponseHandler(const CPortMessage& message) override
    {
        if (message.id == WENX_MSG_FINISHED) ++finished;
        if (message.id != WENX_MSG_QUESTION) return;
        const SQuestion* question = CPortComm::QuestionOf(message);
        // Recorded before the hold check, so a test can wait for a question that stays open.
        asked.push_back(question->code);
        texts.push_back(question->Text());
        if (hold) return; // left open
        // With no answer left, a question gets Cancel, so an unscripted one does not leave the job
        // waiting.
        SAnswer answer{WENX_ANSWER_CANCEL, {}};
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        // The pointer is into the local answer and is good only until this handler returns.
        CPortComm::QuestionPort(message)->SetAnswer(answer.code, static_cast<uint32_t>(answer.text.size()),
                                                    answer.text.data());
    }
    int finished = 0;
    bool hold = false;
    // Taken from the front, one per question; leftovers stay for the next job unless the test
    // assigns a new list.
    std::deque<SAnswer> answers;
    std::vector<int32_t> asked;
    std::vector<std::string> texts;
};

inline void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the whole text is in the file
    // on return; an existing file is truncated.
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string Read(const fs::path& path)
{
    // A missing file reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a command line (the tests' own fixed commands); its output.
inline std::string Shell(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    // On this path status is left untouched.
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n = 0;
    // Read to the end before pclose, so that a long output cannot fill the pipe and block the
    // command.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // This is a wait status, not the bare exit code: exit code 1 arrives as 256.
    const int rc = ::pclose(pipe);
    if (status != nullptr) *status = rc;
    return out;
}

inline std::string Quote(const std::string& text)
{
    // Inside single quotes the shell changes nothing, so just the quote itself needs care: it
    // closes the string, adds an escaped quote and opens it again. it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The names of a listing without "..", sorted, "/" after folders.
inline std::vector<std::string> Names(CFileInfoList& listing)
{
    std::vector<std::string> names;
    FileInfoClass* entry = nullptr;
    // The loop has no step of its own; GetNext gets the index by address.
    for (int32_t i = 0; listing.GetNext(&entry, &i);) {
        const std::string name = entry->iName.Value != nullptr ? entry->iName.Value : "";
        if (name == "..") continue;
        // The slash is added before sorting and takes part in the order: "doc-x" comes before
        // "doc/".
        names.push_back(name + ((entry->iAttrib & WENX_ATTR_FOLDER) != 0 ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline FileInfoClass* Find(CFileInfoList& listing, const std::string& name)
{
    return listing.FindByName(name.c_str());
}

class ZipFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvo::foundation::MainDispatcher::Install(&dispatcher);
        root = fs::temp_directory_path() / ("tarvo-zip-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process with the same number may have left a folder behind.
        fs::remove_all(root);
        // The name of a parameterised test holds a slash, as in "Name/0", so this may have to make
        // two levels.
        fs::create_directories(root);
        zip.InitWithBrowser(nullptr);
        zip.SetDelegate(&document);
    }
    void TearDown() override
    {
        // The order matters: the dispatcher is pumped while the cancelled job ends, taken out only
        // after the join, and the files go last because a running job may still use them.
        zip.Cancel();
        dispatcher.PumpUntil([this] { return !zip.Busy(); }, 20.0);
        zip.Join();
        tarvo::foundation::MainDispatcher::Install(nullptr);
        fs::remove_all(root);
    }
    // Waits for the end of the job just started (true when it ended).
    bool Wait(bool started, double seconds = 120.0)
    {
        if (!started) return false;
        // Counts from the end of the previous wait, not from now, because the argument has already
        // started the job. If 2 jobs had ended and the third reports 3 before this line, the
        // pump's condition is true at once.
        const int before = finishedBefore;
        const bool done = dispatcher.PumpUntil([&] { return document.finished > before; }, seconds);
        finishedBefore = document.finished;
        return done;
    }
    bool List(const fs::path& archive, const std::string& folder = std::string())
    {
        zip.SetFile(archive.string());
        // An empty folder asks for the root, which takes the marker as its second argument.
        return Wait(zip.GetListingForFolder(folder, folder.empty() ? kZipRootMarker : ""));
    }
    // The list folder, then folder inside the archive served again.
    bool ListFolder(const std::string& folder) { return Wait(zip.GetListingForFolder(folder, "")); }
    // An entry list file holding lines (escaped).
    std::string ListFile(const std::vector<std::string>& lines)
    {
        const fs::path path = root / ("list-" + std::to_string(++lists));
        std::ofstream out(path, std::ios::binary);
        // Escaping keeps a name that holds a line feed on one line of the list.
        for (const std::string& line : lines)
            out << NZIP::EscapeName(line) << "\n";
        return path.string();
    }

    // The dispatcher and the document are declared before the handler, so they are destroyed after
    // it.
    tarvo::foundation::HeadlessDispatcher dispatcher;
    ScriptedDocument document;
    NZIP zip;
    fs::path root;
    int finishedBefore = 0;
    int lists = 0;
};

} // namespace ziptest

#include <archive.h>
#include <archive_entry.h>

namespace ziptest {

// One entry of an archive a test builds itself.
struct SMember {
    std::string name;
    char kind = 'f';  // f file, d folder, l symbolic link, h hard link, c character device
    std::string data; // the file's bytes, or the link's target
    unsigned mode = 0644;
};

// Writes members as a tar (format "tar"), gzip tar ("tgz") or zip ("zip")
// archive.
inline bool MakeArchive(const fs::path& path, const std::string& format, const std::vector<SMember>& members)
{
    archive* out = archive_write_new();
    if (format == "zip")
        archive_write_set_format_zip(out);
    else
        archive_write_set_format_pax_restricted(out);
    if (format == "tgz") archive_write_add_filter_gzip(out);
    if (archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) return false;
    for (const SMember& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.c_str());
        archive_entry_set_mtime(entry, 1700000000, 0);
        archive_entry_set_perm(entry, member.mode);
        switch (member.kind) {
        case 'd':
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case 'l':
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, member.data.c_str());
            break;
        case 'h':
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, member.data.c_str());
            break;
        case 'c':
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, ::makedev(1, 3));
            break;
        default:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size belongs to the entry's header, so it is set before the header is written.
            archive_entry_set_size(entry, static_cast<la_int64_t>(member.data.size()));
        }
        archive_write_header(out, entry);
        // For links, data is the target and has gone into the header; it is not content.
        if (member.kind == 'f') archive_write_data(out, member.data.data(), member.data.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive, such as a zip's central directory, so the file is
    // complete only after it.
    const bool ok = archive_write_close(out) == ARCHIVE_OK;
    archive_write_free(out);
    return ok;
}

// Every path below folder, relative, sorted ("/" after folders).
inline std::vector<std::string> Tree(const fs::path& folder)
{
    std::vector<std::string> paths;
    if (!fs::exists(folder)) return paths;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        // is_directory follows links, so a link to a folder needs the second test to be listed
        // without a slash. The iterator does not enter such links either.
        const bool dir = it->is_directory() && !it->is_symlink();
        paths.push_back(it->path().lexically_relative(folder).string() + (dir ? "/" : ""));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace ziptest
