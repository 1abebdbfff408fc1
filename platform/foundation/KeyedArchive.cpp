/*
 * Translates between KeyedValue trees and the binary property lists of NSKeyedArchiver. Such an
 * archive is a flat "$objects" array whose entries refer to one another by index (UID), so Encode
 * flattens the tree through Encoder and Decode rebuilds it by following indexes from the root.
 * Decode checks the size, header and outer shape first; Decoder then holds depth and visits to the
 * caller's Limits. Two helpers at the end wrap archive bytes in a type-erased pointer and
 * recognise them again.
 */
#include "KeyedArchive.h"

#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

namespace tarvo::foundation {

KeyedValue KeyedValue::Bool(bool v)
{
    KeyedValue k;
    k.iType = Type::Bool;
    // Booleans share iInt with integers, so the number getters need no case of their own for them.
    k.iInt = v ? 1 : 0;
    return k;
}

KeyedValue KeyedValue::Integer(int64_t v)
{
    KeyedValue k;
    k.iType = Type::Integer;
    k.iInt = v;
    return k;
}

KeyedValue KeyedValue::Real(double v)
{
    KeyedValue k;
    k.iType = Type::Real;
    k.iReal = v;
    return k;
}

KeyedValue KeyedValue::String(std::string v)
{
    KeyedValue k;
    k.iType = Type::String;
    k.iText = std::move(v);
    return k;
}

KeyedValue KeyedValue::Data(std::string bytes)
{
    KeyedValue k;
    k.iType = Type::Data;
    // Bytes share iText with strings; a std::string carries its length, so zero bytes inside the
    // data survive.
    k.iText = std::move(bytes);
    return k;
}

KeyedValue KeyedValue::Url(std::string path)
{
    KeyedValue k;
    k.iType = Type::Url;
    k.iText = std::move(path);
    return k;
}

KeyedValue KeyedValue::MakeArray(Items items)
{
    KeyedValue k;
    k.iType = Type::Array;
    k.iItems = std::move(items);
    return k;
}

KeyedValue KeyedValue::MakeDictionary(Fields fields)
{
    KeyedValue k;
    k.iType = Type::Dictionary;
    k.iFields = std::move(fields);
    return k;
}

KeyedValue KeyedValue::MakeObject(std::string className, Fields fields)
{
    KeyedValue k;
    k.iType = Type::Object;
    k.iClass = std::move(className);
    k.iFields = std::move(fields);
    return k;
}

bool KeyedValue::AsBool() const
{
    return iType == Type::Real ? iReal != 0 : iInt != 0;
}

int64_t KeyedValue::AsInt64() const
{
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    return iType == Type::Real ? static_cast<int64_t>(iReal) : iInt;
}

double KeyedValue::AsReal() const
{
    return iType == Type::Real ? iReal : static_cast<double>(iInt);
}

// Searches in stored order, so the first of several equal keys wins. The pointer leads into this
// value and holds while its fields stay unchanged.
const KeyedValue* KeyedValue::Find(const std::string& key) const
{
    for (const auto& [name, value] : iFields)
        if (name == key) return &value;
    return nullptr;
}

namespace KeyedArchive {

namespace {

// plist_free releases a node with its whole subtree, so a Node must hold the top of a tree and not
// a child owned by a container.
struct NodeFree {
    void operator()(plist_t p) const
    {
        if (p) plist_free(p);
    }
};
using Node = std::unique_ptr<void, NodeFree>;

const char kHex[] = "0123456789ABCDEF";

std::string FileUrl(const std::string& path)
{
    std::string url = "file://";
    // Reading bytes as unsigned keeps those above 127 from turning negative, which isalnum does
    // not accept and which would spoil the index into kHex.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) {
            url.push_back(static_cast<char>(c));
        } else {
            // The high and low four bits become two digits: a space, 0x20, is written "%20", and a
            // UTF-8 "é", bytes C3 A9, becomes "%C3%A9".
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    return url;
}

bool PathOfUrl(const std::string& url, std::string& path)
{
    const std::string prefix = "file://";
    if (url.compare(0, prefix.size(), prefix) != 0) return false;
    std::string rest = url.substr(prefix.size());
    if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
    // With "localhost" removed, a local URL starts with a slash here; one that names another host
    // does not and is refused.
    if (rest.empty() || rest[0] != '/') return false;
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        // Both digits must lie inside the text: in "/a%20" the sign is at 2 and 4 is below the
        // length 5, while "/a%2" has length 4 and fails.
        if (i + 2 >= rest.size() || !std::isxdigit(static_cast<unsigned char>(rest[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(rest[i + 2])))
            return false;
        path.push_back(static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16)));
        // Skips the two digits; the loop's own step moves past the percent sign's place.
        i += 2;
    }
    // A decoded "%00" would cut the path short wherever it is used as a C string.
    if (path.find('\0') != std::string::npos) return false;
    // Folder URLs may end in a slash, which is dropped; the root folder "/" keeps its one
    // character.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return true;
}

// Builds the flat object table. An entry's index is its position in iObjects, so entries are
// appended and not moved or removed while values are being added.
class Encoder {
public:
    // Index 0 is reserved for "$null": Add returns 0 for a null value, and the decoder reads 0
    // back as null.
    Encoder() { iObjects.push_back(plist_new_string("$null")); }
    ~Encoder()
    {
        // Frees the nodes that Archive has not taken over; the ones it took are null by now.
        for (plist_t node : iObjects)
            if (node) plist_free(node);
    }

