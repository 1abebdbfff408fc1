/*
 * Keeps one service announced through the Avahi daemon and tells whether the daemon has accepted
 * it. Publish stores name, port and text in the Impl and leaves the sending to Register, which
 * acts once the client is running. ClientChanged and GroupCallback bring the daemon's answers back
 * and register again after a restart or a name collision. Publish, Stop and Name lock the session
 * once there is one, because these callbacks change the same fields.
 */
#include "NRdvService.h"

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <atomic>
#include <cstdio>

#include "AvahiSession.h"
#include "NBonjour.h"

namespace {

std::string AvahiType()
{
    std::string t = NBonjour::kOwnType;
    // The constant ends in a dot that the type passed to Avahi does without: "_tarvoftp._tcp."
    // becomes "_tarvoftp._tcp".
    t.pop_back();
    return t;
}

} // namespace

struct NRdvService::Impl {
    std::unique_ptr<AvahiSession> session;
    // Guarded by the poll's lock.
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    // The caller's wish, which outlives client restarts; added below says whether the group holds
    // the service now.
    bool wanted = false;
    bool added = false;
    std::string name, text;
    uint16_t port = 0;
    // Atomic because Started reads it without the poll's lock.
    std::atomic<bool> started{false};

    std::string Record() const { return "txtTarvo=" + text; }

    void Register()
    {
        if (!client || !wanted || avahi_client_get_state(client) != AVAHI_CLIENT_S_RUNNING) return;
        if (!group) group = avahi_entry_group_new(client, &GroupCallback, this);
        if (!group) return;
        // A service already in the group gets its new text in place, with no reset or commit; name
        // and type must match those it was added with.
        if (added) {
            avahi_entry_group_update_service_txt(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                 AvahiPublishFlags(0), name.c_str(), AvahiType().c_str(),
                                                 nullptr, Record().c_str(), nullptr);
            return;
        }
        // A name clash known locally shows up here at once, so the next name is tried; a clash
        // found on the network arrives later in GroupCallback.
        for (;;) {
            const int r = avahi_entry_group_add_service(
                group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name.c_str(),
                AvahiType().c_str(), nullptr, nullptr, port, Record().c_str(), nullptr);
            if (r == AVAHI_ERR_COLLISION) {
                Rename();
                continue;
            }
            if (r < 0) {
                Failed(avahi_client_errno(client));
                return;
            }
            break;
        }
        added = true;
        avahi_entry_group_commit(group);
    }

    void Rename()
    {
        // Avahi numbers the name, "Mac" to "Mac #2" to "Mac #3", and the returned string must go
        // back through avahi_free.
        char* alt = avahi_alternative_service_name(name.c_str());
        name = alt;
        avahi_free(alt);
    }

    void Failed(int error)
    {
        started = false;
        std::fprintf(stderr, "An error occurred with service %s*%s*%s, error code = %d\n", name.c_str(),
                     NBonjour::kOwnType, "", error);
    }

    static void GroupCallback(AvahiEntryGroup* g, AvahiEntryGroupState state, void* data)
    {
        auto* self = static_cast<Impl*>(data);
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            self->started = true;
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            self->started = false;
            self->Rename();
            // The group must be emptied and added cleared before Register, which would otherwise
            // send a text update for a name that was never added.
            avahi_entry_group_reset(g);
            self->added = false;
            self->Register();
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            self->Failed(avahi_client_errno(avahi_entry_group_get_client(g)));
            break;
        default:
            break;
        }
    }

    void ClientChanged(AvahiClient* c, int state)
    {
        // Stored first, since Register works through this pointer.
        client = c;
        if (state == AVAHI_CLIENT_S_RUNNING) {
            Register();
        } else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
            // The host name is unsettled, so the service is withdrawn; wanted stays set and the
            // next running state adds it again.
            if (group) avahi_entry_group_reset(group);
            added = false;
            started = false;
        } else if (state == AVAHI_CLIENT_FAILURE) {
            group = nullptr; // freed with the client
            added = false;
            started = false;
        }
    }
};

NRdvService::NRdvService() : iImpl(std::make_shared<Impl>()) {}

NRdvService::~NRdvService()
{
    Stop();
}

void NRdvService::Publish(const std::string& name, int port, const std::string& text)
{
    Impl* impl = iImpl.get();
    // Without a session there is no lock to take and no client to register with; the client's
    // state callback does the registering.
    if (!impl->session) {
        {
            impl->wanted = true;
            impl->name = name;
            impl->port = static_cast<uint16_t>(port);
            impl->text = text;
        }
        // The client calls back during its creation, before the poll runs.
        impl->session =
            std::make_unique<AvahiSession>([impl](AvahiClient* c, int s) { impl->ClientChanged(c, s); });
        return;
    }
    AvahiSession::Lock hold(*impl->session);
    // A published service keeps its name, perhaps an alternative one. The port stays even after
    // Stop: 3823 first and 4000 later still announces 3823.
    if (!impl->added) {
        impl->name = name;
        if (!impl->port) impl->port = static_cast<uint16_t>(port);
    }
    impl->wanted = true;
    impl->text = text;
    impl->Register();
}

void NRdvService::Stop()
{
    Impl* impl = iImpl.get();
    if (!impl->session) return;
    AvahiSession::Lock hold(*impl->session);
    // Keeps a later running state from announcing again; session and group remain for the next
    // Publish.
    impl->wanted = false;
    if (impl->group) avahi_entry_group_reset(impl->group);
    impl->added = false;
    impl->started = false;
}

bool NRdvService::Started() const
{
    return iImpl->started;
}

std::string NRdvService::Name() const
{
    if (!iImpl->session) return iImpl->name;
    // The lock is held until the copy is made, as a collision may be renaming the service.
    AvahiSession::Lock hold(*iImpl->session);
    return iImpl->name;
}
