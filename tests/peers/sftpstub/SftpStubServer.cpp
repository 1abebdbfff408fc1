// A hostile SFTP server for the tests: speaks version 3 of the file transfer
// protocol on stdin and stdout, as an SSH server's subsystem, and misbehaves
// as its mode says:
//
//   tarvo_sftp_stub endless-listing      READDIR answers entries for ever
//   tarvo_sftp_stub stall-read SIZE AT   the file "stall.bin" (SIZE bytes) is
//                                        served up to offset AT; the reply
//                                        that reaches past AT stops halfway,
//                                        and the server sends nothing more
//
// Every session starts in "/stub", a folder of one file, "stall.bin", whose
// byte i is (i * 31 + 7) & 0xff.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A type is the single byte that follows the length prefix. Values up to 17 are requests or the
// opening handshake, those from 101 up are replies; a request type not listed here falls to the
// default case of Answer.
enum : uint8_t {
    kInit = 1,
    kVersion = 2,
    kOpen = 3,
    kClose = 4,
    kRead = 5,
    kLstat = 7,
    kFstat = 8,
    kOpendir = 11,
    kReaddir = 12,
    kRealpath = 16,
    kStat = 17,
    kStatus = 101,
    kHandle = 102,
    kData = 103,
    kName = 104,
    kAttrs = 105,
};

enum : uint32_t { kOk = 0, kEof = 1, kNoSuchFile = 2, kUnsupported = 8 };

// Each flag announces a field, and the fields must follow in the order size, permissions, times.
// Owner ids are not flagged, so Attributes writes none.
constexpr uint32_t kAttrSize = 0x1, kAttrPermissions = 0x4, kAttrTimes = 0x8;
constexpr const char* kHome = "/stub";
constexpr const char* kFileName = "stall.bin";

// The default stallAt can't be exceeded by an offset, so a mode that leaves it alone never stalls.
// With endless-listing fileSize stays 0 and each read meets the end of the file.
struct Mode {
    bool endlessListing = false;
    uint64_t fileSize = 0;
    uint64_t stallAt = UINT64_MAX;
};