    // Appends the value with all it contains and returns its index. A container is pushed before
    // its contents: an array of two strings as the root gets index 1, the strings 2 and 3, and the
    // class record 4.
    uint64_t Add(const KeyedValue& value)
    {
        switch (value.GetType()) {
        case KeyedValue::Type::Null:
            return 0;
        case KeyedValue::Type::Bool:
            return Push(plist_new_bool(value.AsBool()));
        case KeyedValue::Type::Integer:
            return Push(plist_new_uint(static_cast<uint64_t>(value.AsInt64())));
        case KeyedValue::Type::Real:
            return Push(plist_new_real(value.AsReal()));
        case KeyedValue::Type::String:
            return Push(plist_new_string(value.AsString().c_str()));
        case KeyedValue::Type::Data:
            return Push(plist_new_data(value.AsString().data(), value.AsString().size()));
        case KeyedValue::Type::Url: {
            plist_t dict = plist_new_dict();
            // The vector may grow while the contents are added, but it stores pointers, so dict
            // stays valid and can be filled after the push.
            const uint64_t at = Push(dict);
            // A null base marks the relative part as a complete URL; the decoder insists on this.
            plist_dict_set_item(dict, "NS.base", plist_new_uid(0));
            plist_dict_set_item(dict, "NS.relative",
                                plist_new_uid(Push(plist_new_string(FileUrl(value.AsString()).c_str()))));
            plist_dict_set_item(dict, "$class", plist_new_uid(Class("NSURL", {"NSURL", "NSObject"})));
            return at;
        }
        case KeyedValue::Type::Array: {
            plist_t dict = plist_new_dict();
            const uint64_t at = Push(dict);
            plist_t items = plist_new_array();
            for (const KeyedValue& item : value.AsItems())
                plist_array_append_item(items, plist_new_uid(Add(item)));
            plist_dict_set_item(dict, "NS.objects", items);
            plist_dict_set_item(
                dict, "$class",
                plist_new_uid(Class("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"})));
            return at;
        }
        case KeyedValue::Type::Dictionary: {
            plist_t dict = plist_new_dict();
            const uint64_t at = Push(dict);
            plist_t keys = plist_new_array();
            plist_t objects = plist_new_array();
            // The two arrays run in parallel: the key at position i belongs to the object at
            // position i, so both must be appended in the same pass.
            for (const auto& [key, item] : value.AsFields()) {
                plist_array_append_item(keys, plist_new_uid(Push(plist_new_string(key.c_str()))));
                plist_array_append_item(objects, plist_new_uid(Add(item)));
            }
            plist_dict_set_item(dict, "NS.keys", keys);
            plist_dict_set_item(dict, "NS.objects", objects);
            plist_dict_set_item(dict, "$class",
                                plist_new_uid(Class("NSMutableDictionary",
                                                    {"NSMutableDictionary", "NSDictionary", "NSObject"})));
            return at;
        }
        case KeyedValue::Type::Object: {
            plist_t dict = plist_new_dict();
            const uint64_t at = Push(dict);
            // Unlike a dictionary, an object has no key list: its field names are the keys of the
            // node itself, beside "$class".
            for (const auto& [key, item] : value.AsFields())
                plist_dict_set_item(dict, key.c_str(), plist_new_uid(Add(item)));
            plist_dict_set_item(dict, "$class",
                                plist_new_uid(Class(value.ClassName(), {value.ClassName(), "NSObject"})));
            return at;
        }
        }
        return 0;
    }

