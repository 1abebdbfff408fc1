/*
 * Connects to avahi-daemon and runs its events on a separate poll thread. The constructor makes
 * the poll, then the client on it, and starts the thread last; a failing step leaves Client() null
 * and its reason in Error(). State changes go from ClientCallback to the function given at
 * construction.
 */
#include "AvahiSession.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <cstdio>

struct AvahiSessionCallbacks {
    static void ClientCallback(AvahiClient* c, AvahiClientState state, void* self);
};

AvahiSession::AvahiSession(StateChanged changed) : iChanged(std::move(changed))
{
    iPoll = avahi_threaded_poll_new();
    if (!iPoll) {
        iError = "no Avahi poll";
        return;
    }
    int error = 0;
    iClient = avahi_client_new(avahi_threaded_poll_get(iPoll), AvahiClientFlags(0),
                               &AvahiSessionCallbacks::ClientCallback, this, &error);
    if (!iClient) {
        iError = avahi_strerror(error);
        std::fprintf(stderr, "Bonjour: avahi-daemon not reachable (%s); nothing is browsed or announced.\n",
                     iError.c_str());
        return;
    }
    // Until this call there is no poll thread, so the client is made and freed here without the
    // lock.
    if (avahi_threaded_poll_start(iPoll) < 0) {
        iError = "the Avahi poll thread did not start";
        avahi_client_free(iClient);
        iClient = nullptr;
    }
}

AvahiSession::~AvahiSession()
{
    // The client goes before the poll it runs on; with the thread stopped, no callback can meet a
    // client being freed.
    if (iPoll) avahi_threaded_poll_stop(iPoll);
    if (iClient) avahi_client_free(iClient);
    if (iPoll) avahi_threaded_poll_free(iPoll);
}

void AvahiSessionCallbacks::ClientCallback(AvahiClient* c, AvahiClientState state, void* self)
{
    auto* s = static_cast<AvahiSession*>(self);
    if (state == AVAHI_CLIENT_FAILURE)
        std::fprintf(stderr, "Bonjour: avahi-daemon connection lost (%s).\n",
                     avahi_strerror(avahi_client_errno(c)));
    // Avahi can call this from inside avahi_client_new, before iClient is set, so the client is
    // passed on as c.
    if (s->iChanged) s->iChanged(c, state);
}

const AvahiPoll* AvahiSession::Api() const
{
    return iPoll ? avahi_threaded_poll_get(iPoll) : nullptr;
}

AvahiSession::Lock::Lock(AvahiSession& s) : iPoll(s.iPoll)
{
    if (iPoll) avahi_threaded_poll_lock(iPoll);
}

AvahiSession::Lock::~Lock()
{
    if (iPoll) avahi_threaded_poll_unlock(iPoll);
}
