// Droplets: index names, the template's marker, the droplet index, the
// launchers and their records, drops and the uploads they queue.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#pragma push_macro("signals")
#undef signals
#include <glib.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "CFileInfoList.h"
#include "CCrc16.h"
#include "NAppHelp.h"
#include "NDroplets.h"
#include "PString.h"
#include "PropertyList.h"
#include "SecretStore.h"
#include "TransferList.h"
#include "addressbook/NNewAddrBook.h"
#include "document/NDocument.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::SecretStore;
namespace PL = tarvo::foundation::PropertyList;

namespace {

// Seconds between the Unix epoch and the start of 2001, from which property list dates are
// counted. WriteDrop subtracts it: with iNow at 1800000000 and an age of 1, the stored date is
// 1800000000 - 1 - 978307200 = 821692799.
constexpr double kEpoch2001 = 978307200.0;

// Computes the checksum with a seed of 0, independently of NDocument, so the test can compare the
// prefix of a made name with its own result. The bytes are read as unsigned char, which keeps
// values above 0x7F from turning negative before they reach Update.
uint16_t Crc(const std::string& text)
{
    CCrc16 crc(0);
    for (unsigned char c : text)
        crc.Update(c);
    return crc.GetValue();
}

// Replaces a file that is already there. The stream is closed when the function returns, so a
// caller can open the path at once and read the complete text. A failed write is not reported here
// and shows up only in the caller's checks.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Gives an empty string for a file that is missing or cannot be opened, so a launcher that was not
// written fails in the comparisons that follow and not here.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only the nine permission bits are kept, so the result compares directly with values such as
// 0600. A missing file gives 0, which differs from the modes these tests expect.
unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace

// An index name is a four-character checksum field followed by the text it covers, and that text
// ends with '#'. The test recomputes the field for made names, then builds names by hand that keep
// or break this rule.
TEST(DropletIndexNames, MadeNamesPassAndOthersFail)
{
    for (uint32_t t : {0u, 1u, 0x5F3A1C2Bu, 0xFFFFFFFFu}) {
        const std::string name = NDocument::GetIndexName(t);
        EXPECT_TRUE(NDocument::CheckIndexName(name)) << name;
        EXPECT_EQ(name.back(), '#');
        // A 16-bit checksum prints as at most four hexadecimal digits, so "%4X" always yields four
        // characters here: 0x1A2 becomes " 1A2". With the terminator that is five of the eight
        // bytes.
        char expected[8];
        std::snprintf(expected, sizeof expected, "%4X", Crc(name.substr(4)));
        EXPECT_EQ(name.substr(0, 4), expected);
    }
    // A CRC below 0x1000 is padded with a space: " 1A2" and a rest of CRC 0x1A2.
    std::string rest;
    // Tries "0#", "1#", "2#" and so on until one has the checksum 0x1A2, and ends because rest is
    // then no longer empty. The longest text, "FFFFFFFF#", takes ten bytes with its terminator and
    // fits the buffer.
    for (uint32_t i = 0; rest.empty(); ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%X#", i);
        if (Crc(text) == 0x1A2) rest = text;
    }
    EXPECT_TRUE(NDocument::CheckIndexName(" 1A2" + rest));

    const std::string good = NDocument::GetIndexName(0x12345678u);
    // The name is a std::string because most rows are joined together from parts of the good name,
    // and the row has to own the result through the loop. The reason is used only in the failure
    // message.
    struct Case {
        std::string name;
        const char* why;
    } bad[] = {
        {"0000" + good.substr(4), "wrong CRC"},
        {good + "\xC3\xA9", "not ASCII"},
        {good.substr(0, 3), "too short"},
        {"  " + good.substr(4), "no hexadecimal digits"},
        {good.substr(0, 4) + std::string(5000, 'A'), "too long"},
        {"zz" + good.substr(2), "not hexadecimal"},
    };
    for (const Case& c : bad)
        EXPECT_FALSE(NDocument::CheckIndexName(c.name)) << c.why;
}

// Checks two results of the search: whether the marker was found, and where the descriptor stands
// afterwards. The second matters because the caller goes on reading from that position.
TEST(DropletTemplate, TheMarkerIsFoundAcrossBlocksAndTheFileIsPlacedOnIt)
{
    QTemporaryDir dir;
    const std::string marker = NDocument::TemplateMarker();
    // Each row gives a run of filler, some text after it and whether the marker follows. With
    // 65536 - 3 filler bytes and the eleven characters of "X-Tarvo-X-T", the real marker starts at
    // 65544, while the false start begins before the boundary and ends after it.
    struct Case {
        size_t offset;
        std::string before; // text just before the marker
        bool found;
    } cases[] = {
        {10, "", true},
        {65536 - 7, "", true},            // the marker spans the first two blocks
        {65536 - 3, "X-Tarvo-X-T", true}, // a false start across the boundary
        {200000, "", true},               // in the last, partial block
        {0, "", false},                   // no marker at all
    };
    for (const Case& c : cases) {
        const std::string path = dir.filePath("t").toStdString();
        std::string text(c.offset, 'a');
        text += c.before;
        // Taken before the marker is appended, so it is the offset of the marker's first byte. It
        // is the expected file position below; without a marker the position is left unchecked.
        const size_t at = text.size();
        if (c.found) text += marker + "\nmore";
        WriteText(path, text);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(NDocument::IsTemplateInFile(fd), c.found) << c.offset;
        if (c.found) {
            // Seeking by 0 from the current position moves nothing and returns the offset. The
            // one-byte read after it confirms the same thing from the file's content.
            EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), off_t(at)) << c.offset;
            char first = 0;
            ASSERT_EQ(::read(fd, &first, 1), 1);
            EXPECT_EQ(first, marker[0]);
        }
        ::close(fd);
    }
    // The program's own template carries it.
    const std::string shipped = std::string(TARVO_SOURCE_DIR) + "/resources/Tarvo FTP Alias.desktop";
    // The template is opened from the source tree, so the check covers the file the program ships.
    // The assertion on the descriptor keeps a failed open from being reported as a missing marker.
    const int fd = ::open(shipped.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(NDocument::IsTemplateInFile(fd));
    ::close(fd);
}