    // Call this once, after the last Add: it hands the nodes over and leaves null pointers in the
    // table.
    plist_t Archive(uint64_t root)
    {
        plist_t archive = plist_new_dict();
        plist_dict_set_item(archive, "$version", plist_new_uint(100000));
        plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
        plist_t top = plist_new_dict();
        plist_dict_set_item(top, "root", plist_new_uid(root));
        plist_dict_set_item(archive, "$top", top);
        plist_t objects = plist_new_array();
        for (plist_t& node : iObjects) {
            // The append transfers ownership, so the pointer is cleared to keep the destructor
            // from freeing the node a second time.
            plist_array_append_item(objects, node);
            node = nullptr; // owned by the array now
        }
        plist_dict_set_item(archive, "$objects", objects);
        return archive;
    }

private:
    uint64_t Push(plist_t node)
    {
        iObjects.push_back(node);
        return iObjects.size() - 1;
    }
    // Returns one shared record per class name, however many objects have that class. The chain
    // lists the class itself first and then its ancestors, and is written at the first use of the
    // name.
    uint64_t Class(const std::string& name, const std::vector<std::string>& chain)
    {
        auto known = iClasses.find(name);
        if (known != iClasses.end()) return known->second;
        plist_t dict = plist_new_dict();
        plist_t classes = plist_new_array();
        for (const std::string& each : chain)
            plist_array_append_item(classes, plist_new_string(each.c_str()));
        plist_dict_set_item(dict, "$classes", classes);
        plist_dict_set_item(dict, "$classname", plist_new_string(name.c_str()));
        return iClasses[name] = Push(dict);
    }

