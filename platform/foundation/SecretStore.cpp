/*
 * Keeps secrets either in the session's keyring through libsecret or in one property-list file,
 * and gives each a random id by which it can be found again. The first operation that needs a
 * backend picks one, and that choice holds for the life of the store. Public methods take the
 * store's mutex, settle the backend, then branch: keyring calls match on attributes, while file
 * calls load the whole dictionary, change it in memory and write it back. Impl's helpers take no
 * store lock themselves and rely on the caller holding it. Writing to the file also needs consent,
 * which reading and removing do not ask for.
 */
#include "SecretStore.h"

#include "PropertyList.h"
#include "XdgFolders.h"

#include <libsecret/secret.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>

namespace tarvo::foundation {

namespace {

// The attribute names here must match those passed to Attributes::Add. With SECRET_SCHEMA_NONE
// libsecret also matches on the schema name, so changing that name would hide the items already
// stored. The null entry ends the attribute list.
const SecretSchema* Schema()
{
    static const SecretSchema schema = {"org.tarvo.ftp.Secret",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"ref", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Upper-case digits are refused, since NewId makes lower-case ones and ids are compared as exact
// text.
bool IsHexId(const std::string& s)
{
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Turns 16 random bytes into 32 digits, high half first: the byte 0x0f becomes "0f" and 0xc9
// becomes "c9".
std::string NewId()
{
    unsigned char raw[16];
    size_t got = 0;
    // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop goes
    // on from what it already has.
    while (got < sizeof raw) {
        ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::abort(); // no randomness: nothing safe to do
        got += static_cast<size_t>(n);
    }
    static const char* kHex = "0123456789abcdef";
    std::string id;
    for (unsigned char c : raw) {
        id += kHex[c >> 4];
        id += kHex[c & 15];
    }
    return id;
}

// A GHashTable of string attributes, freed on scope exit.
struct Attributes {
    // The table owns its keys and values and releases them with g_free, which is why Add hands it
    // g_strdup copies. The struct holds one reference to the table, so pass it by reference; a
    // copy would drop that reference twice.
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    ~Attributes() { g_hash_table_unref(table); }
    Attributes& Add(const char* k, const std::string& v)
    {
        g_hash_table_insert(table, g_strdup(k), g_strdup(v.c_str()));
        return *this;
    }
};

// Guards the two shared hooks below. Decide and FileAllowed take it while the store's own mutex is
// held, so code holding this one must not then lock a store.
std::mutex gSharedMutex;
SecretStore::WarningHook gSharedHook;
SecretStore::ConsentHook gSharedConsent;

} // namespace

struct SecretStore::Impl {
    // Moves from Unasked straight to Granted, or through Asking to Granted or Declined, and never
    // back to Unasked.
    enum class Consent { Unasked, Asking, Granted, Declined };

    Options options;
    ConsentHook consentHook;
    Backend backend = Backend::None;
    bool decided = false;
    Consent consent = Consent::Unasked;

    std::string FilePath() const
    {
        std::string folder = options.folder.empty() ? XdgFolders::ProductDataFolder() : options.folder;
        return folder + "/" + kFileName;
    }

    // One attempt, with no prompt: true when the service can be reached and its default collection
    // exists and is unlocked.
    static bool ServiceAnswers()
    {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!bus || !*bus) return false;
        GError* err = nullptr;
        // Only the service itself: loading its collections would fetch every
        // item of a keyring first, seconds for a keyring of thousands.
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err);
        if (!service) {
            if (err) g_error_free(err);
            return false;
        }
        // Only an unlocked default collection: anything else would need a
        // prompt, and no one may be there to answer it.
        SecretCollection* coll = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &err);
        // A missing default collection comes back as null and counts as no service, the same as a
        // locked one.
        bool ok = coll && !secret_collection_get_locked(coll);
        if (coll) g_object_unref(coll);
        if (err) g_error_free(err);
        g_object_unref(service);
        return ok;
    }

