#pragma once
// Reads the address book another computer publishes (NPABPublisher's
// frames). Plain blocking code with bounded waits, meant for a worker
// thread: 6 s to connect, 20 s in all; a frame over 2044 bytes ends the
// read, keeping the records before it.
//
//     auto dicts = NPABReader::GetABFromServer("10.0.0.7", 3823);
//     for (auto& d : dicts) nodes.push_back(NPABReader::ServerNodeWithPABValues(d, peer));
#include <optional>
#include <string>
#include <vector>

#include "addressbook/AddrBookModel.h"
#include "foundation/PropertyList.h"

// Collects frames from received bytes in a 2048-byte buffer.
class NPABFrames {
public:
    static constexpr size_t kBufferSize = 2048;
    static constexpr uint32_t kMaxFrame = kBufferSize - 4;

    // Takes received bytes (at most Room() of them); false once a frame is
    // too long to fit, which ends the read.
    bool Add(const char* bytes, size_t n);
    size_t Room() const { return kBufferSize - iUsed; }
    // The dictionaries parsed so far; frames that fail to parse are dropped.
    std::vector<tarvo::foundation::PropertyValue>& Records() { return iRecords; }

private:
    char iBuffer[kBufferSize] = {};
    size_t iUsed = 0;
    std::vector<tarvo::foundation::PropertyValue> iRecords;
};

class NPABReader {
public:
    struct Limits {
        double connectSeconds = 6;
        double totalSeconds = 20;
    };
    // The records read; nullopt when no socket could be made.
    static std::optional<std::vector<tarvo::foundation::PropertyValue>>
    GetABFromServer(const std::string& ipv4, int port, Limits limits);
    static std::optional<std::vector<tarvo::foundation::PropertyValue>>
    GetABFromServer(const std::string& ipv4, int port)
    {
        return GetABFromServer(ipv4, port, Limits{});
    }
    // 0 when connected within the limit, -1 otherwise.
    static int ConnectSense(int socket, const std::string& ipv4, int port, double seconds);
    // A received record as an entry of the peer (not stored). A received
    // password is kept in receivedPass, for the secret store when the user
    // copies the entry.
    static NServerNode ServerNodeWithPABValues(const tarvo::foundation::PropertyValue& dict,
                                               ABObjectID parent, std::string* receivedPass = nullptr);
};
