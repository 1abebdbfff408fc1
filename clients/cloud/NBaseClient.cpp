/*
 * Wakes a waiting client through a pipe and uses generation numbers to shut out late completions.
 * Begin and Abandon raise the number and empty the pipe; Signal compares the number, runs its step
 * and writes the byte. Both sides do this under the link's one lock, and NBaseClient builds its
 * completion calls on it.
 */
#include "NBaseClient.h"

#include <fcntl.h>
#include <poll.h>
#include <syslog.h>
#include <unistd.h>

#include "CBaseClient.h"

void CPartnerLink::Attach(int writeFd)
{
    std::lock_guard<std::mutex> hold(iLock);
    iWriteFd = writeFd;
}

void CPartnerLink::Detach()
{
    std::lock_guard<std::mutex> hold(iLock);
    iWriteFd = -1;
    // Raising the number also kills old completions should Attach set a new pipe later.
    ++iGeneration;
}

// Expects the caller to hold iLock. The zero poll timeout checks for data before each read, so an
// empty pipe does not block.
void CPartnerLink::Drain(int readFd)
{
    if (readFd <= 0) return;
    char bytes[64];
    pollfd fd{readFd, POLLIN, 0};
    while (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0)
        if (read(readFd, bytes, sizeof bytes) <= 0) break;
}

uint64_t CPartnerLink::Begin(int readFd)
{
    std::lock_guard<std::mutex> hold(iLock);
    // An old completion either wrote its byte earlier, and it is drained here, or comes later and
    // fails the comparison.
    ++iGeneration;
    Drain(readFd);
    return iGeneration;
}

void CPartnerLink::Abandon(int readFd)
{
    std::lock_guard<std::mutex> hold(iLock);
    ++iGeneration;
    Drain(readFd);
}

bool CPartnerLink::Signal(uint64_t generation, const std::function<void()>& step)
{
    std::lock_guard<std::mutex> hold(iLock);
    if (generation != iGeneration || iWriteFd <= 0) return false;
    // Runs before the write, so the woken side finds the result in place. It must not call this
    // link again: the mutex is not recursive.
    if (step) step();
    const char byte = 0x01;
    return write(iWriteFd, &byte, 1) == 1;
}

bool CPartnerLink::IsCurrent(uint64_t generation) const
{
    std::lock_guard<std::mutex> hold(iLock);
    return generation == iGeneration && iWriteFd > 0;
}

bool CPartnerLink::RunIfCurrent(uint64_t generation, const std::function<void()>& step)
{
    std::lock_guard<std::mutex> hold(iLock);
    if (generation != iGeneration || iWriteFd <= 0) return false;
    // Unlike in Signal, an empty step is not allowed here; calling it would throw.
    step();
    return true;
}

uint64_t CPartnerLink::Current() const
{
    std::lock_guard<std::mutex> hold(iLock);
    return iGeneration;
}

NBaseClient::NBaseClient(CBaseClient* client)
    : iClientPointer(client), iLink(std::make_shared<CPartnerLink>())
{
}

NBaseClient::~NBaseClient() = default;

void NBaseClient::NotForHere()
{
    syslog(LOG_WARNING, "Shouldn't be called!");
}

void NBaseClient::RunSigninThenHandler(void*, SignInHandler handler)
{
    NotForHere();
    if (handler)
        handler(SSignInError{kSignInErrorDomain, -1, "Sign-in is not available."}, std::nullopt, this);
}

std::optional<std::string> NBaseClient::SignedInUsername()
{
    NotForHere();
    return std::nullopt;
}

void NBaseClient::CancelQuery()
{
    NotForHere();
}

bool NBaseClient::Complete(uint64_t generation, std::optional<std::string> error)
{
    if (iClient() == nullptr) return false;
    return iLink->Signal(generation, [&] { setIError(std::move(error)); });
}

void NBaseClient::SendEOT()
{
    // If the generation changes between the two calls, Signal refuses and the newer request gets
    // no stray byte.
    if (iClient() != nullptr) iLink->Signal(iLink->Current(), nullptr);
}

uint64_t NBaseClient::Generation() const
{
    return iLink->Current();
}

bool NBaseClient::IsCurrent(uint64_t generation) const
{
    return iClient() != nullptr && iLink->IsCurrent(generation);
}

void NBaseClient::setIClient(CBaseClient* client)
{
    iClientPointer = client;
    if (client == nullptr) iLink->Detach();
}

std::optional<std::string> NBaseClient::iError() const
{
    std::lock_guard<std::mutex> hold(iErrorLock);
    return iErrorText;
}

void NBaseClient::setIError(std::optional<std::string> error)
{
    std::lock_guard<std::mutex> hold(iErrorLock);
    iErrorText = std::move(error);
}