    // A keyring that is still starting (or busy with other programs) may miss
    // its first calls: ask for up to five seconds, a quarter of a second
    // apart, before falling back. Without a keyring on the bus each ask fails at
    // once.
    static bool ServiceAnswersSoon()
    {
        // Without a bus address there is nothing to wait for, so the retries are skipped.
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!bus || !*bus) return false;
        // Twenty attempts have nineteen pauses between them, 19 x 250 ms = 4.75 s, plus the time
        // of the calls themselves. A collection that is unlocked during this time is still picked
        // up.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (ServiceAnswers()) return true;
        }
        return false;
    }

    // Call with the store's mutex held. Other threads using the store wait here while the keyring
    // is being tried.
    void Decide()
    {
        if (decided) return;
        // Set before the outcome is known, so the backend is settled once, whatever the result; a
        // keyring that appears later is not used by this store.
        decided = true;
        // FileOnly is tested first, so that mode never touches the bus or waits for it.
        if (options.mode != Mode::FileOnly && ServiceAnswersSoon()) {
            backend = Backend::SecretService;
            return;
        }
        if (options.mode == Mode::SecretServiceOnly) {
            backend = Backend::None;
            return;
        }
        backend = Backend::File;
        // The store's own hook goes before the shared one. The shared hook is copied under its
        // lock and called after that lock is released. The store's mutex is still held during the
        // call, so a warning hook must not call back into this store.
        WarningHook hook = options.warning;
        if (!hook) {
            std::lock_guard<std::mutex> lock(gSharedMutex);
            hook = gSharedHook;
        }
        if (hook)
            hook("No Secret Service is available on the session bus; secrets are kept in the file " +
                 FilePath() + " (readable only by you)");
    }

    // Whether a secret may be written to the fallback file; asks the consent
    // hook once, before the file is first made, with the lock released.
    bool FileAllowed(std::unique_lock<std::mutex>& lock)
    {
        if (consent == Consent::Unasked) {
            struct stat st;
            // Copied while locked, because SetConsentHook may replace the member once the lock is
            // released for the question.
            ConsentHook ask = consentHook;
            if (!ask) {
                std::lock_guard<std::mutex> shared(gSharedMutex);
                ask = gSharedConsent;
            }
            if (!ask || ::stat(FilePath().c_str(), &st) == 0) {
                consent = Consent::Granted; // nobody to ask, or chosen in an earlier run
            } else {
                // Marks the question as open before unlocking. A second Store that arrives
                // meanwhile, even from inside the hook, sees Asking and gets false at once instead
                // of asking again or waiting.
                consent = Consent::Asking;
                const std::string path = FilePath();
                lock.unlock();
                const bool yes = ask(path);
                lock.lock();
                consent = yes ? Consent::Granted : Consent::Declined;
            }
        }
        return consent == Consent::Granted;
    }

    // --- Secret Service ---

    // The ref id of the item under (service, account), or empty.
    static std::string ServiceFindId(const std::string& service, const std::string& account)
    {
        Attributes a;
        a.Add("service", service).Add("account", account);
        GError* err = nullptr;
        GList* items = secret_password_searchv_sync(Schema(), a.table, SECRET_SEARCH_ALL, nullptr, &err);
        if (err) g_error_free(err);
        std::string id;
        for (GList* l = items; l; l = l->next) {
            GHashTable* attrs = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(l->data));
            if (attrs) {
                const char* ref = static_cast<const char*>(g_hash_table_lookup(attrs, "ref"));
                // The first well-formed ref wins. The loop still runs to the end because each
                // attribute table must be released.
                if (ref && id.empty() && IsHexId(ref)) id = ref;
                g_hash_table_unref(attrs);
            }
        }
        g_list_free_full(items, g_object_unref);
        return id;
    }

    static bool ServiceStore(const std::string& service, const std::string& account,
                             const std::string& secret, std::string& id)
    {
        // The id is itself one of the stored attributes, and libsecret replaces an item only when
        // the attributes match. A fresh id each time would leave a second item under the same
        // service and account, and break references to the first.
        id = ServiceFindId(service, account);
        if (id.empty()) id = NewId();
        Attributes a;
        a.Add("service", service).Add("account", account).Add("ref", id);
        std::string label = "Tarvo FTP: " + account + " (" + service + ")";
        GError* err = nullptr;
        gboolean ok = secret_password_storev_sync(Schema(), a.table, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                  secret.c_str(), nullptr, &err);
        if (err) g_error_free(err);
        return ok;
    }

    // Works for both kinds of lookup: the attributes given need to be only some of the item's, so
    // either service and account or ref alone will do. On failure secret is left as it was.
    static bool ServiceLookup(Attributes& a, std::string& secret)
    {
        GError* err = nullptr;
        gchar* pw = secret_password_lookupv_sync(Schema(), a.table, nullptr, &err);
        if (err) g_error_free(err);
        if (!pw) return false;
        secret = pw;
        secret_password_free(pw);
        return true;
    }

    // False both when the call fails and when no item matched.
    static bool ServiceRemove(Attributes& a)
    {
        GError* err = nullptr;
        gboolean ok = secret_password_clearv_sync(Schema(), a.table, nullptr, &err);
        if (err) g_error_free(err);
        return ok;
    }

    // --- File ---

    bool FileLoad(PropertyValue& root) const
    {
        std::string path = FilePath();
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            root = PropertyValue::MakeDictionary();
            return errno == ENOENT;
        }
        // A file that cannot be parsed, or whose root is not a dictionary, gives false. Callers
        // then stop, so Store does not write a new file over it.
        return PropertyList::ReadFile(path, root) && root.IsDictionary();
    }

    bool FileSave(const PropertyValue& root) const
    {
        std::string path = FilePath();
        // FilePath joins folder and name with "/", so rfind finds one. The folder must exist
        // before WriteFile puts its temporary file there.
        std::string folder = path.substr(0, path.rfind('/'));
        if (!XdgFolders::MakeFolders(folder)) return false;
        return PropertyList::WriteFile(path, root, PropertyList::Format::Binary);
    }

    // The root dictionary maps each id to a dictionary with service, account and secret, so
    // finding by account means a scan. Find gives null for an entry of another shape, which is
    // then passed over. Empty means no match.
    static std::string FileFindId(const PropertyValue& root, const std::string& service,
                                  const std::string& account)
    {
        for (const auto& [id, entry] : root.AsDictionary()) {
            const PropertyValue* s = entry.Find("service");
            const PropertyValue* a = entry.Find("account");
            if (s && a && s->AsString() == service && a->AsString() == account) return id;
        }
        return {};
    }
};