// Passes a temporary folder and its own lookup function, so neither the user's index nor a real
// address book takes part. A# is saved twice with different folders, and loading it must give the
// later one.
TEST(DropletIndex, EntriesAreSavedReplacedAndLoadedThroughTheAddressBook)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    NAppHelp::SaveDroplet("A#", "x-ab://p1", "/pub", folder);
    NAppHelp::SaveDroplet("B#", "x-ab://p2", "/b", folder);
    NAppHelp::SaveDroplet("A#", "x-ab://p1", "/pub/new", folder);
    EXPECT_EQ(ModeOf(folder + "/" + NAppHelp::kDropletIndexFile), 0600u);

    std::vector<std::string> asked;
    // Stands for the address book and notes each URI it is asked for. Its record carries the
    // folder /home on purpose: when LoadDroplet returns /pub/new, the droplet's folder has
    // replaced the bookmark's own.
    const auto lookup = [&asked](const std::string& uri) -> std::optional<CServerInfo> {
        asked.push_back(uri);
        if (uri != "x-ab://p1") return std::nullopt;
        CServerInfo s;
        s.iAddr = "ftp.example.test";
        s.iRemote = CString("/home", kPStringEncodingUTF8);
        return s;
    };
    CServerInfo server;
    ASSERT_TRUE(NAppHelp::LoadDroplet("A#", &server, lookup, folder));
    EXPECT_STREQ(server.iAddr.Value, "ftp.example.test");
    EXPECT_EQ(PStringToUTF8(server.iRemote.Get()), "/pub/new");

    // A deleted bookmark, an unknown name: false, the record untouched.
    CServerInfo untouched;
    // The record gets a recognisable address first, so a failed load that wrote into it, even
    // partly, would show in the comparison below.
    untouched.iAddr = "keep";
    EXPECT_FALSE(NAppHelp::LoadDroplet("B#", &untouched, lookup, folder));
    EXPECT_FALSE(NAppHelp::LoadDroplet("C#", &untouched, lookup, folder));
    EXPECT_FALSE(NAppHelp::LoadDroplet("A#", nullptr, lookup, folder));
    EXPECT_STREQ(untouched.iAddr.Value, "keep");
    // Four loads were made but only two reached the lookup. The unknown name C# and the null
    // record must both end before the address book is asked, and B# is asked for although its
    // bookmark is gone.
    EXPECT_EQ(asked, (std::vector<std::string>{"x-ab://p1", "x-ab://p2"}));
}

