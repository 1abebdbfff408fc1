/*
 * Fetches published records over TCP and turns them into address book entries. GetABFromServer
 * connects through ConnectSense, feeds each received chunk to NPABFrames and returns the
 * dictionaries collected there. ServerNodeWithPABValues then maps one dictionary to a node,
 * reading its data values through ReadText and ReadUnsigned. A value that is missing, of the wrong
 * type or too short is passed over, so one odd field does not cost the record.
 */
#include "NPABReader.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "PasswordScrambler.h"
#include "XString.h"

namespace PL = tarvo::foundation;
using PL::PropertyValue;

// Appends the bytes, then takes every complete frame off the front and leaves a partial one for
// the next call. With 10 bytes held and a length of 3, the frame is 7 bytes and the last 3 move to
// the front.
bool NPABFrames::Add(const char* bytes, size_t n)
{
    if (n > Room()) return false;
    std::memcpy(iBuffer + iUsed, bytes, n);
    iUsed += n;
    // Five bytes are the length and at least one byte of content.
    while (iUsed >= 5) {
        uint32_t be = 0;
        std::memcpy(&be, iBuffer, 4);
        const uint32_t length = ntohl(be);
        // This has to come before the wait for more bytes: a longer frame could never fit beside
        // its length, so the buffer would fill without completing it.
        if (length > kMaxFrame) return false;
        const size_t frame = length + 4;
        if (iUsed < frame) break;
        PropertyValue v;
        // A frame that doesn't parse is still removed by its length, which keeps the stream in
        // step for the next one.
        if (PL::PropertyList::Parse(iBuffer + 4, length, v) && v.IsDictionary())
            iRecords.push_back(std::move(v));
        std::memmove(iBuffer, iBuffer + frame, iUsed - frame);
        iUsed -= frame;
    }
    return true;
}

// The socket is made non-blocking so that connect returns at once and poll can bound the wait. The
// old flags come back only on success; after -1 the socket is fit only for closing, which
// GetABFromServer does.
int NPABReader::ConnectSense(int s, const std::string& ipv4, int port, double seconds)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    // The range check matters because the cast above would turn 65536 into port 0.
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, ipv4.c_str(), &a.sin_addr) != 1) return -1;
    const int flags = fcntl(s, F_GETFL);
    fcntl(s, F_SETFL, flags | O_NONBLOCK);
    int result = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (result != 0) {
        if (errno != EINPROGRESS) return -1;
        pollfd p{s, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) return -1;
        // poll also reports a refused connection as ready, so only SO_ERROR tells whether the
        // connect succeeded.
        int error = 0;
        socklen_t len = sizeof error;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return -1;
    }
    fcntl(s, F_SETFL, flags);
    return 0;
}

// A failed connect gives an empty list, not nullopt, and a read cut short by an error or the time
// limit gives the records that arrived before it.
std::optional<std::vector<PropertyValue>> NPABReader::GetABFromServer(const std::string& ipv4, int port,
                                                                      Limits limits)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return std::nullopt;
    NPABFrames frames;
    using Clock = std::chrono::steady_clock;
    // The total time runs from before the connect: if that takes 5 of 20 seconds, 15 remain for
    // reading.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<int>(limits.totalSeconds * 1000));
    if (ConnectSense(s, ipv4, port, limits.connectSeconds) == 0) {
        char chunk[NPABFrames::kBufferSize];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{s, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) break;
            // Room is at most the size of chunk and never 0 here, since what Add leaves behind is
            // an incomplete frame of under 2048 bytes. A zero-byte recv would look like the end of
            // the stream.
            const ssize_t n = recv(s, chunk, frames.Room(), 0);
            if (n <= 0 || !frames.Add(chunk, static_cast<size_t>(n))) break;
        }
    }
    close(s);
    return std::move(frames.Records());
}

namespace {

// A non-null result holds at least one byte; missing, empty and non-data values all give null.
const PropertyValue::Bytes* DataOf(const PropertyValue& dict, const char* key)
{
    const PropertyValue* v = dict.Find(key);
    return v && v->IsData() && !v->AsData().empty() ? &v->AsData() : nullptr;
}

// ASCII text up to the first zero byte.
bool ReadText(const PropertyValue& dict, const char* key, std::string& out)
{
    const PropertyValue::Bytes* d = DataOf(dict, key);
    if (!d) return false;
    std::string t(d->begin(), d->end());
    // The bytes 'a', 'b', 0, 'c' give "ab". The string's own terminator stops strlen when the data
    // has no zero byte.
    t.resize(std::strlen(t.c_str()));
    out = t;
    return true;
}

// Little-endian unsigned of exactly the given width; shorter data is ignored.
bool ReadUnsigned(const PropertyValue& dict, const char* key, size_t width, uint64_t& out)
{
    const PropertyValue::Bytes* d = DataOf(dict, key);
    if (!d || d->size() < width) return false;
    out = 0;
    // The bytes 16 00 (hex) with width 2 give 22; bytes past the width are not read.
    for (size_t i = 0; i < width; ++i)
        out |= static_cast<uint64_t>((*d)[i]) << (8 * i);
    return true;
}

} // namespace

NServerNode NPABReader::ServerNodeWithPABValues(const PropertyValue& dict, ABObjectID parent,
                                                std::string* receivedPass)
{
    NServerNode n;
    n.parent = parent;
    // PublishedDictionary sends no proxy keys, so the node starts explicitly without a proxy.
    n.proxy = 0;
    n.proxySet = false;
    n.proxyVal.clear();
    if (const PropertyValue* v = dict.Find("name"); v && v->IsString() && !v->AsString().empty())
        n.name = v->AsString();
    if (const PropertyValue* v = dict.Find("remote"); v && v->IsString() && !v->AsString().empty())
        n.rfolder = v->AsString();
    ReadText(dict, "localN", n.lfolder);
    ReadText(dict, "addr", n.address);
    ReadText(dict, "user", n.user);
    ReadText(dict, "HttpUrl", n.http);
    // The password is unscrambled only for a caller that asks for it, and it goes to receivedPass,
    // never into the node.
    std::string pass;
    if (receivedPass && ReadText(dict, "pass", pass)) {
        XString x(pass.c_str());
        UnscramblePassword(x);
        *receivedPass = x.Value ? x.Value : "";
    }
    uint64_t u = 0;
    // A missing value and 0 both become 1. The fields below instead keep the node's default when
    // their value is absent.
    n.osType = ReadUnsigned(dict, "OSType", 2, u) && u >= 1 ? static_cast<int>(u) : 1;
    if (ReadUnsigned(dict, "alive", 1, u)) n.keepAlive = u != 0;
    if (ReadUnsigned(dict, "keepsec", 2, u)) n.keepAliveVal = static_cast<int>(u);
    if (ReadUnsigned(dict, "passive", 1, u)) n.passive = u != 0;
    if (ReadUnsigned(dict, "percent", 1, u)) n.convertNN = u != 0;
    if (ReadUnsigned(dict, "setperm", 1, u)) n.chmod = u != 0;
    if (ReadUnsigned(dict, "permval", 2, u)) n.chmodVal = static_cast<int>(u);
    if (ReadUnsigned(dict, "protc", 1, u)) n.protC = u != 0;
    if (ReadUnsigned(dict, "protocol", 2, u)) n.protocol = static_cast<int>(u);
    if (ReadUnsigned(dict, "unicode", 4, u)) n.encoding = static_cast<int64_t>(u);
    return n;
}
