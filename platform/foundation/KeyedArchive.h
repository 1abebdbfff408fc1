#pragma once
// Keyed archives: an object graph in the "$archiver / $top / $objects" form
// of a binary property list, the form other programs' archivers read and
// write. Decoding is typed and bounded: only the plain value classes
// (numbers, strings, data, URLs, arrays, dictionaries with string keys) and
// the record classes the caller allows come back; anything else, a cycle, a
// file beyond the size limit or a reference out of range fails.
//
//   KeyedValue folder = KeyedValue::MakeObject("NObsFolder", {{"name", KeyedValue::String("In")}});
//   std::string bytes;
//   KeyedArchive::Encode(KeyedValue::MakeArray({folder}), bytes);
//   KeyedArchive::Limits limits;
//   limits.classes = {"NObsFolder"};
//   KeyedValue back;
//   KeyedArchive::Decode(bytes, limits, back);
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::foundation {

class KeyedValue {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Url, Array, Dictionary, Object };
    using Fields = std::vector<std::pair<std::string, KeyedValue>>;
    using Items = std::vector<KeyedValue>;

    KeyedValue() = default;
    static KeyedValue Bool(bool v);
    static KeyedValue Integer(int64_t v);
    static KeyedValue Real(double v);
    static KeyedValue String(std::string v);
    static KeyedValue Data(std::string bytes);
    // A file URL of an absolute path.
    static KeyedValue Url(std::string path);
    static KeyedValue MakeArray(Items items);
    static KeyedValue MakeDictionary(Fields fields);
    // A record of a class of the caller's, its fields in encoding order.
    static KeyedValue MakeObject(std::string className, Fields fields);

    Type GetType() const { return iType; }
    bool Is(Type type) const { return iType == type; }
    bool IsNumber() const { return iType == Type::Bool || iType == Type::Integer || iType == Type::Real; }
    bool AsBool() const;
    int64_t AsInt64() const;
    double AsReal() const;
    // The text of a string, the path of a URL, the bytes of data.
    const std::string& AsString() const { return iText; }
    const Items& AsItems() const { return iItems; }
    const Fields& AsFields() const { return iFields; }
    const std::string& ClassName() const { return iClass; }
    // A field of a dictionary or a record; null when absent.
    const KeyedValue* Find(const std::string& key) const;

private:
    Type iType = Type::Null;
    int64_t iInt = 0;
    double iReal = 0;
    std::string iText;
    std::string iClass;
    Items iItems;
    Fields iFields;
};

namespace KeyedArchive {

struct Limits {
    size_t maxBytes = 8u << 20;
    size_t maxObjects = 200000;
    int maxDepth = 32;
    // Record classes accepted besides the plain value classes.
    std::vector<std::string> classes;
};

// The binary property list of the archive whose root is root.
bool Encode(const KeyedValue& root, std::string& out);
// False (out untouched) on any malformed, over-limit or refused content;
// error then says why.
bool Decode(const std::string& bytes, const Limits& limits, KeyedValue& out, std::string* error = nullptr);

// Archived bytes as an object attached to a transfer-list entry, and the
// bytes of such an object (null for any other object).
std::shared_ptr<void> MakeArchivedData(std::string bytes);
const std::string* ArchivedDataOf(const std::shared_ptr<void>& object);

} // namespace KeyedArchive

} // namespace tarvo::foundation
