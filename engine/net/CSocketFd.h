#pragma once
// CSocketFd: one owned file descriptor. Move-only; closes itself.
//
//   CSocketFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
//   if (!fd.Valid()) return false;
//   int raw = fd.Release();   // the caller owns it now
#include <unistd.h>

#include <utility>

class CSocketFd {
public:
    explicit CSocketFd(int fd = -1) : iFd(fd) {}
    ~CSocketFd() { Reset(); }
    CSocketFd(const CSocketFd&) = delete;
    CSocketFd& operator=(const CSocketFd&) = delete;
    CSocketFd(CSocketFd&& other) noexcept : iFd(other.Release()) {}
    CSocketFd& operator=(CSocketFd&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    int Get() const { return iFd; }
    bool Valid() const { return iFd >= 0; }
    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(iFd, -1); }
    // Closes the descriptor held (if any) and holds fd instead.
    void Reset(int fd = -1)
    {
        if (iFd >= 0 && iFd != fd) ::close(iFd);
        iFd = fd;
    }

private:
    int iFd;
};
