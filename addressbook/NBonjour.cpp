/*
 * Browses the network for one service type through Avahi, resolves each service found to an IPv4
 * address and reports it to a delegate. Avahi's callbacks run on the poll thread under the
 * session's lock; Report posts their results to the main dispatcher, and the delegate is called
 * from there. Each search has a generation number, by which reports of an earlier search are told
 * apart. SetDelegate must come before a search whose results are wanted, and again after
 * Terminate.
 */
#include "NBonjour.h"

#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <atomic>
#include <cstdio>
#include <list>
#include <mutex>

#include "AvahiSession.h"
#include "foundation/MainDispatcher.h"

using tarvo::foundation::MainDispatcher;

namespace {

constexpr int kResolveSeconds = 15;
constexpr const char* kTextKey = "txtTarvo";

// Avahi takes types without the trailing dot.
std::string AvahiType(std::string type)
{
    if (!type.empty() && type.back() == '.') type.pop_back();
    return type;
}

// The size of the record as sent, where each string has one length byte in front: "txtTarvo=abc"
// has 12 characters and counts 13. No record at all gives 0, which ServiceText turns down.
size_t TextRecordLength(AvahiStringList* txt)
{
    size_t n = 0;
    for (AvahiStringList* l = txt; l; l = avahi_string_list_get_next(l))
        n += 1 + avahi_string_list_get_size(l);
    return n;
}

// The own type's text, or the default one when the record is out of bounds
// or has no value under the key.
std::string ServiceText(AvahiStringList* txt)
{
    const size_t length = TextRecordLength(txt);
    if (length >= 1 && length <= 254) {
        if (AvahiStringList* item = avahi_string_list_find(txt, kTextKey)) {
            char* key = nullptr;
            char* value = nullptr;
            size_t size = 0;
            if (avahi_string_list_get_pair(item, &key, &value, &size) == 0) {
                // A key without "=" has a null value and is taken as empty, which leads to the
                // default text. Both strings are copies made by Avahi and must go back through
                // avahi_free.
                std::string text = value ? std::string(value, size) : std::string();
                avahi_free(key);
                avahi_free(value);
                if (!text.empty()) return text;
            }
        }
    }
    return NBonjour::DefaultServiceText();
}

} // namespace

// The state behind NBonjour, held by a shared pointer so that a queued report can find out through
// a weak one whether it still exists. Avahi gets raw pointers to it and to its Resolving records,
// so browser, resolvers and timeouts must be freed under the lock before it goes.
struct NBonjour::Impl : std::enable_shared_from_this<NBonjour::Impl> {
    struct Resolving {
        Impl* impl = nullptr;
        AvahiIfIndex interface = AVAHI_IF_UNSPEC;
        std::string name;
        AvahiServiceResolver* resolver = nullptr;
        AvahiTimeout* limit = nullptr;
    };

    // Main thread only.
    NBonjourDelegate* delegate = nullptr;
    // Made by the first search and kept until the Impl goes, so a posted report can count on it
    // for the lock.
    std::unique_ptr<AvahiSession> session;

    // Guarded by the poll's lock (taken on the poll thread by Avahi).
    AvahiServiceBrowser* browser = nullptr;
    // A list, because each record's address is handed to Avahi as callback data and must not
    // change when others come or go.
    std::list<Resolving> resolving;
    std::string type, userData;
    uint64_t generation = 0;

    // Atomic, so that Searching() can read it without the poll's lock while a callback changes it.
    std::atomic<bool> searching{false};
    mutable std::mutex typeLock; // for ServiceType() from any thread
    std::string shownType;

    // Called with the poll's lock held, so generation and userData belong to the same search.
    // Without an installed dispatcher the report is dropped.
    void Report(NBonjourHost host)
    {
        MainDispatcher* d = MainDispatcher::Installed();
        if (!d) return;
        std::weak_ptr<Impl> weak = shared_from_this();
        d->Post([weak, host = std::move(host), gen = generation, data = userData] {
            auto self = weak.lock();
            if (!self || !self->delegate) return;
            {
                // A report of an earlier search is dropped.
                AvahiSession::Lock hold(*self->session);
                // A report posted in generation 4 is dropped once a stop has made it 5. The lock
                // ends with this block, before the delegate is called, so the delegate may itself
                // stop or restart the search.
                if (self->generation != gen) return;
            }
            self->delegate->AddFoundHost(host, data);
        });
    }

    void FreeResolving(std::list<Resolving>::iterator it)
    {
        if (it->limit) session->Api()->timeout_free(it->limit);
        if (it->resolver) avahi_service_resolver_free(it->resolver);
        resolving.erase(it);
    }

    // Needs the session's lock. Raising the generation makes reports already posted stale; freeing
    // the resolvers and the browser keeps new ones from coming.
    void StopLocked()
    {
        ++generation;
        while (!resolving.empty())
            FreeResolving(resolving.begin());
        if (browser) avahi_service_browser_free(browser);
        browser = nullptr;
        searching = false;
    }

