/*
 * Holds typed property-list values and moves them between memory, libplist's binary or XML forms,
 * and files. Values carry a type tag, and the tag decides which field is meaningful; arrays and
 * dictionaries sit behind shared pointers and are cloned before a write when another value holds
 * them too. Reading runs from file bytes through Parse, which builds a libplist tree and converts
 * it node by node with FromNode. Writing runs the other way, through ToNode and Serialize to a
 * temporary file that is renamed over the target. Failures come back as false, with no partly
 * built value handed out.
 */
#include "PropertyList.h"

#include <plist/plist.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::foundation {

namespace {
// The read accessors return references, so a value of the wrong type needs an object that outlives
// the call to refer to.
const std::string kEmptyString;
const PropertyValue::Bytes kEmptyBytes;
const PropertyValue::Array kEmptyArray;
const PropertyValue::Dictionary kEmptyDict;
} // namespace

PropertyValue PropertyValue::Bool(bool v)
{
    PropertyValue p;
    p.iType = Type::Bool;
    p.iBool = v;
    return p;
}
PropertyValue PropertyValue::Integer(int64_t v)
{
    PropertyValue p;
    p.iType = Type::Integer;
    p.iInt = v;
    return p;
}
// Stores the 64 bits in the signed field, so numbers above the int64_t maximum become negative
// there. For example, 18446744073709551615 is held as -1, and AsUInt64 casts it back to the
// original number.
PropertyValue PropertyValue::UInteger(uint64_t v)
{
    return Integer(static_cast<int64_t>(v));
}
PropertyValue PropertyValue::Real(double v)
{
    PropertyValue p;
    p.iType = Type::Real;
    p.iReal = v;
    return p;
}
PropertyValue PropertyValue::String(std::string v)
{
    PropertyValue p;
    p.iType = Type::String;
    p.iString = std::move(v);
    return p;
}
PropertyValue PropertyValue::Data(Bytes v)
{
    PropertyValue p;
    p.iType = Type::Data;
    p.iData = std::move(v);
    return p;
}
// Shares iReal with Type::Real; only the tag tells a date from a number, which is why AsReal gives
// 0 for a date and AsDate gives 0 for a real.
PropertyValue PropertyValue::Date(double s)
{
    PropertyValue p;
    p.iType = Type::Date;
    p.iReal = s;
    return p;
}
PropertyValue PropertyValue::MakeArray(Array v)
{
    PropertyValue p;
    p.iType = Type::Array;
    p.iArray = std::make_shared<Array>(std::move(v));
    return p;
}
PropertyValue PropertyValue::MakeDictionary(Dictionary v)
{
    PropertyValue p;
    p.iType = Type::Dictionary;
    p.iDict = std::make_shared<Dictionary>(std::move(v));
    return p;
}

// Only booleans and numbers convert; a string, even one that spells a number, yields false, as do
// dates, data and containers.
bool PropertyValue::AsBool() const
{
    switch (iType) {
    case Type::Bool:
        return iBool;
    case Type::Integer:
        return iInt != 0;
    case Type::Real:
        return iReal != 0;
    default:
        return false;
    }
}
int64_t PropertyValue::AsInt64() const
{
    switch (iType) {
    case Type::Bool:
        return iBool ? 1 : 0;
    case Type::Integer:
        return iInt;
    case Type::Real:
        // The cast drops the fraction toward zero, so -2.9 gives -2. Infinity and NaN have no
        // integer value and must be caught before the cast.
        return std::isfinite(iReal) ? static_cast<int64_t>(iReal) : 0;
    default:
        return 0;
    }
}
uint64_t PropertyValue::AsUInt64() const
{
    // Reals are handled apart from AsInt64 because a negative one gives 0 here, whereas a negative
    // integer wraps: Real(-1.5) gives 0, Integer(-1) gives 18446744073709551615.
    if (iType == Type::Real) return iReal > 0 && std::isfinite(iReal) ? static_cast<uint64_t>(iReal) : 0;
    return static_cast<uint64_t>(AsInt64());
}
double PropertyValue::AsReal() const
{
    switch (iType) {
    case Type::Bool:
        return iBool ? 1 : 0;
    case Type::Integer:
        return static_cast<double>(iInt);
    case Type::Real:
        return iReal;
    default:
        return 0;
    }
}
const std::string& PropertyValue::AsString() const
{
    return iType == Type::String ? iString : kEmptyString;
}
const PropertyValue::Bytes& PropertyValue::AsData() const
{
    return iType == Type::Data ? iData : kEmptyBytes;
}
double PropertyValue::AsDate() const
{
    return iType == Type::Date ? iReal : 0;
}
const PropertyValue::Array& PropertyValue::AsArray() const
{
    return iType == Type::Array && iArray ? *iArray : kEmptyArray;
}
const PropertyValue::Dictionary& PropertyValue::AsDictionary() const
{
    return iType == Type::Dictionary && iDict ? *iDict : kEmptyDict;
}