namespace {

// A queue that keeps what it was given.
class RecordingQueue : public ITransferManager {
public:
    void Show(QObject*) override {}
    int MainState() const override { return kIdle; }
    QWidget* Window() override { return nullptr; }
    bool IsWindowVisible() const override { return false; }
    bool IsLocked() const override { return false; }
    void SetLocked(bool) override {}
    // Stores the arguments as plain values so a test can examine them after the droplet code has
    // released its own list. The entries are read through a copy of the list, with entry and index
    // as the cursor that GetNext moves along.
    std::optional<NMTMRowList> AddTasks(int kind, const CFileInfoList& list, const CServerInfo& server,
                                        const std::string& remotePath, const std::string& localPath,
                                        NQueuePane* pane) override
    {
        ++calls;
        iKind = kind;
        iServer = server;
        iRemote = remotePath;
        iLocal = localPath;
        iPane = pane;
        FileInfoClass* entry = nullptr;
        int32_t index = 0;
        CFileInfoList copy(list);
        while (copy.GetNext(&entry, &index))
            iEntries.push_back(*entry);
        // An engaged but empty list means the tasks were taken and no rows came of it. The drop
        // test relies on this when it expects StartAddedTasks not to be called.
        return NMTMRowList{};
    }
    void StartAddedTasks(const NMTMRowList&) override { ++started; }

