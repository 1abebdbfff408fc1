#pragma once
// NBaseClient: the base of the service partners of the cloud clients. A
// partner is made by its engine client (CBaseClient), starts the service's
// requests on the REST queue and, when a request (or a whole chain of them)
// has ended, stores its error text and wakes the engine client by writing
// one byte into the client's wake-up pipe (SendEOT).
//
// Each request belongs to one generation: the number the engine client
// gave the request when it started it (CBaseClient::BeginPartnerRequest).
// Once the client gave that request up (a stop, a disconnect) or started the
// next one, the old generation is dead: its completion neither sets the
// error nor wakes anybody, so it cannot fill or end the next command.
// Results travel in objects that the request and the waiting side share;
// the waiting side reads them only after its own wake-up.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CBaseClient;
class NBaseClient;

// The shared state of a client and its partner: the write end of the
// wake-up pipe and the generation the client waits for. Every operation
// takes one lock, so a completion never writes into a pipe being closed.
class CPartnerLink {
public:
    // Client side.
    void Attach(int writeFd);
    // No more wake-ups, whatever the generation.
    void Detach();
    // A new generation; bytes of older ones are drained from readFd.
    uint64_t Begin(int readFd);
    // The running generation is given up; its byte, if any, is drained.
    void Abandon(int readFd);

    // Partner side: runs step and writes the wake-up byte, under the lock,
    // only when generation is the running one. False when it is dead.
    bool Signal(uint64_t generation, const std::function<void()>& step);
    bool IsCurrent(uint64_t generation) const;
    uint64_t Current() const;
    // Runs step under the lock only while generation is running: progress
    // reports of a request end before its wait has been given up.
    bool RunIfCurrent(uint64_t generation, const std::function<void()>& step);

private:
    static void Drain(int readFd);

    mutable std::mutex iLock;
    int iWriteFd = -1;
    uint64_t iGeneration = 0;
};

// An error handed to a sign-in handler.
struct SSignInError {
    std::string domain;
    int64_t code = 0;
    std::string text;
};

// The sign-in handler: an error (none on success), the persistence string
// (the text to keep as the server's password: a reference into the secret
// store, never the secret itself) or none, and the partner.
using SignInHandler =
    std::function<void(const std::optional<SSignInError>& error,
                       const std::optional<std::string>& persistence, NBaseClient* partner)>;

class NBaseClient : public std::enable_shared_from_this<NBaseClient> {
public:
    // The base error domain of sign-ins.
    inline static constexpr const char* kSignInErrorDomain = "TarvoSignIn";

    explicit NBaseClient(CBaseClient* client);
    virtual ~NBaseClient();
    NBaseClient(const NBaseClient&) = delete;
    NBaseClient& operator=(const NBaseClient&) = delete;

    // Abstract operations: here only a diagnostic line (and, for the sign-in,
    // an immediate error -1 to the handler).
    // window: the owner's window (opaque here), handler: may be empty.
    virtual void RunSigninThenHandler(void* window, SignInHandler handler);
    virtual std::optional<std::string> SignedInUsername();
    virtual void CancelQuery();

    // Ends the request of generation: sets the error text (none: success)
    // and wakes the client, both only while the generation is running.
    bool Complete(uint64_t generation, std::optional<std::string> error);
    // The single wake-up byte of the running generation, without changing
    // the error.
    void SendEOT();
    // The generation the engine client is waiting for now.
    uint64_t Generation() const;
    bool IsCurrent(uint64_t generation) const;

    CBaseClient* iClient() const { return iClientPointer.load(); }
    void setIClient(CBaseClient* client);
    std::optional<std::string> iError() const;
    void setIError(std::optional<std::string> error);
    int64_t iErrorCode() const { return iErrorCodeValue.load(); }
    void setIErrorCode(int64_t code) { iErrorCodeValue = code; }

    std::shared_ptr<CPartnerLink> Link() const { return iLink; }

protected:
    // The diagnostic line of the abstract operations.
    static void NotForHere();

private:
    std::atomic<CBaseClient*> iClientPointer{nullptr};
    std::shared_ptr<CPartnerLink> iLink;
    mutable std::mutex iErrorLock;
    std::optional<std::string> iErrorText;
    std::atomic<int64_t> iErrorCodeValue{0};
};
