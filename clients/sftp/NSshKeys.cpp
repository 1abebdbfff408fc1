/*
 * Keeps private SSH keys as encrypted records in one property-list file and hands them out
 * decrypted, together with their pass phrases. StoreKey seals a key file under a freshly made
 * store pass phrase, puts that phrase into the secret store and appends a record with the
 * scrambled reference to it. RetriveFileToData goes back from record to reference, secret and
 * plain key, and remembers the result in iCache. Changes to records read the whole array, alter
 * it, write it back and drop iKeyList, so the next KeyList reads the file again. The methods that
 * read or change records take iLock; the private helpers take no lock themselves.
 */
#include "sftp/NSshKeys.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>

#include "PasswordScrambler.h"
#include "SecretStore.h"
#include "XString.h"
#include "XdgFolders.h"
#include "sftp/CKeyCipher.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::SecretStore;
using tarvo::foundation::PropertyList::Format;
namespace PropertyList = tarvo::foundation::PropertyList;

namespace {

// StoreKey puts this many digits in front of the pass phrase and DecryptRecord cuts the same
// number off, so another value would spoil the pass phrases of records already written.
constexpr size_t kRandomPartLength = 64; // hexadecimal digits before the key's own pass phrase

// Not owned. The destructor of the installed instance clears it, so Shared does not hand out a
// destroyed object.
std::atomic<NSshKeys*> gInstalled{nullptr};

std::string Scrambled(const std::string& text)
{
    XString value(text.c_str());
    ScramblePassword(value);
    return value.GetLength() > 0 ? std::string(value.Value) : std::string();
}

std::string Unscrambled(const std::string& text)
{
    XString value(text.c_str());
    UnscramblePassword(value);
    return value.GetLength() > 0 ? std::string(value.Value) : std::string();
}

// Gives 0 for a record without a numeric id, which looks the same as a stored 0, so callers test
// HasId first.
long IdOf(const PropertyValue& record)
{
    const PropertyValue* id = record.Find("w0");
    return id != nullptr && id->IsNumber() ? static_cast<long>(id->AsInt64()) : 0;
}

bool HasId(const PropertyValue& record)
{
    const PropertyValue* id = record.Find("w0");
    return id != nullptr && id->IsNumber();
}

// Two digits come from each random byte, rounded up: 5 digits take 3 bytes, give 6 digits and are
// cut to 5. When the generator fails the result is empty, which StoreKey detects by its length.
std::string RandomHex(size_t digits)
{
    std::vector<uint8_t> bytes((digits + 1) / 2);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    CKeyCipher::Wipe(bytes);
    out.resize(digits);
    return out;
}

// Reads a regular file of 1 to max bytes; false otherwise.
bool ReadKeyFile(const std::string& path, size_t max, NSshKeys::Bytes& out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Type and size are taken from the open descriptor, not from the path, so they belong to the
    // very file that is read next.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 1 &&
              static_cast<uint64_t>(info.st_size) <= max;
    if (ok) {
        out.assign(static_cast<size_t>(info.st_size), 0);
        size_t done = 0;
        while (ok && done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            // An end of file before the announced size counts as a failure too, so a file that
            // shrinks meanwhile is not stored in part.
            if (n <= 0)
                ok = false;
            else
                done += static_cast<size_t>(n);
        }
        if (!ok) CKeyCipher::Wipe(out);
    }
    ::close(fd);
    return ok;
}

std::string BaseNameWithoutExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Just the last extension goes: "id.work.pem" becomes "id.work". A dot in first place is kept,
    // so ".key" stays ".key" and the name does not become empty.
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

} // namespace

NSshKeys::NSshKeys(Options options) : iOptions(std::move(options)) {}

NSshKeys::~NSshKeys()
{
    // The exchange clears the pointer only if it still names this object; another instance
    // installed meanwhile stays. It needs a variable of its own because a failed exchange writes
    // the current value into it.
    NSshKeys* self = this;
    gInstalled.compare_exchange_strong(self, nullptr);
    DropCache();
}