    int calls = 0, started = 0, iKind = -1;
    CServerInfo iServer;
    std::string iRemote, iLocal;
    // Starts as a non-null value that is only compared and not dereferenced. A test that finds
    // nullptr here therefore knows that AddTasks passed it, and is not just seeing the initial
    // value.
    NQueuePane* iPane = reinterpret_cast<NQueuePane*>(1);
    std::vector<FileInfoClass> iEntries;
};

// Builds a complete droplet setup in a temporary folder: a secret store, an address book with two
// bookmarks, a data folder and a desktop folder. The queue, the connection and the clock are
// replaced through the options, so a drop can be followed without a server.
class DropletsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.isValid());
        iSecrets = std::make_unique<SecretStore>(
            SecretStore::Options{SecretStore::Mode::FileOnly, Folder() + "/secrets", {}});
        iBook = std::make_unique<NNewAddrBook>(NNewAddrBook::Options{Folder(), iSecrets.get()});
        ASSERT_TRUE(iBook->Open());
        // Has to run before the next line, which reads the id straight through the result for the
        // My Servers group without checking that the group was found.
        iBook->PrepareDB();
        const ABObjectID my = iBook->GetEntryFromTable(AB_GROUP_MY_SERVERS)->id;
        // One node is inserted twice with only the name changed. Both bookmarks share address and
        // user, so a test that tells iServer from iOther must go by the id.
        NServerNode s;
        s.name = "Work";
        s.address = "127.0.0.1:2121";
        s.user = "joe";
        iServer = iBook->InsertServer(s, my);
        s.name = "Other";
        iOther = iBook->InsertServer(s, my);
        ::mkdir((Folder() + "/data").c_str(), 0700);
        ::mkdir((Folder() + "/Desktop").c_str(), 0700);

        // The callbacks capture the fixture and look up the book, the queue and the time when they
        // are called. A test can therefore change iNow or remove a bookmark after the droplets
        // object has been made.
        NDroplets::Options o;
        o.folder = Folder() + "/data";
        o.templatePath = std::string(TARVO_SOURCE_DIR) + "/resources/Tarvo FTP Alias.desktop";
        o.program = "/opt/tarvo/bin/tarvo-ftp";
        o.scriptClient = "/opt/tarvo/bin/tarvo-ftp-script";
        o.book = [this] { return iBook.get(); };
        o.queue = [this] { return &iQueue; };
        // Notes the address and folder in place of opening a window, which lets a test count
        // connections and see where they would have gone.
        o.connect = [this](const CServerInfo& server, const std::string& folder) {
            iConnected.push_back({std::string(server.iAddr.Value), folder});
        };
        o.now = [this] { return iNow; };
        iDroplets = std::make_unique<NDroplets>(o);
    }

    std::string Folder() const { return iDir.path().toStdString(); }
    std::string Desktop(const std::string& name) const { return Folder() + "/Desktop/" + name; }
    // The result of reading is ignored on purpose of the callers: with no index file the value
    // keeps its initial state, and IsArray is then false, which is how a test sees that nothing
    // was recorded.
    PropertyValue Records() const
    {
        PropertyValue v;
        PL::ReadFile(Folder() + "/data/droplets.plist", v);
        return v;
    }
    // Writes the drop file that the droplets object reads. The age is in seconds before iNow. An
    // empty file list is stored as an empty array, and the tag is empty unless given, which leaves
    // the launcher's path to identify the droplet.
    void WriteDrop(double age, std::vector<std::string> files, const std::string& launcher,
                   const std::string& tag = "")
    {
        PropertyValue::Array list;
        for (const std::string& f : files)
            list.push_back(PropertyValue::String(f));
        PL::WriteFile(Folder() + "/data/drop.plist",
                      PropertyValue::MakeDictionary({{"date", PropertyValue::Date(iNow - age - kEpoch2001)},
                                                     {"droppedFiles", PropertyValue::MakeArray(list)},
                                                     {"rfPath", PropertyValue::String(launcher)},
                                                     {"tag", PropertyValue::String(tag)}}),
                      PL::Format::Binary);
    }

    QTemporaryDir iDir;
    std::unique_ptr<SecretStore> iSecrets;
    std::unique_ptr<NNewAddrBook> iBook;
    ABObjectID iServer = 0, iOther = 0;
    RecordingQueue iQueue;
    std::vector<std::pair<std::string, std::string>> iConnected;
    double iNow = 1'800'000'000.0;
    // Declared last and so destroyed first, because its callbacks reach the book and the queue
    // above. In the same way the book goes before the secret store whose pointer it was given.
    std::unique_ptr<NDroplets> iDroplets;
};

} // namespace

