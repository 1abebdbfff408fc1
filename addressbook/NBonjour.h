#pragma once
// Browses one DNS-SD service type through avahi-daemon, resolves what it
// finds over IPv4 and reports each found or vanished service to its
// delegate, always on the main thread. Without a daemon nothing is found
// and one trace line says why.
//
//     NBonjour b;
//     b.SetDelegate(this);
//     b.SearchForServicesOfType("_ssh._tcp.", "RDV");
//     ...
//     b.Terminate();
#include <cstdint>
#include <memory>
#include <string>

// One report: a resolved service, or one that went away (spec "rmv_addr").
struct NBonjourHost {
    std::string name;
    std::string doma;
    std::string spec;  // own type: its service text; other types: the default text
    std::string addr;  // found only: dotted IPv4
    uint16_t port = 0; // found only

    bool Removed() const { return spec == kRemoved; }
    static constexpr const char* kRemoved = "rmv_addr";
};

class NBonjourDelegate {
public:
    virtual ~NBonjourDelegate() = default;
    // Main thread; userData is the one given to the search.
    virtual void AddFoundHost(const NBonjourHost& host, const std::string& userData) = 0;
};

class NBonjour {
public:
    NBonjour();
    ~NBonjour(); // Terminate()

    NBonjour(const NBonjour&) = delete;
    NBonjour& operator=(const NBonjour&) = delete;

    void SetDelegate(NBonjourDelegate* delegate);
    // Starts browsing the type in the default domain; a running search is
    // switched to the new type (found services of the old one are dropped).
    void SearchForServicesOfType(const std::string& type, const std::string& userData = {});
    // Stops browsing and resolving; no report follows.
    void Stop();
    // Stop and detach the delegate; owners call it before dropping the object.
    void Terminate();

    std::string ServiceType() const;
    // Whether the daemon is browsing for us (any thread).
    bool Searching() const;

    // The program's own service type and its default service text.
    static constexpr const char* kOwnType = "_tarvoftp._tcp.";
    static std::string DefaultServiceText();

    struct Impl;

private:
    std::shared_ptr<Impl> iImpl;
};