NSshKeys& NSshKeys::Shared()
{
    if (NSshKeys* installed = gInstalled.load()) return *installed;
    static NSshKeys defaultInstance;
    return defaultInstance;
}

void NSshKeys::Install(NSshKeys* keys)
{
    gInstalled.store(keys);
}

std::vector<NSshKeys::SKeyEntry> NSshKeys::Keys()
{
    return Shared().KeyList();
}

std::optional<std::string> NSshKeys::NameForId(long id)
{
    return Shared().NameOf(id);
}

SecretStore& NSshKeys::Secrets()
{
    return iOptions.secrets != nullptr ? *iOptions.secrets : SecretStore::Shared();
}

std::string NSshKeys::FilePath() const
{
    const std::string folder =
        iOptions.folder.empty() ? tarvo::foundation::XdgFolders::ProductDataFolder() : iOptions.folder;
    return folder + "/" + kFileName;
}

bool NSshKeys::ReadStore(PropertyValue& out) const
{
    // Reads into a local value first, so the caller's value is untouched on failure. A file whose
    // top level is not an array is refused, since callers go straight to AsArray or MutableArray.
    PropertyValue value;
    if (!PropertyList::ReadFile(FilePath(), value) || !value.IsArray()) return false;
    out = value;
    return true;
}

bool NSshKeys::WriteStore(const PropertyValue& records) const
{
    const std::string path = FilePath();
    // FilePath joins folder and name with a slash, so a last slash is found even for a plain
    // folder name.
    const std::string folder = path.substr(0, path.find_last_of('/'));
    if (!tarvo::foundation::XdgFolders::MakeFolders(folder)) return false;
    // WriteFile replaces the file atomically with one of mode 0600.
    return PropertyList::WriteFile(path, records, Format::Binary);
}

std::vector<NSshKeys::SKeyEntry> NSshKeys::KeyList()
{
    std::lock_guard<std::mutex> guard(iLock);
    if (iKeyList) return *iKeyList;
    std::vector<SKeyEntry> list;
    PropertyValue records;
    if (ReadStore(records)) {
        for (const PropertyValue& record : records.AsArray()) {
            const PropertyValue* name = record.Find("w3");
            // Records without a numeric id or a name are left out of the list but stay in the
            // file.
            if (!HasId(record) || name == nullptr || name->AsString().empty()) continue;
            list.push_back({IdOf(record), Unscrambled(name->AsString())});
        }
    }
    iKeyList = list;
    return list;
}

std::optional<std::string> NSshKeys::NameOf(long id)
{
    // KeyList takes iLock, which is not recursive, so this must not be called with the lock held.
    for (const SKeyEntry& entry : KeyList())
        if (entry.id == id) return entry.name;
    return std::nullopt;
}

bool NSshKeys::StoreKey(const std::string& keyPath, const std::string& passphrase, const std::string& name,
                        long* idOut)
{
    Bytes key;
    // The key file is read before the lock is taken, so a slow disk does not hold up other threads
    // using the store.
    if (!ReadKeyFile(keyPath, kMaxKeySize, key)) return false;
    const std::string shownName = name.empty() ? BaseNameWithoutExtension(keyPath) : name;

    std::lock_guard<std::mutex> guard(iLock);
    PropertyValue records = PropertyValue::MakeArray();
    ReadStore(records);

    // The id: seconds since the reference date, or the next free number when
    // a key of this second (or a later one) exists already.
    long id = static_cast<long>(std::time(nullptr) - kReferenceDateOffset);
    // Ends one past the highest id that is in the way, whatever the record order. With a start of
    // 60 and records 60 and 61, the id goes to 61 and then 62.
    for (const PropertyValue& record : records.AsArray())
        if (HasId(record) && IdOf(record) >= id) id = IdOf(record) + 1;

    std::string storePass = RandomHex(kRandomPartLength);
    bool ok = storePass.size() == kRandomPartLength;
    storePass += passphrase;
    Bytes sealed;
    ok = ok && CKeyCipher::Encrypt(key, storePass, sealed);
    CKeyCipher::Wipe(key);
    std::string refId;
    // The secret is stored before the record is written, so a record in the file does not refer to
    // a secret that was yet to be stored.
    ok = ok && Secrets().Store(kSecretService, std::to_string(id), storePass, &refId);
    CKeyCipher::Wipe(storePass);
    if (!ok) return false;

    const std::string reference = Scrambled(SecretStore::MakeReference(refId));
    PropertyValue record = PropertyValue::MakeDictionary();
    record.Set("w0", PropertyValue::Integer(id));
    record.Set("w1", PropertyValue::Data(sealed));
    record.Set("w2", PropertyValue::Data(Bytes(reference.begin(), reference.end())));
    record.Set("w3", PropertyValue::String(Scrambled(shownName)));
    records.MutableArray().push_back(record);
    if (!WriteStore(records)) {
        // Without a record nothing would refer to this secret any more, so it is taken back.
        Secrets().RemoveById(refId);
        return false;
    }
    iKeyList.reset();
    if (idOut != nullptr) *idOut = id;
    return true;
}