    // Needs the lock and a preceding StopLocked, as browser is overwritten without being freed.
    // With no client or an empty type nothing starts, and searching stays false.
    void StartLocked()
    {
        AvahiClient* client = session ? session->Client() : nullptr;
        if (!client || type.empty()) return;
        browser =
            avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiType(type).c_str(),
                                      nullptr, AvahiLookupFlags(0), &BrowseCallback, this);
        searching = browser != nullptr;
        if (!browser)
            std::fprintf(stderr, "Bonjour: cannot browse %s (%s).\n", type.c_str(),
                         avahi_strerror(avahi_client_errno(client)));
    }

    static void BrowseCallback(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                               AvahiBrowserEvent event, const char* name, const char* type,
                               const char* domain, AvahiLookupResultFlags, void* data)
    {
        auto* self = static_cast<Impl*>(data);
        switch (event) {
        case AVAHI_BROWSER_NEW:
            self->Resolve(interface, protocol, name, type, domain);
            break;
        case AVAHI_BROWSER_REMOVE:
            for (auto it = self->resolving.begin(); it != self->resolving.end(); ++it)
                if (it->interface == interface && it->name == name) {
                    // A resolver still at work is freed first, or it could report the host again
                    // after its removal.
                    self->FreeResolving(it);
                    break;
                }
            self->Report({name, domain ? domain : "", NBonjourHost::kRemoved, {}, 0});
            break;
        case AVAHI_BROWSER_FAILURE:
            // Only the flag changes here; the browser object stays until StopLocked frees it.
            self->searching = false;
            break;
        default:
            break;
        }
    }

    void Resolve(AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type,
                 const char* domain)
    {
        // A service announced again on the same interface replaces its earlier record, so there is
        // one resolver for each name and interface.
        for (auto it = resolving.begin(); it != resolving.end(); ++it)
            if (it->interface == interface && it->name == name) {
                FreeResolving(it);
                break;
            }
        // The record goes into the list before the resolver is made, because its final address is
        // the callback data.
        resolving.push_back({this, interface, name, nullptr, nullptr});
        Resolving& r = resolving.back();
        r.resolver = avahi_service_resolver_new(session->Client(), interface, protocol, name, type, domain,
                                                AVAHI_PROTO_INET, AvahiLookupFlags(0), &ResolveCallback, &r);
        if (!r.resolver) {
            // Nothing has been attached to the record yet, so it can be dropped without
            // FreeResolving.
            resolving.pop_back();
            return;
        }
        timeval tv;
        avahi_elapse_time(&tv, kResolveSeconds * 1000, 0);
        r.limit = session->Api()->timeout_new(session->Api(), &tv, &LimitCallback, &r);
    }

    static void LimitCallback(AvahiTimeout*, void* data)
    {
        auto* r = static_cast<Resolving*>(data);
        Impl* self = r->impl;
        for (auto it = self->resolving.begin(); it != self->resolving.end(); ++it)
            if (&*it == r) {
                // Never resolved in time: dropped unreported.
                self->FreeResolving(it);
                break;
            }
    }

    static void ResolveCallback(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                                const char* name, const char* type, const char* domain, const char*,
                                const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                                AvahiLookupResultFlags, void* data)
    {
        auto* r = static_cast<Resolving*>(data);
        Impl* self = r->impl;
        // Failures and addresses other than IPv4 are passed over. The record then stays until the
        // time limit or a removal frees it.
        if (event != AVAHI_RESOLVER_FOUND || !address || address->proto != AVAHI_PROTO_INET) return;
        // The limit is for the first answer only. The resolver stays alive after it, so Avahi can
        // call again when the service's data change, and each answer is reported.
        if (r->limit) {
            self->session->Api()->timeout_free(r->limit);
            r->limit = nullptr;
        }
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof text, address);
        // Both types lose their trailing dot before the comparison, since Avahi reports
        // "_ssh._tcp" where a caller writes "_ssh._tcp.". The text record is read for the own type
        // alone.
        const bool own = AvahiType(type) == AvahiType(kOwnType);
        self->Report({name, domain ? domain : "", own ? ServiceText(txt) : DefaultServiceText(), text, port});
    }
};

NBonjour::NBonjour() : iImpl(std::make_shared<Impl>()) {}

NBonjour::~NBonjour()
{
    Terminate();
}

void NBonjour::SetDelegate(NBonjourDelegate* delegate)
{
    iImpl->delegate = delegate;
}

// A new search replaces the running one. Stopping, changing type and userData, and starting happen
// under one lock, so no callback sees the old browser with the new tag.
void NBonjour::SearchForServicesOfType(const std::string& type, const std::string& userData)
{
    if (!iImpl->session) iImpl->session = std::make_unique<AvahiSession>();
    {
        std::lock_guard<std::mutex> hold(iImpl->typeLock);
        iImpl->shownType = type;
    }
    AvahiSession::Lock hold(*iImpl->session);
    iImpl->StopLocked();
    iImpl->type = type;
    iImpl->userData = userData;
    iImpl->StartLocked();
}

// Can be called repeatedly and before any search. The session is kept for the next one.
void NBonjour::Stop()
{
    {
        std::lock_guard<std::mutex> hold(iImpl->typeLock);
        iImpl->shownType.clear();
    }
    if (!iImpl->session) return;
    AvahiSession::Lock hold(*iImpl->session);
    iImpl->StopLocked();
    iImpl->type.clear();
}

// Stops first, then forgets the delegate; a report already queued finds it null and ends there.
void NBonjour::Terminate()
{
    Stop();
    iImpl->delegate = nullptr;
}

// Reads the copy kept under typeLock, so it does not wait for the poll's lock. It is empty when no
// search has been asked for or after Stop.
std::string NBonjour::ServiceType() const
{
    std::lock_guard<std::mutex> hold(iImpl->typeLock);
    return iImpl->shownType;
}

bool NBonjour::Searching() const
{
    return iImpl->searching;
}

std::string NBonjour::DefaultServiceText()
{
    return "----    0    0 ";
}