SecretStore::SecretStore(Options options) : iImpl(new Impl)
{
    iImpl->options = std::move(options);
}
SecretStore::~SecretStore()
{
    delete iImpl;
}

SecretStore& SecretStore::Shared()
{
    // Never deleted, so the shared store stays usable while static objects are being destroyed at
    // exit.
    static SecretStore* store = new SecretStore(Options{});
    return *store;
}

// A store reads this hook once, while settling on the file; one installed after that is not called
// for that store.
void SecretStore::SetSharedWarningHook(WarningHook hook)
{
    std::lock_guard<std::mutex> lock(gSharedMutex);
    gSharedHook = std::move(hook);
}

// Takes effect only while consent is still Unasked; an answer already given stands.
void SecretStore::SetConsentHook(ConsentHook hook)
{
    std::lock_guard<std::mutex> lock(iMutex);
    iImpl->consentHook = std::move(hook);
}

void SecretStore::SetSharedConsentHook(ConsentHook hook)
{
    std::lock_guard<std::mutex> lock(gSharedMutex);
    gSharedConsent = std::move(hook);
}

// Does not settle the backend, so it never waits for a keyring. It answers false before the
// question and while it is open.
bool SecretStore::FileDeclined()
{
    std::lock_guard<std::mutex> lock(iMutex);
    return iImpl->consent == Impl::Consent::Declined;
}

SecretStore::Backend SecretStore::GetBackend()
{
    std::lock_guard<std::mutex> lock(iMutex);
    iImpl->Decide();
    return iImpl->backend;
}

bool SecretStore::Store(const std::string& service, const std::string& account, const std::string& secret,
                        std::string* refId)
{
    // A unique_lock, because FileAllowed has to release it while the consent hook runs.
    std::unique_lock<std::mutex> lock(iMutex);
    iImpl->Decide();
    std::string id;
    bool ok = false;
    if (iImpl->backend == Backend::SecretService) {
        ok = Impl::ServiceStore(service, account, secret, id);
    } else if (iImpl->backend == Backend::File && iImpl->FileAllowed(lock)) {
        PropertyValue root;
        // Loaded after FileAllowed, not before: another thread may have changed the file while the
        // lock was released.
        if (!iImpl->FileLoad(root)) return false;
        // Reusing the id keeps references already saved elsewhere pointing at the new secret.
        id = Impl::FileFindId(root, service, account);
        if (id.empty()) id = NewId();
        PropertyValue entry = PropertyValue::MakeDictionary();
        entry.Set("service", PropertyValue::String(service));
        entry.Set("account", PropertyValue::String(account));
        entry.Set("secret", PropertyValue::String(secret));
        root.Set(id, std::move(entry));
        ok = iImpl->FileSave(root);
    }
    // refId is written only on success, so a failed Store leaves the caller's earlier id alone.
    if (ok && refId) *refId = id;
    return ok;
}

