#pragma once
// Typed property-list values and their binary and XML file forms (over libplist).
//
// A PropertyValue is one node: null, boolean, integer, real, string (UTF-8),
// data, date, array or dictionary. Values are plain copyable C++ values; no
// libplist node escapes this layer.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::foundation {

class PropertyValue {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };
    using Array = std::vector<PropertyValue>;
    using Dictionary = std::map<std::string, PropertyValue>;
    using Bytes = std::vector<uint8_t>;

    PropertyValue() = default;
    static PropertyValue Bool(bool v);
    static PropertyValue Integer(int64_t v);
    // An unsigned value keeps its 64 bits; read it back with AsUInt64.
    static PropertyValue UInteger(uint64_t v);
    static PropertyValue Real(double v);
    static PropertyValue String(std::string v);
    static PropertyValue Data(Bytes v);
    // Seconds since 1 January 2001 00:00 UTC (the property-list epoch). The
    // binary form keeps fractions of a second; the XML form whole seconds.
    static PropertyValue Date(double secondsSince2001);
    static PropertyValue MakeArray(Array v = {});
    static PropertyValue MakeDictionary(Dictionary v = {});

    Type GetType() const { return iType; }
    bool IsNull() const { return iType == Type::Null; }
    bool IsBool() const { return iType == Type::Bool; }
    bool IsInteger() const { return iType == Type::Integer; }
    bool IsReal() const { return iType == Type::Real; }
    // Booleans, integers and reals are all "numbers" (as a number object is).
    bool IsNumber() const { return iType == Type::Bool || iType == Type::Integer || iType == Type::Real; }
    bool IsString() const { return iType == Type::String; }
    bool IsData() const { return iType == Type::Data; }
    bool IsDate() const { return iType == Type::Date; }
    bool IsArray() const { return iType == Type::Array; }
    bool IsDictionary() const { return iType == Type::Dictionary; }

    // Number readers: any number converts (truth value, truncation); other types give 0.
    bool AsBool() const;
    int64_t AsInt64() const;
    uint64_t AsUInt64() const;
    double AsReal() const;
    // Empty text / bytes / collection when the type differs.
    const std::string& AsString() const;
    const Bytes& AsData() const;
    double AsDate() const;
    const Array& AsArray() const;
    const Dictionary& AsDictionary() const;
    Array& MutableArray();           // turns a non-array into an empty array first
    Dictionary& MutableDictionary(); // turns a non-dictionary into an empty dictionary first

    // Dictionary helpers: Find gives null when absent or not a dictionary.
    const PropertyValue* Find(const std::string& key) const;
    void Set(const std::string& key, PropertyValue v);
    void Remove(const std::string& key);

    bool operator==(const PropertyValue& o) const;
    bool operator!=(const PropertyValue& o) const { return !(*this == o); }

private:
    Type iType = Type::Null;
    bool iBool = false;
    int64_t iInt = 0;
    double iReal = 0;
    std::string iString;
    Bytes iData;
    std::shared_ptr<Array> iArray;
    std::shared_ptr<Dictionary> iDict;
    void Unshare();
};

namespace PropertyList {

enum class Format { Binary, Xml };

// Parse binary or XML (detected). False on malformed input.
bool Parse(const void* bytes, size_t length, PropertyValue& out);
bool Parse(const std::string& bytes, PropertyValue& out);
// Serialise. A null value cannot be written: false.
bool Serialize(const PropertyValue& value, Format format, std::string& out);

// Whole-file helpers. WriteFile is atomic: a temporary file in the same folder
// (mode 0600), fsync, rename over the target, fsync of the folder.
bool ReadFile(const std::string& path, PropertyValue& out);
bool WriteFile(const std::string& path, const PropertyValue& value, Format format);

// Atomic write of raw bytes, as WriteFile does it. mode is the target's mode.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0600);

} // namespace PropertyList

} // namespace tarvo::foundation