void NSshKeys::RemoveKey(long id)
{
    std::lock_guard<std::mutex> guard(iLock);
    PropertyValue records;
    if (!ReadStore(records)) return;
    auto& array = records.MutableArray();
    auto found = std::find_if(array.begin(), array.end(),
                              [id](const PropertyValue& r) { return HasId(r) && IdOf(r) == id; });
    std::string refId;
    if (found != array.end()) {
        // The reference has to be read before the record is erased. A record of the older form
        // yields no reference, as its pass phrase lies in the record itself.
        if (const PropertyValue* w2 = found->Find("w2")) {
            const Bytes& bytes = w2->AsData();
            SecretStore::IdFromReference(Unscrambled(std::string(bytes.begin(), bytes.end())), refId);
        }
        array.erase(found);
    }
    // The secret goes only after the shorter file is written. If the write fails, the record is
    // still there and still needs its secret.
    if (WriteStore(records) && !refId.empty()) Secrets().RemoveById(refId);
    iKeyList.reset();
    // Empties the whole cache, so other keys are decrypted again at their next use.
    DropCache();
}

void NSshKeys::RenameKey(long id, const std::string& newName)
{
    std::lock_guard<std::mutex> guard(iLock);
    PropertyValue records;
    if (!ReadStore(records)) return;
    for (PropertyValue& record : records.MutableArray()) {
        if (!HasId(record) || IdOf(record) != id) continue;
        const PropertyValue* old = record.Find("w3");
        if (old != nullptr && Unscrambled(old->AsString()) == newName)
            return; // nothing changes, nothing is written
        record.Set("w3", PropertyValue::String(Scrambled(newName)));
        WriteStore(records);
        iKeyList.reset();
        return;
    }
    // No record of that id: the file is written back unchanged.
    WriteStore(records);
    iKeyList.reset();
}

bool NSshKeys::RetriveFileToData(long id, Bytes& key, std::string& passphrase)
{
    std::lock_guard<std::mutex> guard(iLock);
    // A cached entry wins over the file, which is how a pass phrase set by NewPass reaches later
    // logins.
    for (const SCached& cached : iCache) {
        if (cached.id == id) {
            key = cached.key;
            passphrase = cached.passphrase;
            return true;
        }
    }
    PropertyValue records;
    if (!ReadStore(records)) return false;
    for (const PropertyValue& record : records.AsArray()) {
        if (!HasId(record) || IdOf(record) != id) continue;
        Bytes plain;
        std::string ownPass;
        if (!DecryptRecord(record, id, plain, ownPass) || plain.empty()) return false;
        // The cache gets copies, and the caller receives the originals by swap. As the cache was
        // searched under the same lock, an id is entered once.
        iCache.push_back({id, plain, ownPass});
        key.swap(plain);
        passphrase.swap(ownPass);
        return true;
    }
    return false;
}