// Loops because a read from a pipe may return only part of what was asked for. End of input and an
// error both give false; a length of 0 succeeds without reading.
bool ReadAll(void* data, size_t length)
{
    auto* p = static_cast<char*>(data);
    while (length > 0) {
        const ssize_t n = ::read(0, p, length);
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(const std::string& data)
{
    const char* p = data.data();
    size_t length = data.size();
    while (length > 0) {
        const ssize_t n = ::write(1, p, length);
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The fields of one request.
class Reader {
public:
    // Takes the fields in wire order from the bytes after the type. Running past the end does not
    // fail: numbers are filled with zero bytes and strings come out short or empty.
    explicit Reader(std::string body) : iBody(std::move(body)) {}
    uint8_t Byte() { return iAt < iBody.size() ? static_cast<uint8_t>(iBody[iAt++]) : 0; }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | Byte();
        return v;
    }
    uint64_t U64()
    {
        // The high half is read in its own statement because the operands of | have no fixed order
        // of evaluation, and the two calls could otherwise swap halves.
        const uint64_t high = U32();
        return (high << 32) | U32();
    }
    std::string Text()
    {
        const uint32_t length = U32();
        // substr throws when its start lies past the end, hence the clamp. iAt still moves by the
        // announced length, so after a string cut short the later fields read as zero.
        std::string s = iBody.substr(std::min(iAt, iBody.size()), length);
        iAt += length;
        return s;
    }

private:
    std::string iBody;
    size_t iAt = 0;
};

// One reply.
class Writer {
public:
    // The body starts with the type; the other methods append big-endian fields and return the
    // writer, so a chain of calls reads in wire order.
    explicit Writer(uint8_t type) { Byte(type); }
    Writer& Byte(uint8_t v)
    {
        iBody.push_back(static_cast<char>(v));
        return *this;
    }
    Writer& U32(uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            Byte(static_cast<uint8_t>(v >> shift));
        return *this;
    }
    Writer& U64(uint64_t v) { return U32(static_cast<uint32_t>(v >> 32)).U32(static_cast<uint32_t>(v)); }
    Writer& Text(const std::string& s)
    {
        U32(static_cast<uint32_t>(s.size()));
        iBody += s;
        return *this;
    }
    Writer& Attributes(bool folder, uint64_t size)
    {
        U32(kAttrSize | kAttrPermissions | kAttrTimes).U64(size);
        // The modes are octal: a folder with rwxr-xr-x and a regular file with rw-r--r--. Both
        // times fall on 14 November 2023, the date EndlessListing prints in its long names.
        return U32(folder ? 040755 : 0100644).U32(1700000000).U32(1700000000);
    }
    // The length prefix and the body.
    std::string Packet() const
    {
        // The prefix counts the type byte but not itself. A version reply has 1 + 4 = 5 bytes of
        // body, so 9 bytes are sent.
        const auto n = static_cast<uint32_t>(iBody.size());
        const std::string length{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                                 static_cast<char>(n >> 8), static_cast<char>(n)};
        return length + iBody;
    }

private:
    std::string iBody;
};

std::string Status(uint32_t id, uint32_t code)
{
    // Version 3 ends a status with a message and a language tag, so two strings follow the code.
    return Writer(kStatus).U32(id).U32(code).Text(code == kOk ? "OK" : "failed").Text("").Packet();
}

// Each byte depends on its offset alone, so overlapping or unordered reads agree. At offset 10: 10
// * 31 + 7 = 317, and 317 & 0xff = 61.
std::string FileBytes(uint64_t offset, size_t length)
{
    std::string data(length, '\0');
    for (size_t i = 0; i < length; ++i)
        data[i] = static_cast<char>(((offset + i) * 31 + 7) & 0xff);
    return data;
}

bool IsFilePath(const std::string& path)
{
    return path == kFileName || path == std::string(kHome) + "/" + kFileName;
}

// Reads and drops requests until the client goes.
[[noreturn]] void StaySilent()
{
    char sink[4096];
    // Reading on keeps the client from blocking on a full pipe, so what it sees is a missing reply
    // and not a stuck write.
    while (::read(0, sink, sizeof sink) > 0) {
    }
    std::exit(0);
}

// The counter lives in the session and is not reset by OPENDIR, so names go on from reply to
// reply: entry-000000000 to entry-000000063, then entry-000000064 onwards.
std::string EndlessListing(uint32_t id, uint64_t* next)
{
    constexpr uint32_t kPerReply = 64;
    Writer w(kName);
    w.U32(id).U32(kPerReply);
    for (uint32_t i = 0; i < kPerReply; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "entry-%09llu", static_cast<unsigned long long>((*next)++));
        w.Text(name).Text(std::string("-rw-r--r--    1 stub stub 10 Nov 14  2023 ") + name);
        w.Attributes(false, 10);
    }
    return w.Packet();
}

struct Session {
    Mode mode;
    bool listed = false;
    uint64_t next = 0;
};

// With SIZE 100, AT 40 and reads of 32 bytes, the first read ends at 32 and is answered in full.
// The second ends at 64, past 40, so 22 of its 45 packet bytes go out and StaySilent never
// returns. A read ending exactly at AT is still served whole.
std::string ReadReply(Session& s, uint32_t id, Reader& r)
{
    // The handle is read only to reach the offset behind it; its value is not checked.
    r.Text();
    const uint64_t offset = r.U64();
    const uint32_t wanted = r.U32();
    // Must come before the subtraction below, which would wrap around for an offset past the end.
    if (offset >= s.mode.fileSize) return Status(id, kEof);
    const auto length = static_cast<size_t>(std::min<uint64_t>(wanted, s.mode.fileSize - offset));
    const std::string reply = Writer(kData).U32(id).Text(FileBytes(offset, length)).Packet();
    if (offset + length > s.mode.stallAt) {
        WriteAll(reply.substr(0, reply.size() / 2));
        StaySilent();
    }
    return reply;
}

std::string Answer(Session& s, uint8_t type, Reader& r)
{
    // Requests other than the handshake begin with an id, and the reply repeats it so that the
    // client can match the two.
    const uint32_t id = r.U32();
    switch (type) {
    case kRealpath: {
        const std::string path = r.Text();
        std::string resolved = path;
        // "." becomes "/stub" and "stall.bin" becomes "/stub/stall.bin"; an absolute path comes
        // back unchanged, whether or not it exists.
        if (path.empty() || path == ".")
            resolved = kHome;
        else if (path[0] != '/')
            resolved = std::string(kHome) + "/" + path;
        return Writer(kName).U32(id).U32(1).Text(resolved).Text(resolved).Attributes(true, 0).Packet();
    }
    case kStat:
    case kLstat: {
        const std::string path = r.Text();
        if (IsFilePath(path)) return Writer(kAttrs).U32(id).Attributes(false, s.mode.fileSize).Packet();
        if (path == kHome || path == "/") return Writer(kAttrs).U32(id).Attributes(true, 0).Packet();
        return Status(id, kNoSuchFile);
    }
    case kOpendir:
        // There is one listing state for the whole session, so opening a folder again starts its
        // listing afresh.
        s.listed = false;
        return Writer(kHandle).U32(id).Text("dir").Packet();
    case kReaddir:
        // Tested before the listed flag, so this mode never reaches the end-of-listing status.
        if (s.mode.endlessListing) return EndlessListing(id, &s.next);
        if (s.listed) return Status(id, kEof);
        s.listed = true;
        return Writer(kName)
            .U32(id)
            .U32(1)
            .Text(kFileName)
            .Text(kFileName)
            .Attributes(false, s.mode.fileSize)
            .Packet();
    case kOpen:
        if (!IsFilePath(r.Text())) return Status(id, kNoSuchFile);
        return Writer(kHandle).U32(id).Text("file").Packet();
    case kFstat:
        return Writer(kAttrs).U32(id).Attributes(false, s.mode.fileSize).Packet();
    case kRead:
        return ReadReply(s, id, r);
    case kClose:
        return Status(id, kOk);
    default:
        return Status(id, kUnsupported);
    }
}

bool ParseMode(int argc, char** argv, Mode* mode)
{
    const std::string name = argc > 1 ? argv[1] : "";
    if (name == "endless-listing") {
        mode->endlessListing = true;
        return true;
    }
    if (name == "stall-read" && argc > 3) {
        mode->fileSize = std::strtoull(argv[2], nullptr, 10);
        mode->stallAt = std::strtoull(argv[3], nullptr, 10);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    Session s;
    if (!ParseMode(argc, argv, &s.mode)) {
        std::fprintf(stderr, "usage: tarvo_sftp_stub endless-listing | stall-read SIZE AT\n");
        return 2;
    }
    for (;;) {
        uint8_t head[5];
        if (!ReadAll(head, sizeof head)) return 0;
        const uint32_t length =
            (uint32_t{head[0]} << 24) | (uint32_t{head[1]} << 16) | (uint32_t{head[2]} << 8) | head[3];
        if (length == 0 || length > 1024 * 1024) return 1;
        // The length includes the type byte already read into head, hence the minus one; the check
        // above keeps a length of 0 from wrapping here.
        std::string body(length - 1, '\0');
        if (!ReadAll(body.data(), body.size())) return 0;
        Reader r(body);
        // The handshake is handled apart from Answer because its body holds a version where other
        // requests have an id.
        const std::string reply = head[4] == kInit ? Writer(kVersion).U32(3).Packet() : Answer(s, head[4], r);
        if (!WriteAll(reply)) return 0;
    }
}