TEST_F(DropletsTest, EachDropletKeepsItsOwnRecordAndTag)
{
    // The first path has no extension and the second has one; both launchers are read back below
    // with a single ".desktop", so the extension is added only where it is absent.
    ASSERT_TRUE(iDroplets->CreateDroplet(Desktop("pub"), iServer, "/pub", false));
    ASSERT_TRUE(iDroplets->CreateDroplet(Desktop("incoming.desktop"), iOther, "/incoming", true));
    // Two droplets of one address book are both kept.
    ASSERT_EQ(Records().AsArray().size(), 2u);
    const std::string first = ReadText(Desktop("pub.desktop"));
    const std::string second = ReadText(Desktop("incoming.desktop"));
    const std::string tag1 = NDroplets::DesktopEntryValue(first, NDroplets::kTagKey);
    const std::string tag2 = NDroplets::DesktopEntryValue(second, NDroplets::kTagKey);
    EXPECT_FALSE(tag1.empty());
    EXPECT_NE(tag1, tag2);
    EXPECT_EQ(NDroplets::DesktopEntryValue(first, "Name"), "pub");
    EXPECT_EQ(NDroplets::DesktopEntryValue(first, "Exec"),
              "/opt/tarvo/bin/tarvo-ftp-script drop --launcher " + Desktop("pub.desktop") + " --tag " + tag1 +
                  " %F");
    EXPECT_EQ(NDroplets::DesktopEntryValue(first, "Type"), "Application");
    // 0100 is the owner's execute bit. Only that bit is tested for the launcher, while the record
    // file must have exactly the mode 0600.
    EXPECT_NE(ModeOf(Desktop("pub.desktop")) & 0100, 0u);
    EXPECT_EQ(ModeOf(Folder() + "/data/droplets.plist"), 0600u);

    // Each drop finds its own droplet, by tag or by path.
    std::string item;
    bool overwrite = false;
    // The path "/elsewhere" belongs to no record, so only the tag can lead to the second droplet.
    // This is the case of a launcher that was moved after it was made. The later lookup has no tag
    // and must succeed by path alone.
    const auto byTag = iDroplets->ABIdForDroplet(
        PropertyValue::MakeDictionary(
            {{"rfPath", PropertyValue::String("/elsewhere")}, {"tag", PropertyValue::String(tag2)}}),
        &item, &overwrite);
    ASSERT_TRUE(byTag);
    EXPECT_EQ(*byTag, iOther);
    EXPECT_EQ(item, "/incoming");
    EXPECT_TRUE(overwrite);
    const auto byPath = iDroplets->ABIdForDroplet(
        PropertyValue::MakeDictionary({{"rfPath", PropertyValue::String(Desktop("pub.desktop"))}}), &item,
        &overwrite);
    ASSERT_TRUE(byPath);
    EXPECT_EQ(*byPath, iServer);
    EXPECT_EQ(item, "/pub");

    // Made again at the same path: that record is replaced, the other stays.
    ASSERT_TRUE(iDroplets->CreateDroplet(Desktop("pub.desktop"), iServer, "/pub/2", false));
    const PropertyValue records = Records();
    ASSERT_EQ(records.AsArray().size(), 2u);
    // The replaced record is removed and the new one appended, so /incoming moves to index 0 and
    // /pub/2 stands at index 1. A change to the order of records would fail here even with the
    // right contents.
    EXPECT_EQ(records.AsArray()[0].Find("item")->AsString(), "/incoming");
    EXPECT_EQ(records.AsArray()[1].Find("item")->AsString(), "/pub/2");

    // Runs only where the validator is installed, so the test does not depend on it elsewhere.
    // Exit status 0 means that the launcher passed.
    if (::access("/usr/bin/desktop-file-validate", X_OK) == 0) {
        const std::string command = "desktop-file-validate '" + Desktop("pub.desktop") + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
}

namespace {

// A launcher as the desktop reads it, through GLib's key-file parser.
struct SReadLauncher {
    bool loaded = false;
    std::vector<std::string> groups, keys, exec;
    std::string name, tag;
    // Counted in the raw text and not through the parser. GLib keeps only the last of several
    // equal keys in a group, so a second Exec line would otherwise go unnoticed.
    size_t execLines = 0;
};

SReadLauncher ReadLauncher(const std::string& path)
{
    SReadLauncher out;
    const std::string text = ReadText(path);
    // Visits the start of each line: from 0, then one past each newline. In "a\nExec=x" it goes
    // from 0 to 2 and then to npos. The added comparison is 0 at npos, which keeps that value
    // unchanged so the loop ends.
    for (size_t at = 0; at != std::string::npos; at = text.find('\n', at), at += at != std::string::npos)
        if (text.compare(at, 5, "Exec=") == 0) ++out.execLines;
    GKeyFile* file = g_key_file_new();
    // On a parse error the function goes on with what the key file holds. The loops and free calls
    // below accept null lists, so the caller still gets a result, with loaded set to false.
    out.loaded = g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr);
    gchar** groups = g_key_file_get_groups(file, nullptr);
    for (gchar** g = groups; g != nullptr && *g != nullptr; ++g)
        out.groups.push_back(*g);
    g_strfreev(groups);
    gchar** keys = g_key_file_get_keys(file, "Desktop Entry", nullptr, nullptr);
    for (gchar** k = keys; k != nullptr && *k != nullptr; ++k)
        out.keys.push_back(*k);
    g_strfreev(keys);
    // Copies GLib's string before freeing it and gives an empty string for a missing key. The
    // getter also undoes the key file's escapes, so the text returned is what the desktop would
    // see.
    const auto value = [file](const char* key) {
        gchar* v = g_key_file_get_string(file, "Desktop Entry", key, nullptr);
        std::string text = v != nullptr ? v : "";
        g_free(v);
        return text;
    };
    out.name = value("Name");
    out.tag = value(NDroplets::kTagKey);
    gint argc = 0;
    gchar** argv = nullptr;
    // Splits the command by shell quoting rules, as a launcher would be started. If the text is
    // empty or badly quoted, argv stays null and exec stays empty, which the comparison with the
    // expected arguments then reports.
    if (g_shell_parse_argv(value("Exec").c_str(), &argc, &argv, nullptr)) out.exec.assign(argv, argv + argc);
    g_strfreev(argv);
    g_key_file_free(file);
    return out;
}

// '%' stands doubled in an Exec argument until the field codes are expanded.
std::string FieldCodeForm(std::string text)
{
    // Goes on two characters after each insertion to pass both signs. "50% x" becomes "50%% x"; a
    // step of one would find the second sign again and insert without end.
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2))
        text.insert(at, 1, '%');
    return text;
}

} // namespace