bool NSshKeys::DecryptRecord(const PropertyValue& record, long id, Bytes& key, std::string& passphrase)
{
    (void)id;
    const PropertyValue* w1 = record.Find("w1");
    const PropertyValue* w2 = record.Find("w2");
    if (w1 == nullptr || w2 == nullptr || w1->AsData().empty() || w2->AsData().empty()) return false;
    const Bytes& w2Bytes = w2->AsData();
    std::string storePass = Unscrambled(std::string(w2Bytes.begin(), w2Bytes.end()));
    std::string refId;
    // Whether w2 parses as a reference decides the form of the record; if not, the unscrambled
    // text is itself the store pass phrase.
    if (!SecretStore::IdFromReference(storePass, refId))
        return DecryptLegacyRecord(w1->AsData(), std::move(storePass), key, passphrase);

    CKeyCipher::Wipe(storePass);
    // The length check comes before substr, which would throw on a shorter text. A secret of 70
    // characters leaves the last 6 as the key's pass phrase; one of exactly 64 leaves it empty.
    bool ok = Secrets().LookupById(refId, storePass) && storePass.size() >= kRandomPartLength &&
              CKeyCipher::Decrypt(w1->AsData(), storePass, key);
    if (ok) passphrase = storePass.substr(kRandomPartLength);
    CKeyCipher::Wipe(storePass);
    return ok;
}

bool NSshKeys::DecryptLegacyRecord(const Bytes& sealed, std::string storePass, Bytes& key,
                                   std::string& passphrase)
{
    // The fixed text around the "%@" of the format.
    const std::string& format = iOptions.legacyFormat;
    const size_t mark = format.find("%@");
    const std::string head = mark == std::string::npos ? format : format.substr(0, mark);
    const std::string tail = mark == std::string::npos ? std::string() : format.substr(mark + 2);
    // The length is tested first so that head and tail cannot overlap and the subtractions cannot
    // wrap below zero.
    bool ok = storePass.size() >= head.size() + tail.size() && storePass.compare(0, head.size(), head) == 0 &&
              storePass.compare(storePass.size() - tail.size(), tail.size(), tail) == 0;
    if (ok) {
        // The tool's default derivation: SHA-256 today, MD5 in old versions.
        // A wrong guess nearly always fails the padding; a key must look like one.
        ok = false;
        for (const char* md : {"sha256", "md5"}) {
            Bytes plain;
            if (CKeyCipher::DecryptLegacy(sealed, storePass, md, plain) && !plain.empty()) {
                // A result without the leading dashes is kept, but the loop goes on: if the next
                // digest decrypts as well, its result replaces this one, otherwise this one
                // stands.
                const bool looksLikeKey =
                    plain.size() > 5 && std::equal(plain.begin(), plain.begin() + 5, "-----");
                key.swap(plain);
                // After the swap this holds what the key held before, such as the result of the
                // first digest.
                CKeyCipher::Wipe(plain);
                ok = true;
                if (looksLikeKey) break;
            }
        }
        // With a head of 4 and a tail of 5 characters, a store pass phrase of 12 gives substr(4,
        // 3), the 3 characters between them.
        if (ok) passphrase = storePass.substr(head.size(), storePass.size() - head.size() - tail.size());
    }
    CKeyCipher::Wipe(storePass);
    return ok;
}

void NSshKeys::NewPass(const std::string& passphrase, long id)
{
    std::lock_guard<std::mutex> guard(iLock);
    // Works on cached keys alone: for an id that RetriveFileToData has not yet loaded, nothing
    // happens.
    for (SCached& cached : iCache) {
        if (cached.id == id) {
            CKeyCipher::Wipe(cached.passphrase);
            cached.passphrase = passphrase;
            return;
        }
    }
}

void NSshKeys::DropCache()
{
    for (SCached& cached : iCache) {
        CKeyCipher::Wipe(cached.key);
        CKeyCipher::Wipe(cached.passphrase);
    }
    iCache.clear();
}