    std::vector<plist_t> iObjects;
    std::map<std::string, uint64_t> iClasses;
};

std::string StringOf(plist_t node)
{
    // libplist allocates the copy, which is released with free. A node that is not a string leaves
    // text null and gives an empty result.
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

// Rebuilds values by mutual recursion: Value follows a reference, Object interprets the entry, and
// its contents go back to Value. The first failure stores its reason and false travels up, though
// an enclosing string or URL replaces the reason with its own.
class Decoder {
public:
    Decoder(plist_t objects, const Limits& limits) : iObjects(objects), iLimits(limits) {}

    bool Value(plist_t node, int depth, KeyedValue& out)
    {
        // Depth grows by one per reference followed. With maxDepth 1 the strings of a root array
        // pass at depth 1, while the items of an array inside it arrive at depth 2 and fail. This
        // also ends a cycle, such as an array that contains itself.
        if (depth > iLimits.maxDepth) return Fail("nested too deeply");
        switch (plist_get_node_type(node)) {
        case PLIST_UID: {
            uint64_t index = 0;
            plist_get_uid_val(node, &index);
            if (index == 0) {
                out = KeyedValue();
                return true;
            }
            // Compared as 64 bits before the narrowing below, so a huge index cannot wrap round to
            // a valid one.
            if (index >= plist_array_get_size(iObjects)) return Fail("reference out of range");
            // Results are not remembered: an entry referred to twice is decoded twice and becomes
            // two separate copies.
            return Object(plist_array_get_item(iObjects, static_cast<uint32_t>(index)), depth + 1, out);
        }
        default:
            // Archives may store numbers and booleans inline, without a table entry of their own.
            return Plain(node, out);
        }
    }

    std::string iError;

private:
    bool Fail(const char* why)
    {
        iError = why;
        return false;
    }

    bool Plain(plist_t node, KeyedValue& out)
    {
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            out = KeyedValue::Bool(b != 0);
            return true;
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            out = KeyedValue::Integer(static_cast<int64_t>(v));
            return true;
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            out = KeyedValue::Real(v);
            return true;
        }
        case PLIST_STRING:
            out = KeyedValue::String(StringOf(node));
            return true;
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            // The length comes from libplist and not from a terminator, so bytes after a zero are
            // kept.
            out = KeyedValue::Data(std::string(bytes ? bytes : "", bytes ? length : 0));
            std::free(bytes);
            return true;
        }
        default:
            // Dates and nested containers end here, and so does a table entry that is itself a
            // reference, so references cannot be chained.
            return Fail("unexpected value");
        }
    }

    // Follows "$class" to its record and reads "$classname"; the ancestor list is not consulted.
    // It sets no error text, which is left to the caller.
    bool ClassOf(plist_t dict, std::string& name)
    {
        plist_t uid = plist_dict_get_item(dict, "$class");
        if (!uid || plist_get_node_type(uid) != PLIST_UID) return false;
        uint64_t index = 0;
        plist_get_uid_val(uid, &index);
        if (index == 0 || index >= plist_array_get_size(iObjects)) return false;
        plist_t record = plist_array_get_item(iObjects, static_cast<uint32_t>(index));
        plist_t named = record && plist_get_node_type(record) == PLIST_DICT
                            ? plist_dict_get_item(record, "$classname")
                            : nullptr;
        if (!named || plist_get_node_type(named) != PLIST_STRING) return false;
        name = StringOf(named);
        return true;
    }

    bool References(plist_t dict, const char* key, int depth, KeyedValue::Items& out)
    {
        plist_t list = plist_dict_get_item(dict, key);
        if (!list || plist_get_node_type(list) != PLIST_ARRAY) return Fail("collection without its items");
        const uint32_t count = plist_array_get_size(list);
        for (uint32_t i = 0; i < count; ++i) {
            // Items are counted here because inline values and nulls do not reach Object. A
            // referenced item is counted there as well: an array of three strings uses 1 + 3 * 2 =
            // 7 visits.
            if (++iVisited > iLimits.maxObjects) return Fail("too many objects");
            KeyedValue item;
            if (!Value(plist_array_get_item(list, i), depth, item)) return false;
            out.push_back(std::move(item));
        }
        return true;
    }

    bool Object(plist_t node, int depth, KeyedValue& out)
    {
        if (++iVisited > iLimits.maxObjects) return Fail("too many objects");
        if (plist_get_node_type(node) != PLIST_DICT) return Plain(node, out);
        std::string name;
        if (!ClassOf(node, name)) return Fail("object without a class");
        // Sets become arrays in their stored order, so encoding the result again writes an
        // NSMutableArray.
        if (name == "NSArray" || name == "NSMutableArray" || name == "NSSet" || name == "NSMutableSet") {
            KeyedValue::Items items;
            if (!References(node, "NS.objects", depth, items)) return false;
            out = KeyedValue::MakeArray(std::move(items));
            return true;
        }
        if (name == "NSDictionary" || name == "NSMutableDictionary") {
            KeyedValue::Items keys, values;
            if (!References(node, "NS.keys", depth, keys) || !References(node, "NS.objects", depth, values))
                return false;
            // Pairs are formed by position, so lists of different length have no meaning, and the
            // loop below would read past the shorter one.
            if (keys.size() != values.size()) return Fail("dictionary keys and values differ in number");
            KeyedValue::Fields fields;
            for (size_t i = 0; i < keys.size(); ++i) {
                if (!keys[i].Is(KeyedValue::Type::String)) return Fail("dictionary key is not a string");
                // Order and repeated keys are kept as stored; Find then answers with the first.
                fields.emplace_back(keys[i].AsString(), std::move(values[i]));
            }
            out = KeyedValue::MakeDictionary(std::move(fields));
            return true;
        }
        if (name == "NSString" || name == "NSMutableString" || name == "NSData" || name == "NSMutableData") {
            // Just the four names tested above get here, so looking for "String" is enough to tell
            // text from data.
            const bool text = name.find("String") != std::string::npos;
            plist_t inner = plist_dict_get_item(node, text ? "NS.string" : "NS.data");
            // Plain instead of Value: the content must sit inline in the node, and a reference
            // fails.
            if (!inner || !Plain(inner, out)) return Fail("malformed string or data");
            return true;
        }
        if (name == "NSURL") {
            KeyedValue base, relative;
            plist_t b = plist_dict_get_item(node, "NS.base");
            plist_t r = plist_dict_get_item(node, "NS.relative");
            if (!b || !r || !Value(b, depth, base) || !Value(r, depth, relative))
                return Fail("malformed URL");
            std::string path;
            // Nothing here resolves a relative URL against a base, so the base must be null and
            // the text a complete file URL.
            if (!base.Is(KeyedValue::Type::Null) || !relative.Is(KeyedValue::Type::String) ||
                !PathOfUrl(relative.AsString(), path))
                return Fail("URL is not a file URL");
            out = KeyedValue::Url(path);
            return true;
        }
        // Classes without a rule of their own must be named exactly in the caller's list. Even
        // then no class is instantiated: the result is the name with its decoded fields.
        if (std::find(iLimits.classes.begin(), iLimits.classes.end(), name) == iLimits.classes.end())
            return Fail("class not allowed");
        KeyedValue::Fields fields;
        plist_dict_iter iter = nullptr;
        // libplist allocates the iterator, so both ways out of the loop below must free it.
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            // A null key marks the end of the dictionary; other keys are copies that must be
            // freed.
            if (!key) break;
            std::string field = key;
            std::free(key);
            // The class is already in name and must not turn up among the fields.
            if (field == "$class") continue;
            KeyedValue value;
            if (!Value(item, depth, value)) {
                std::free(iter);
                return false;
            }
            fields.emplace_back(std::move(field), std::move(value));
        }
        std::free(iter);
        out = KeyedValue::MakeObject(name, std::move(fields));
        return true;
    }

    plist_t iObjects;
    // Held by reference, so the caller's limits must outlive the decoder, as must the object
    // array.
    const Limits& iLimits;
    // Runs on through the whole decode without a reset, so it limits the total work, including
    // entries decoded again through repeated references.
    size_t iVisited = 0;
};