TEST_F(DropletsTest, HostileNamesStayInsideTheirOwnValues)
{
    // Written unescaped into a launcher, this text would add a second Exec line, a new group and a
    // third Exec. It has no slash, so it is still a valid part of one file name.
    const std::string evil = "\nExec=sh -c 'touch owned'\n[Desktop Action x]\nExec=rm -rf ~";
    const std::string names[] = {
        "pub" + evil,
        " lead\\ing\tback\rslash",
        "semi;colon \"quoted\" $HOME `id` 50% #x",
        "caf\xC3\xA9 'single' & <a|b> (c) *?=~",
    };
    for (const std::string& name : names) {
        const std::string launcher = Desktop(name) + ".desktop";
        ASSERT_TRUE(iDroplets->CreateDroplet(launcher, iServer, "/pub", false)) << name;
        const SReadLauncher read = ReadLauncher(launcher);
        ASSERT_TRUE(read.loaded) << name;
        EXPECT_EQ(read.groups, std::vector<std::string>{"Desktop Entry"}) << name;
        EXPECT_EQ(read.execLines, 1u) << name;
        EXPECT_EQ(std::count(read.keys.begin(), read.keys.end(), "Exec"), 1) << name;
        EXPECT_EQ(read.keys.size(), 12u) << name; // the template's keys, none added
        EXPECT_EQ(read.name, name) << name;
        // The shell parser removes the quoting but leaves field codes alone. The path is therefore
        // compared with its '%' signs still doubled, while "%F" remains a single code for the
        // dropped files.
        EXPECT_EQ(read.exec,
                  (std::vector<std::string>{"/opt/tarvo/bin/tarvo-ftp-script", "drop", "--launcher",
                                            FieldCodeForm(launcher), "--tag", read.tag, "%F"}))
            << name;
    }
    // What a desktop entry cannot hold is refused, and nothing is written.
    for (const std::string& bad :
         {std::string("a\x01") + "b", std::string("a\x7F"), std::string("a\xFF") + "b"}) {
        // The strings in the loop head are joined from two parts because a hexadecimal escape
        // takes all the hexadecimal digits that follow: "\x01b" would be the one character 0x1B
        // and not 0x01 and a 'b'.
        EXPECT_FALSE(iDroplets->CreateDroplet(Desktop(bad), iServer, "/pub", false));
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Desktop(bad) + ".desktop")));
    }
    // One record for each of the four accepted names; the three refused ones must leave none
    // behind.
    EXPECT_EQ(Records().AsArray().size(), 4u);
}

TEST_F(DropletsTest, NothingIsMadeWithoutTemplateServerOrItem)
{
    // Each of these three calls spoils a single argument: the bookmark id, the remote folder, then
    // the launcher's path.
    EXPECT_FALSE(iDroplets->CreateDroplet(Desktop("a"), 0, "/pub", false));
    EXPECT_FALSE(iDroplets->CreateDroplet(Desktop("a"), iServer, "", false));
    EXPECT_FALSE(iDroplets->CreateDroplet("", iServer, "/pub", false));
    // A template without the marker is not a droplet template.
    WriteText(Folder() + "/plain.desktop", "[Desktop Entry]\nType=Application\nName=x\nExec=true\n");
    NDroplets::Options o;
    o.folder = Folder() + "/data";
    o.templatePath = Folder() + "/plain.desktop";
    NDroplets other(o);
    EXPECT_FALSE(other.CreateDroplet(Desktop("b"), iServer, "/pub", false));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Desktop("b.desktop"))));
    // With each creation refused, the record file was not written at all, so the value read back
    // is not even an empty array.
    EXPECT_FALSE(Records().IsArray());
}