bool SecretStore::Lookup(const std::string& service, const std::string& account, std::string& secret)
{
    std::lock_guard<std::mutex> lock(iMutex);
    iImpl->Decide();
    if (iImpl->backend == Backend::SecretService) {
        Attributes a;
        a.Add("service", service).Add("account", account);
        return Impl::ServiceLookup(a, secret);
    }
    if (iImpl->backend != Backend::File) return false;
    PropertyValue root;
    if (!iImpl->FileLoad(root)) return false;
    std::string id = Impl::FileFindId(root, service, account);
    if (id.empty()) return false;
    // The first Find cannot give null: the id has just come from this same root.
    const PropertyValue* s = root.Find(id)->Find("secret");
    if (!s || !s->IsString()) return false;
    secret = s->AsString();
    return true;
}

bool SecretStore::Remove(const std::string& service, const std::string& account)
{
    std::lock_guard<std::mutex> lock(iMutex);
    iImpl->Decide();
    if (iImpl->backend == Backend::SecretService) {
        Attributes a;
        a.Add("service", service).Add("account", account);
        return Impl::ServiceRemove(a);
    }
    if (iImpl->backend != Backend::File) return false;
    PropertyValue root;
    if (!iImpl->FileLoad(root)) return false;
    std::string id = Impl::FileFindId(root, service, account);
    // Nothing stored under this pair answers false and leaves the file unwritten.
    if (id.empty()) return false;
    root.Remove(id);
    return iImpl->FileSave(root);
}

bool SecretStore::LookupById(const std::string& refId, std::string& secret)
{
    // Checked before Decide, so a malformed id fails at once and does not start the wait for a
    // keyring.
    if (!IsHexId(refId)) return false;
    std::lock_guard<std::mutex> lock(iMutex);
    iImpl->Decide();
    if (iImpl->backend == Backend::SecretService) {
        Attributes a;
        a.Add("ref", refId);
        return Impl::ServiceLookup(a, secret);
    }
    if (iImpl->backend != Backend::File) return false;
    PropertyValue root;
    if (!iImpl->FileLoad(root)) return false;
    // In the file the id is the dictionary key itself, so no scan is needed.
    const PropertyValue* entry = root.Find(refId);
    const PropertyValue* s = entry ? entry->Find("secret") : nullptr;
    if (!s || !s->IsString()) return false;
    secret = s->AsString();
    return true;
}

bool SecretStore::RemoveById(const std::string& refId)
{
    if (!IsHexId(refId)) return false;
    std::lock_guard<std::mutex> lock(iMutex);
    iImpl->Decide();
    if (iImpl->backend == Backend::SecretService) {
        Attributes a;
        a.Add("ref", refId);
        return Impl::ServiceRemove(a);
    }
    if (iImpl->backend != Backend::File) return false;
    PropertyValue root;
    if (!iImpl->FileLoad(root) || !root.Find(refId)) return false;
    root.Remove(refId);
    return iImpl->FileSave(root);
}

// Joins without checking; an id that is not 32 lower-case hex digits gives a text that IsReference
// refuses.
std::string SecretStore::MakeReference(const std::string& refId)
{
    return kReferencePrefix + refId;
}

bool SecretStore::IsReference(const std::string& text)
{
    std::string id;
    return IdFromReference(text, id);
}

bool SecretStore::IdFromReference(const std::string& text, std::string& refId)
{
    const std::string prefix = kReferencePrefix;
    // Searching backwards from position 0 tests the start of the text only. The prefix has 12
    // characters, so a well-formed reference has exactly 44.
    if (text.rfind(prefix, 0) != 0) return false;
    std::string id = text.substr(prefix.size());
    if (!IsHexId(id)) return false;
    refId = id;
    return true;
}

} // namespace tarvo::foundation