struct ArchivedData {
    std::string bytes;
};
// A deleter type of its own serves as the mark by which ArchivedDataOf recognises these objects.
struct ArchivedDataDeleter {
    void operator()(ArchivedData* data) const { delete data; }
};

} // namespace

bool Encode(const KeyedValue& root, std::string& out)
{
    Encoder encoder;
    // Add must finish before Archive, which empties the table.
    const uint64_t top = encoder.Add(root);
    Node archive(encoder.Archive(top));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(archive.get(), &bytes, &length);
    // On failure out keeps its former content.
    if (!bytes) return false;
    out.assign(bytes, length);
    plist_to_bin_free(bytes);
    return true;
}

bool Decode(const std::string& bytes, const Limits& limits, KeyedValue& out, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (bytes.size() > limits.maxBytes) return fail("archive too large");
    // A binary property list starts with "bplist" and two version characters, together 8 bytes.
    if (bytes.size() < 8 || bytes.compare(0, 6, "bplist") != 0) return fail("not a binary property list");
    plist_t parsed = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
    // Owns the whole parsed tree and frees it on return; the nodes fetched below, and the
    // decoder's array, are borrowed from it.
    Node archive(parsed);
    if (!archive || plist_get_node_type(archive.get()) != PLIST_DICT) return fail("not an archive");
    plist_t archiver = plist_dict_get_item(archive.get(), "$archiver");
    plist_t top = plist_dict_get_item(archive.get(), "$top");
    plist_t objects = plist_dict_get_item(archive.get(), "$objects");
    if (!archiver || plist_get_node_type(archiver) != PLIST_STRING ||
        StringOf(archiver) != "NSKeyedArchiver" || !top || plist_get_node_type(top) != PLIST_DICT ||
        !objects || plist_get_node_type(objects) != PLIST_ARRAY)
        return fail("not a keyed archive");
    // Limits the table itself, whether or not its entries can be reached from the root.
    if (plist_array_get_size(objects) > limits.maxObjects) return fail("too many objects");
    plist_t root = plist_dict_get_item(top, "root");
    if (!root || plist_get_node_type(root) != PLIST_UID) return fail("archive without a root");
    Decoder decoder(objects, limits);
    // Decoding into a local leaves out unchanged when it fails halfway.
    KeyedValue value;
    if (!decoder.Value(root, 0, value)) return fail(decoder.iError);
    out = std::move(value);
    return true;
}

std::shared_ptr<void> MakeArchivedData(std::string bytes)
{
    // The shared_ptr<void> remembers the deleter it was built with, so the data is destroyed as
    // ArchivedData although its type is erased.
    return std::shared_ptr<ArchivedData>(new ArchivedData{std::move(bytes)}, ArchivedDataDeleter{});
}

const std::string* ArchivedDataOf(const std::shared_ptr<void>& object)
{
    // Another object held as void has a different deleter type and gives null here, so the cast
    // below meets just what MakeArchivedData built. The returned pointer holds while the object
    // lives.
    if (!object || std::get_deleter<ArchivedDataDeleter>(object) == nullptr) return nullptr;
    return &static_cast<const ArchivedData*>(object.get())->bytes;
}

} // namespace KeyedArchive

} // namespace tarvo::foundation