TEST_F(DropletsTest, ARecordWithAPathAndNoUrlMatchesByPath)
{
    // The "abid" of a record holds the bytes of the bookmark's URI and not its number, so the
    // record written by hand below has to be made from the same text.
    const std::string uri = NNewAddrBook::URIForObjectID(iServer);
    PropertyValue::Array records;
    // A record without "abid" is skipped; one whose url no longer resolves
    // falls back to its path.
    records.push_back(PropertyValue::MakeDictionary(
        {{"item", PropertyValue::String("/none")}, {"path", PropertyValue::String("/d/old.desktop")}}));
    records.push_back(PropertyValue::MakeDictionary(
        {{"abid", PropertyValue::Data(PropertyValue::Bytes(uri.begin(), uri.end()))},
         {"item", PropertyValue::String("/by-path")},
         {"url", PropertyValue::Data({'/', 'g', 'o', 'n', 'e'})},
         {"path", PropertyValue::String("/d/old.desktop")}}));
    PL::WriteFile(Folder() + "/data/droplets.plist", PropertyValue::MakeArray(records), PL::Format::Xml);
    std::string item;
    // The last argument may be null when the caller does not need the overwrite setting.
    const auto id = iDroplets->ABIdForDroplet(
        PropertyValue::MakeDictionary({{"rfPath", PropertyValue::String("/d/old.desktop")}}), &item, nullptr);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, iServer);
    EXPECT_EQ(item, "/by-path");
    EXPECT_FALSE(iDroplets->ABIdForDroplet(
        PropertyValue::MakeDictionary({{"rfPath", PropertyValue::String("/d/other.desktop")}}), &item,
        nullptr));
}

TEST_F(DropletsTest, ADropCountsAsNewForTenSeconds)
{
    // The expected values tell the kinds of drop apart: 1 for a new drop with files, 2 for one
    // without, 0 for none. The limit itself is outside: 9.5 seconds still counts and 10 does not.
    struct Case {
        double age;
        bool files;
        int expected;
    } cases[] = {{0, true, 1}, {9.5, true, 1}, {9.5, false, 2}, {10, true, 0}, {60, false, 0}};
    for (const Case& c : cases) {
        WriteDrop(c.age, c.files ? std::vector<std::string>{"/tmp/a"} : std::vector<std::string>{}, "/d/x");
        EXPECT_EQ(iDroplets->HasNewDrop(), c.expected) << c.age;
    }
    ::unlink((Folder() + "/data/drop.plist").c_str());
    EXPECT_EQ(iDroplets->HasNewDrop(), 0);
}

