// Every line of the listing corpus (tests/data/listing-corpus/cases.tsv:
// lines that real servers send, from the public test suites of other
// clients) through the listing parsers the way the raw listing reader feeds
// them. Every line: no crash, and no entry whose name is empty or could name
// another folder. Lines in the styles we read: the entries the suite
// expects, except where the line leaves the reading open and we keep ours
// (kOurReading).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "FileInfoClass.h"
#include "ListingParser.h"
#include "TextConversion.h"

using xstring::Text;

namespace {

// One expected entry of a corpus text ('-' fields are not given).
struct SExpected {
    int index = 0; // 1-based position among the entries; 0: no entry expected
    std::string name, size, type, date, target;
};

struct SCorpusCase {
    std::string id, format, check, now, syst, text;
    std::vector<SExpected> entries;
};

std::string Unescape(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 >= field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        if (c == 't')
            out += '\t';
        else if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 'x' && i + 2 < field.size()) {
            out += static_cast<char>(std::strtol(field.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        out.push_back(field);
    return out;
}

// The corpus, one case per text; the rows of a text's further entries
// ('^' as the text) join the case above.
std::vector<SCorpusCase> LoadCorpus()
{
    std::ifstream in(std::string(TARVO_TEST_DATA_DIR) + "/listing-corpus/cases.tsv");
    std::vector<SCorpusCase> cases;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        const std::vector<std::string> f = Fields(line);
        if (f.size() < 14) continue;
        SExpected e;
        e.index = std::atoi(f[1].c_str());
        e.name = Unescape(f[8]);
        e.size = f[9];
        e.type = f[10];
        e.date = f[11];
        e.target = Unescape(f[12]);
        if (f[7] == "^" && !cases.empty()) {
            cases.back().entries.push_back(e);
            continue;
        }
        SCorpusCase c;
        c.id = f[0];
        c.format = f[3];
        c.check = f[4];
        c.now = f[5];
        c.syst = f[6];
        c.text = Unescape(f[7]);
        c.entries.push_back(e);
        cases.push_back(c);
    }
    return cases;
}

int64_t LocalSeconds(const std::string& when) // 'YYYY-MM-DDTHH:MM'
{
    struct tm t {};
    if (std::sscanf(when.c_str(), "%d-%d-%dT%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                    &t.tm_min) != 5)
        return 0;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

// The entries of a text, parsed as the raw reader does: split at line ends,
// a refused line sends the style back to automatic choice.
void ParseText(const SCorpusCase& c, CFileInfoList& list)
{
    SListingSettings settings;
    settings.showHidden = true;
    settings.showLinks = true;
    settings.systemType = c.syst == "-" ? nullptr : c.syst.c_str();
    settings.converter = GetUTF8ReaderConverter();
    settings.now = LocalSeconds(c.now);
    ListingParser parser(settings);
    auto feed = [&](char* line) {
        if (!parser.ParseListing(line, &list)) {
            parser.iStyle = WENX_LIST_AUTO;
            if (parser.iStatus != FtpListLineErr) parser.iStatus = FtpNoErr;
        }
        return true;
    };
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back(0);
    const int32_t rest = SplitListingChunk(buffer.data(), 0, static_cast<int32_t>(c.text.size()), feed);
    if (rest > 0) feed(buffer.data());
}

std::string DisplayName(const FileInfoClass& e)
{
    return Text(e.DisplayName().GetXString());
}

std::string TypeOf(const FileInfoClass& e)
{
    if (e.iAttrib & WENX_ATTR_LINK) return "l";
    return (e.iAttrib & WENX_ATTR_FOLDER) ? "d" : "f";
}

// 'YYYY-MM-DD HH:MM' of the entry's time, local.
std::string DateOf(const FileInfoClass& e)
{
    const time_t t = static_cast<time_t>(UnixSecondsFromUTCDateTime(e.iTime));
    struct tm local {};
    localtime_r(&t, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return text;
}

bool DateMatches(const std::string& expected, const std::string& ours)
{
    if (expected == "-" || expected == "*") return true;
    std::string want = expected;
    if (want.size() == 10) want += " 00:00";
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != '?' && (i >= ours.size() || want[i] != ours[i])) return false;
    return true;
}

// The differences between the suite's reading and ours, "" when none.
std::string Compare(const SCorpusCase& c, CFileInfoList& list)
{
    std::vector<FileInfoClass*> entries;
    FileInfoClass* e = nullptr;
    for (int32_t i = 0; list.GetNext(&e, &i);)
        entries.push_back(e);
    std::ostringstream out;
    const bool none = c.entries.size() == 1 && c.entries[0].index == 0;
    if (none) {
        if (!entries.empty()) out << entries.size() << " entries where the suite expects none";
        return out.str();
    }
    for (const SExpected& want : c.entries) {
        if (want.index < 1 || static_cast<size_t>(want.index) > entries.size()) {
            out << "entry " << want.index << " missing; ";
            continue;
        }
        const FileInfoClass& got = *entries[static_cast<size_t>(want.index) - 1];
        if (want.name != "-" && DisplayName(got) != want.name)
            out << "name '" << DisplayName(got) << "' for '" << want.name << "'; ";
        if (want.type != "-" && TypeOf(got) != want.type)
            out << "type " << TypeOf(got) << " for " << want.type << "; ";
        // Our folders have size 0, as has a size that the line does not tell.
        if (want.size != "-" && TypeOf(got) != "d" && std::to_string(got.iSize) != want.size)
            out << "size " << got.iSize << " for " << want.size << "; ";
        if (!DateMatches(want.date, DateOf(got)))
            out << "date " << DateOf(got) << " for " << want.date << "; ";
        if (want.target != "-") {
            const std::string name = Text(got.iName);
            const size_t arrow = name.find(" -> ");
            const std::string target = arrow == std::string::npos ? "" : name.substr(arrow + 4);
            if (target != want.target) out << "target '" << target << "' for '" << want.target << "'; ";
        }
    }
    return out.str();
}

// Lines of the styles we read where the suite's reading and ours part on a
// question that the line leaves open, by the reason we keep ours. Each id
// here is checked for what we do read: the name invariants, and that
// nothing crashes.
const std::map<std::string, std::set<std::string>>& OurReading()
{
    static const std::map<std::string, std::set<std::string>> kOurReading = {
        {"a date given with a time and later than tomorrow is of the year before: ls prints a time only "
         "for the last half year, so such a date lies in the past (the suite puts it in the future)",
         {"jl-06", "jl-07", "jl-09", "jl-26"}},
        {"a link's size is the size the line gives (the length of its target), not 0", {"jl-05"}},
        {"a size of 2^64-1 is what a server prints for an unknown size (or -1 read unsigned): size unknown, "
         "read as 0",
         {"jl-08"}},
        {"a DOS two-digit year of 71 and later is 19xx, by the window that other DOS lines are read with "
         "(the suite reads 79 as 2079)",
         {"cr-win-08"}},
        {"after a year ls prints one blank more than after a time (its columns are aligned), and that blank "
         "is dropped: a name that begins with a blank after a year cannot be told from one that does not",
         {"jl-24"}},
        {"a VMS name keeps its version and its '.DIR;n' suffix as listed: versions of one file are "
         "different entries, and a download or delete names the version (the suites lower-case the name "
         "and cut the version)",
         {"fz-037", "cr-vms-01", "cr-vms-02", "cr-vms-03", "cr-vms-04", "cr-vms-05", "cr-vms-06", "cr-vms-07",
          "cr-vms-08", "cr-vms-09", "cr-vms-10", "cr-vms-11", "cn-vms-testParseFieldsOnDirectory",
          "cn-vms-testParseFieldsOnDirectory2", "cn-vms-testParseFieldsOnFile",
          "cn-vms-testParseFieldsOnFile2", "cn-vms-testWholeListParse"}},
    };
    return kOurReading;
}

bool ReadsOtherwise(const std::string& id)
{
    for (const auto& [reason, ids] : OurReading())
        if (ids.count(id)) return true;
    return false;
}

class ListingCorpus : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sCases = new std::vector<SCorpusCase>(LoadCorpus()); }
    static void TearDownTestSuite()
    {
        delete sCases;
        sCases = nullptr;
    }
    static const SCorpusCase& Case(const std::string& id)
    {
        for (const SCorpusCase& c : *sCases)
            if (c.id == id) return c;
        ADD_FAILURE() << "no case " << id;
        static SCorpusCase none;
        return none;
    }
    static std::vector<SCorpusCase>* sCases;
};
std::vector<SCorpusCase>* ListingCorpus::sCases = nullptr;

TEST_F(ListingCorpus, EveryLineGivesOnlyNamesThatStandForOneEntry)
{
    ASSERT_GE(sCases->size(), 300u) << "the corpus file was not read";
    for (const SCorpusCase& c : *sCases) {
        CFileInfoList list;
        ParseText(c, list);
        FileInfoClass* e = nullptr;
        for (int32_t i = 0; list.GetNext(&e, &i);) {
            // The name's own bytes (a link's without its target); the display
            // name may be missing where the bytes are not UTF-8.
            std::string name = Text(e->iName);
            if (e->iAttrib & WENX_ATTR_LINK) name = name.substr(0, name.find(" -> "));
            EXPECT_FALSE(name.empty()) << c.id;
            EXPECT_NE(name, ".") << c.id;
            EXPECT_NE(name, "..") << c.id;
            EXPECT_EQ(name.find('/'), std::string::npos) << c.id << ": " << name;
            EXPECT_EQ(name.find_first_of("\r\n"), std::string::npos) << c.id << ": " << name;
        }
    }
}

TEST_F(ListingCorpus, LinesOfOurStylesReadAsTheSuitesReadThem)
{
    const std::set<std::string> ours = {"unix", "dos", "vms", "mac"};
    for (const SCorpusCase& c : *sCases) {
        if (c.check != "parse" || !ours.count(c.format)) continue;
        CFileInfoList list;
        ParseText(c, list);
        const std::string differences = Compare(c, list);
        if (ReadsOtherwise(c.id)) continue;
        EXPECT_EQ(differences, "") << c.id << ": " << c.text;
        if (std::getenv("TARVO_CORPUS_PRINT") && !differences.empty())
            std::printf("DIFFER\t%s\t%s\t%s\n", c.id.c_str(), c.format.c_str(), differences.c_str());
    }
}

// The corpus lines that used to lose a file or invent one.
TEST_F(ListingCorpus, LinesThatLostOrInventedFiles)
{
    struct Mended {
        const char* id;
        const char* name; // null: no entry
        uint64_t size;
    } cases[] = {
        {"cr-ls-12", "README", 0},                // a negative size: kept, size unknown
        {"cr-vms-10", "VMS721.ISO;2", 0},         // a VMS size of asterisks
        {"fz-019", "19-dos-longyear file", 9730}, // thousands separators
        {"cr-ls-27", "notas_servico", 0},         // an ISO date
        {"fz-036", "35-dotted-date file", 96},    // a dotted date
        {"fz-048", "47_unix_shortdatemonth file", 4512},
        {"fz-054", "53-noownergroup file", 12}, // no owner and no group
        {"fz-072", "71-unix-dateless", 0},      // no date at all
        {"fz-043", "42-vms-alternate-field-order-file;1", 512},
        {"cr-ls-ign-5", nullptr, 0}, // nothing after the time
        {"cr-ls-ign-6", nullptr, 0},
        {"cr-ls-ign-7", nullptr, 0},
    };
    for (const Mended& c : cases) {
        SCOPED_TRACE(c.id);
        CFileInfoList list;
        ParseText(Case(c.id), list);
        if (!c.name) {
            EXPECT_EQ(list.GetCount(), 0);
            continue;
        }
        ASSERT_EQ(list.GetCount(), 1);
        FileInfoClass* e = nullptr;
        int32_t index = 0;
        list.GetNext(&e, &index);
        EXPECT_EQ(Text(e->iName), c.name);
        EXPECT_EQ(e->iSize, c.size);
    }
}

TEST_F(ListingCorpus, ReadingsThatDifferOnPurposeStillDiffer)
{
    // An id listed as read otherwise that the suite's way now reads is stale.
    for (const auto& [reason, ids] : OurReading())
        for (const std::string& id : ids) {
            CFileInfoList list;
            const SCorpusCase& c = Case(id);
            ParseText(c, list);
            EXPECT_NE(Compare(c, list), "") << id << " (" << reason << ") now reads as its suite does";
        }
}

} // namespace
