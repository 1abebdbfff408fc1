// Find benchmark: a name search through a 100,000-file tree with our finder
// beside `find -iname '*pat*'`, and a text search through 2,000 files
// (1 GiB) beside `grep -rlF`, in one run. Each side is a process of its own,
// timed to its exit, its number of hits checked; our peak memory is shown.
// Our hits go through the finder's message port to a pumped main thread,
// answered one by one, as the find window takes them. The trees live in the
// benchmark's own temporary folder, removed at the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "BenchUtil.h"
#include "CLocalFinder.h"
#include "HeadlessDispatcher.h"
#include "LocalTree.h"
#include "MainDispatcher.h"

using namespace tarvo::bench;
using tarvo::foundation::HeadlessDispatcher;
using tarvo::foundation::MainDispatcher;

namespace {

class CountingOwner : public CPortTarget, public CPortOwner {
public:
    void CocoaResponseHandler(const CPortMessage& message) override
    {
        if (message.id == WENX_MSG_FINISHED) finished = true;
        if (message.id != WENX_MSG_QUESTION) return;
        ++hits;
        CPortComm::QuestionPort(message)->SetAnswer(WENX_ANSWER_REPLACE, 0, nullptr);
    }
    size_t hits = 0;
    bool finished = false;
};

// files files in folders of 100, groups of 10,000; every tenth name holds
// "PAT"; each file size bytes, every fourth ending with the needle.
bool MakeTree(const std::string& root, uint32_t files, size_t size, size_t* names, size_t* texts)
{
    if (::mkdir(root.c_str(), 0755) != 0) return false;
    std::string body(size, 'x');
    for (size_t i = 0; i < body.size(); i += 64)
        body[i] = '\n';
    std::string group, folder;
    for (uint32_t i = 0; i < files; ++i) {
        if (i % 10000 == 0) ::mkdir((group = root + "/g" + std::to_string(i / 10000)).c_str(), 0755);
        if (i % 100 == 0) ::mkdir((folder = group + "/d" + std::to_string(i / 100)).c_str(), 0755);
        const bool named = i % 10 == 3;
        const std::string path = folder + (named ? "/fPAT" : "/f") + std::to_string(i) + ".dat";
        std::ofstream out(path, std::ios::binary);
        if (size > 0) {
            const bool needle = i % 4 == 1;
            out.write(body.data(), static_cast<std::streamsize>(body.size() - (needle ? 12 : 0)));
            if (needle) out << " needle-find";
            *texts += needle;
        }
        *names += named;
        if (!out) return false;
    }
    return true;
}

RunResult OurSearch(const std::string& root, const char* pattern, const char* text, size_t want)
{
    std::fflush(stdout); // the child must not print the parent's lines again
    const double start = NowSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        HeadlessDispatcher dispatcher;
        MainDispatcher::Install(&dispatcher);
        dispatcher.BindToCurrentThread();
        CountingOwner owner;
        int code = 0;
        {
            CLocalFinder finder;
            finder.iCocoa.SetTarget(&owner, &owner);
            finder.SetRootPath(root);
            finder.SetContentSearch(text, true, false, false);
            const uint8_t options[3] = {1, 1, 0};
            if (!finder.Start(CString(pattern, kPStringEncodingUTF8), options)) _exit(1);
            dispatcher.PumpUntil([&] { return owner.finished; }, 3600);
            finder.WaitForFinish();
            if (owner.hits != want) {
                std::fprintf(stderr, "found %zu, wanted %zu\n", owner.hits, want);
                code = 2;
            }
            finder.iCocoa.SetTarget(nullptr, nullptr);
        }
        _exit(code);
    }
    RunResult result;
    if (pid < 0) return result;
    result.ok = WaitChild(pid, start, 3600.0, &result) == 0;
    return result;
}

RunResult Tool(const std::vector<std::string>& argv, const std::string& work, size_t want)
{
    const std::string out = work + "/tool.out";
    std::remove(out.c_str());
    RunResult r = RunProgramTimed(argv, out, 3600);
    std::ifstream in(out);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    if (r.ok && lines != want) {
        r.ok = false;
        r.error = "found " + std::to_string(lines) + ", wanted " + std::to_string(want);
    }
    return r;
}

void Row(const char* what, const RunResult& ours, const RunResult& tool, const char* toolName)
{
    if (!ours.ok || !tool.ok) {
        std::printf("%-34s failed: ours %s, %s %s\n", what, ours.error.c_str(), toolName, tool.error.c_str());
        return;
    }
    std::printf("%-34s ours %7.3f s (peak %6ld KiB)   %-16s %7.3f s   ratio %.2f\n", what, ours.seconds,
                ours.maxRssKiB, toolName, tool.seconds, tool.seconds / ours.seconds);
}

} // namespace

int main(int argc, char** argv)
{
    InstallStopHandlers();
    uint32_t nameFiles = 100000, textFiles = 2000;
    size_t textSize = 512 * 1024;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0) nameFiles = static_cast<uint32_t>(std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--text-files") == 0)
            textFiles = static_cast<uint32_t>(std::atoi(argv[i + 1]));
    }
    char tmpl[] = "/var/tmp/tarvo-bench-find-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string work = tmpl;
    std::printf("find benchmark (%s build) in %s\n", TARVO_BENCH_BUILD_TYPE, work.c_str());

    size_t names = 0, texts = 0, unusedNames = 0, unusedTexts = 0;
    const std::string nameTree = work + "/names", textTree = work + "/texts";
    bool made = MakeTree(nameTree, nameFiles, 0, &names, &unusedTexts) &&
                MakeTree(textTree, textFiles, textSize, &unusedNames, &texts);
    if (made) {
        // Warm the caches for both sides.
        Tool({"find", nameTree, "-iname", "*pat*"}, work, names);
        Tool({"grep", "-rlF", "needle-find", textTree}, work, texts);
        Row("walk only (no name matches)", OurSearch(nameTree, "zzzq", nullptr, 0),
            Tool({"find", nameTree, "-iname", "*zzzq*"}, work, 0), "find -iname");
        Row("names, 100,000 files", OurSearch(nameTree, "pat", nullptr, names),
            Tool({"find", nameTree, "-iname", "*pat*"}, work, names), "find -iname");
        Row("text, 2,000 files (1 GiB)", OurSearch(textTree, "", "needle-find", texts),
            Tool({"grep", "-rlF", "needle-find", textTree}, work, texts), "grep -rlF");
    } else {
        std::printf("could not make the trees in %s\n", work.c_str());
    }
    tarvo::localtools::RemoveTree(work);
    return made ? 0 : 1;
}