// Gives this value its own container when the current one has other holders. The clone copies one
// level only: nested containers stay shared until they are modified through their own mutable
// accessor.
void PropertyValue::Unshare()
{
    if (iArray && iArray.use_count() > 1) iArray = std::make_shared<Array>(*iArray);
    if (iDict && iDict.use_count() > 1) iDict = std::make_shared<Dictionary>(*iDict);
}

// A value of another type is replaced by an empty array, losing what it held. Fetch the reference
// again after copying the value, since a write through an older reference skips the Unshare step
// and would show in both copies.
PropertyValue::Array& PropertyValue::MutableArray()
{
    if (iType != Type::Array || !iArray) *this = MakeArray();
    Unshare();
    return *iArray;
}
PropertyValue::Dictionary& PropertyValue::MutableDictionary()
{
    if (iType != Type::Dictionary || !iDict) *this = MakeDictionary();
    Unshare();
    return *iDict;
}

// The pointer refers into the dictionary itself, so it stops being valid once that entry is
// removed or the dictionary is released.
const PropertyValue* PropertyValue::Find(const std::string& key) const
{
    if (iType != Type::Dictionary || !iDict) return nullptr;
    auto it = iDict->find(key);
    return it == iDict->end() ? nullptr : &it->second;
}
// Turns a value that is not a dictionary into one first, and replaces the entry if the key exists.
void PropertyValue::Set(const std::string& key, PropertyValue v)
{
    MutableDictionary()[key] = std::move(v);
}
void PropertyValue::Remove(const std::string& key)
{
    // The type check keeps MutableDictionary from turning another type into an empty dictionary
    // just because a key was to be removed.
    if (iType == Type::Dictionary) MutableDictionary().erase(key);
}

// Types must match before contents count, so Integer(1) and Real(1.0) differ. Containers compare
// by content, element by element, whether or not they share storage.
bool PropertyValue::operator==(const PropertyValue& o) const
{
    if (iType != o.iType) return false;
    switch (iType) {
    case Type::Null:
        return true;
    case Type::Bool:
        return iBool == o.iBool;
    case Type::Integer:
        return iInt == o.iInt;
    case Type::Real:
    case Type::Date:
        return iReal == o.iReal;
    case Type::String:
        return iString == o.iString;
    case Type::Data:
        return iData == o.iData;
    case Type::Array:
        return AsArray() == o.AsArray();
    case Type::Dictionary:
        return AsDictionary() == o.AsDictionary();
    }
    return false;
}

namespace PropertyList {

namespace {

// Meant for root nodes only: plist_free releases the whole tree, and child nodes belong to their
// parent.
struct NodeFree {
    void operator()(plist_t p) const
    {
        if (p) plist_free(p);
    }
};
using Node = std::unique_ptr<void, NodeFree>;

// Converts a borrowed node and its children; the caller keeps ownership. The output is assigned
// only on success, and one unreadable child fails the whole conversion.
bool FromNode(plist_t node, PropertyValue& out, int depth)
{
    // The root is at depth 0, so depth 512 still converts and 513 is refused. This bounds the
    // recursion, which deeply nested input could otherwise drive until the stack runs out.
    if (!node || depth > 512) return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = PropertyValue::Bool(b != 0);
        return true;
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        out = PropertyValue::UInteger(v);
        return true;
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        // A UID becomes a plain integer, so writing the value out again produces an integer node
        // rather than a UID.
        out = PropertyValue::UInteger(v);
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out = PropertyValue::Real(d);
        return true;
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        out = PropertyValue::String(s ? s : "");
        // libplist hands out an allocated copy of the text, which the caller must free.
        free(s);
        return true;
    }
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        PropertyValue::Bytes bytes(d, d + (d ? len : 0));
        free(d);
        out = PropertyValue::Data(std::move(bytes));
        return true;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        out = PropertyValue::Date(sec + usec / 1e6);
        return true;
    }
    case PLIST_ARRAY: {
        PropertyValue::Array arr;
        uint32_t n = plist_array_get_size(node);
        arr.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            PropertyValue item;
            if (!FromNode(plist_array_get_item(node, i), item, depth + 1)) return false;
            arr.push_back(std::move(item));
        }
        out = PropertyValue::MakeArray(std::move(arr));
        return true;
    }
    case PLIST_DICT: {
        PropertyValue::Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        while (it) {
            char* key = nullptr;
            plist_t val = nullptr;
            // The key is an allocated copy to free on every pass, while the value still belongs to
            // the dictionary. A null value marks the end of the iteration.
            plist_dict_next_item(node, it, &key, &val);
            if (!val) {
                free(key);
                break;
            }
            PropertyValue item;
            if (!FromNode(val, item, depth + 1))
                ok = false;
            else
                dict[key ? key : ""] = std::move(item);
            free(key);
            // Leaving by the flag instead of returning lets the iterator be freed in one place
            // below.
            if (!ok) break;
        }
        free(it);
        if (!ok) return false;
        out = PropertyValue::MakeDictionary(std::move(dict));
        return true;
    }
    default:
        return false;
    }
}