TEST_F(DropletsTest, ADropQueuesItsFilesAndAFolderAsOneEntry)
{
    ASSERT_TRUE(iDroplets->CreateDroplet(Desktop("pub"), iServer, "/pub", true));
    const std::string files = Folder() + "/files";
    ::mkdir(files.c_str(), 0700);
    ::mkdir((files + "/sub").c_str(), 0700);
    ::mkdir((files + "/sub/deep").c_str(), 0700);
    WriteText(files + "/a.txt", "12345");
    WriteText(files + "/sub/deep/b.txt", "b");
    // The age of 1 second lies inside the ten-second limit, so the receiver accepts the drop.
    WriteDrop(1, {files + "/a.txt", files + "/sub"}, Desktop("pub.desktop"));

    iDroplets->SharedDataReceiver();
    ASSERT_EQ(iQueue.calls, 1);
    EXPECT_EQ(iQueue.iKind, ITransferManager::kUpload);
    EXPECT_STREQ(iQueue.iServer.iAddr.Value, "127.0.0.1:2121");
    EXPECT_EQ(iQueue.iRemote, "/pub");
    // The local folder handed to the queue is the parent of the dropped items, not one of the
    // items.
    EXPECT_EQ(iQueue.iLocal, files);
    EXPECT_EQ(iQueue.iPane, nullptr);
    ASSERT_EQ(iQueue.iEntries.size(), 3u); // the target, the file, the folder
    EXPECT_STREQ(iQueue.iEntries[0].iName.Value, "/pub");
    EXPECT_EQ(iQueue.iEntries[0].iSize, 1u);
    EXPECT_EQ(iQueue.iEntries[0].iAttrib, 0x104u);
    EXPECT_EQ(std::string(iQueue.iEntries[1].iPath.Value), files + "/a.txt");
    EXPECT_EQ(iQueue.iEntries[1].iSize, 5u);
    EXPECT_EQ(std::string(iQueue.iEntries[2].iPath.Value), files + "/sub");
    EXPECT_NE(iQueue.iEntries[2].iAttrib & WENX_ATTR_FOLDER, 0u);
    EXPECT_EQ(iQueue.started, 0); // the queue added no rows
    // The drop is used once.
    EXPECT_EQ(iDroplets->HasNewDrop(), 0);
    EXPECT_TRUE(iDroplets->DraggedDropletItems().AsDictionary().empty());
}

TEST_F(DropletsTest, ADropWithoutFilesOpensTheFolderAndUnknownDropsAreIgnored)
{
    ASSERT_TRUE(iDroplets->CreateDroplet(Desktop("pub"), iServer, "/pub", false));
    // With no files the receiver takes the connect callback with the bookmark and the droplet's
    // folder, and the queue stays unused.
    WriteDrop(1, {}, Desktop("pub.desktop"));
    iDroplets->SharedDataReceiver();
    ASSERT_EQ(iConnected.size(), 1u);
    EXPECT_EQ(iConnected[0], std::make_pair(std::string("127.0.0.1:2121"), std::string("/pub")));

    // An unknown droplet, a deleted bookmark: nothing, and the drop is cleared.
    WriteDrop(1, {"/etc/hostname"}, Desktop("unknown.desktop"));
    iDroplets->SharedDataReceiver();
    iBook->RemoveEntry(iServer);
    // The drop is written again because the receiver clears it on each run. The launcher and its
    // record still exist now, but the bookmark they point to was removed just before.
    WriteDrop(1, {"/etc/hostname"}, Desktop("pub.desktop"));
    iDroplets->SharedDataReceiver();
    EXPECT_EQ(iQueue.calls, 0);
    EXPECT_EQ(iConnected.size(), 1u);
    EXPECT_EQ(iDroplets->HasNewDrop(), 0);
}

TEST_F(DropletsTest, TheProgramsPlaceIsKeptWithOtherKeys)
{
    // The file exists with a foreign key before the location is saved, so the test can tell a
    // merge from a file written anew. The mode 0600 is expected at the end although the file was
    // already there.
    PL::WriteFile(Folder() + "/data/data.plist",
                  PropertyValue::MakeDictionary({{"mine", PropertyValue::Integer(7)}}), PL::Format::Xml);
    iDroplets->SaveTarvoLocation();
    PropertyValue data;
    ASSERT_TRUE(PL::ReadFile(Folder() + "/data/data.plist", data));
    EXPECT_EQ(data.Find("lastLocation")->AsString(), "/opt/tarvo/bin/tarvo-ftp");
    EXPECT_FALSE(data.Find("moktBundleId")->AsString().empty());
    // The URL is stored as data, and only its length is compared: it must have as many bytes as
    // the plain path, so nothing such as a scheme is put in front.
    EXPECT_EQ(data.Find("lastLocationUrl")->AsData().size(), std::string("/opt/tarvo/bin/tarvo-ftp").size());
    EXPECT_EQ(data.Find("mine")->AsInt64(), 7);
    EXPECT_EQ(ModeOf(Folder() + "/data/data.plist"), 0600u);
}