// Builds a new tree that the caller owns. Null means failure, and since a Null value has no node
// form, a single one nested anywhere makes the whole conversion fail.
plist_t ToNode(const PropertyValue& v)
{
    using T = PropertyValue::Type;
    switch (v.GetType()) {
    case T::Null:
        return nullptr;
    case T::Bool:
        return plist_new_bool(v.AsBool() ? 1 : 0);
    case T::Integer:
        return plist_new_uint(v.AsUInt64());
    case T::Real:
        return plist_new_real(v.AsReal());
    case T::String:
        return plist_new_string(v.AsString().c_str());
    case T::Data: {
        const auto& d = v.AsData();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case T::Date: {
        double s = v.AsDate();
        // Rounding down keeps the microseconds from going negative for times before zero: -0.25
        // splits into -1 second and 750000 microseconds, which FromNode adds back to -0.25.
        double whole = std::floor(s);
        return plist_new_date(static_cast<int32_t>(whole),
                              static_cast<int32_t>(std::lround((s - whole) * 1e6)));
    }
    case T::Array: {
        plist_t a = plist_new_array();
        for (const auto& item : v.AsArray()) {
            plist_t n = ToNode(item);
            if (!n) {
                // Items already appended belong to the array, so freeing it releases them as well.
                plist_free(a);
                return nullptr;
            }
            plist_array_append_item(a, n);
        }
        return a;
    }
    case T::Dictionary: {
        plist_t d = plist_new_dict();
        for (const auto& [key, item] : v.AsDictionary()) {
            plist_t n = ToNode(item);
            if (!n) {
                plist_free(d);
                return nullptr;
            }
            plist_dict_set_item(d, key.c_str(), n);
        }
        return d;
    }
    }
    return nullptr;
}

} // namespace

bool Parse(const void* bytes, size_t length, PropertyValue& out)
{
    // libplist takes a 32-bit length; without the upper bound the casts below would cut 4294967297
    // down to 1.
    if (!bytes || length == 0 || length > 0xFFFFFFFFu) return false;
    plist_t root = nullptr;
    const char* data = static_cast<const char*>(bytes);
    if (plist_is_binary(data, static_cast<uint32_t>(length)))
        plist_from_bin(data, static_cast<uint32_t>(length), &root);
    else
        plist_from_xml(data, static_cast<uint32_t>(length), &root);
    // Takes ownership before the checks that follow, so each return frees the tree.
    Node holder(root);
    if (!root) return false;
    PropertyValue v;
    if (!FromNode(root, v, 0)) return false;
    out = std::move(v);
    return true;
}

bool Parse(const std::string& bytes, PropertyValue& out)
{
    return Parse(bytes.data(), bytes.size(), out);
}

bool Serialize(const PropertyValue& value, Format format, std::string& out)
{
    Node root(ToNode(value));
    if (!root) return false;
    char* buf = nullptr;
    uint32_t len = 0;
    if (format == Format::Binary) {
        plist_to_bin(root.get(), &buf, &len);
    } else {
        plist_to_xml(root.get(), &buf, &len);
    }
    if (!buf) return false;
    // The bytes are copied out before libplist's buffer is released with the function matching its
    // format.
    out.assign(buf, len);
    if (format == Format::Binary)
        plist_to_bin_free(buf);
    else
        plist_to_xml_free(buf);
    return true;
}

bool ReadFile(const std::string& path, PropertyValue& out)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        // End of file. An empty file reaches Parse with length 0 and is reported as a failure.
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return Parse(bytes, out);
}

// Replaces the file in one step: readers see either the old content or the complete new one. On
// failure the temporary file is removed and the target keeps its old content.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode)
{
    std::string folder = ".";
    std::string::size_type slash = path.rfind('/');
    // The folder is needed for the sync at the end: "a/b.plist" gives "a", "/b.plist" gives "/",
    // and a bare name stays with ".".
    if (slash != std::string::npos) folder = slash == 0 ? "/" : path.substr(0, slash);
    // The temporary file sits beside the target because rename cannot cross file systems.
    std::string tmpl = path + ".tmpXXXXXX";
    // mkstemp overwrites the X characters in place, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written also counts as failure, since retrying could loop forever; a short
        // write just moves on to the rest.
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name
    // pointing at incomplete content.
    if (ok && ::fsync(fd) != 0) ok = false;
    // Runs even after an earlier failure, to release the descriptor, and its result counts because
    // close can report a delayed write error.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(name.data(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(name.data());
        return false;
    }
    // Syncing the folder makes the rename itself durable. The new file is already in place by now,
    // so a failure here does not change the result.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool WriteFile(const std::string& path, const PropertyValue& value, Format format)
{
    std::string bytes;
    // Serializing comes first, so a value that cannot be written leaves the existing file alone.
    if (!Serialize(value, format, bytes)) return false;
    return WriteFileAtomically(path, bytes, 0600);
}

} // namespace PropertyList

} // namespace tarvo::foundation
