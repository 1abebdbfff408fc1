/*
 * Converts a server's connection record to and from a property-list dictionary, and packs and
 * splits its proxy text and firewall word. CreateDictionary writes flags, numbers and most texts
 * as raw data and a few as strings; the dictionary constructor reads them back through the Read
 * helpers, which leave a field alone when its key is missing or holds another type. A key or value
 * type changed on one side therefore has to change on the other.
 */
#include "CServerInfo.h"

#include <cstring>
#include <string>

#include "PasswordScrambler.h"
#include "foundation/PropertyList.h"

using tarvo::foundation::PropertyValue;

namespace {

// Password texts that name a secret kept elsewhere; they are not secrets
// themselves and are stored as they are.
constexpr const char* kSecretReferencePrefix = "mokt.secret|";
constexpr const char* kSshKeyReferencePrefix = "mokt.ssh_key|";

// A null text has no prefix, so the reference tests also work on an unset password.
bool HasPrefix(const char* text, const char* prefix)
{
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

PropertyValue TextData(const XString& text)
{
    return PropertyValue::Data(text.CreateCFData());
}

PropertyValue StringValue(const CString& s)
{
    std::string utf8;
    PStringGetUTF8(s.Get(), utf8);
    return PropertyValue::String(utf8);
}

// Fixed-width fields travel as their little-endian bytes.
template <typename T> PropertyValue FixedData(T value)
{
    using U = std::make_unsigned_t<T>;
    // Unsigned, so the shifts below bring in zeros for negative values too; 90 as int16_t becomes
    // the bytes 5A 00.
    U bits = static_cast<U>(value);
    PropertyValue::Bytes bytes(sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    return PropertyValue::Data(std::move(bytes));
}

PropertyValue BoolData(bool value)
{
    return PropertyValue::Data(PropertyValue::Bytes{static_cast<uint8_t>(value ? 1 : 0)});
}

const PropertyValue* DataFor(const PropertyValue& dict, const char* key)
{
    const PropertyValue* v = dict.Find(key);
    return v && v->IsData() ? v : nullptr;
}

void ReadText(const PropertyValue& dict, const char* key, XString& field)
{
    if (const PropertyValue* v = DataFor(dict, key)) field = XString(v->AsData());
}

void ReadString(const PropertyValue& dict, const char* key, CString& field)
{
    const PropertyValue* v = dict.Find(key);
    if (v && v->IsString()) field = PStringCreateWithUTF8(std::string_view(v->AsString()));
}

// At most the field's width is copied into its low-order bytes; the rest
// keeps the value the field had (its default).
template <typename T> void ReadFixed(const PropertyValue& dict, const char* key, T& field)
{
    const PropertyValue* v = DataFor(dict, key);
    if (!v) return;
    using U = std::make_unsigned_t<T>;
    // Example: iUnicode at 0x08000100 and data of the single byte 04 give 0x08000104. Bytes beyond
    // the field's width are ignored, and empty data changes nothing.
    U bits = static_cast<U>(field);
    const PropertyValue::Bytes& bytes = v->AsData();
    for (size_t i = 0; i < sizeof(T) && i < bytes.size(); ++i) {
        bits = static_cast<U>(bits & ~(static_cast<U>(0xFF) << (8 * i)));
        bits = static_cast<U>(bits | (static_cast<U>(bytes[i]) << (8 * i)));
    }
    field = static_cast<T>(bits);
}

void ReadBool(const PropertyValue& dict, const char* key, bool& field)
{
    const PropertyValue* v = DataFor(dict, key);
    // Empty data leaves the default; otherwise the first byte alone decides.
    if (v && !v->AsData().empty()) field = v->AsData()[0] != 0;
}

// The form in which a password is stored: a reference as it is, any other
// text scrambled. A password that the scrambled form cannot carry exactly
// (over 512 bytes, or holding the scrambler's key byte) is not stored at all
// rather than stored damaged; the client then asks for it.
XString StoredPassword(const XString& password)
{
    if (HasPrefix(password.Value, kSecretReferencePrefix) ||
        HasPrefix(password.Value, kSshKeyReferencePrefix))
        return password;
    XString stored(password);
    ScramblePassword(stored);
    // Scrambling works in place, so a second copy is turned back and compared with the original; a
    // mismatch stores an empty password.
    XString check(stored);
    UnscramblePassword(check);
    if (!(check == password.Value)) return XString("");
    return stored;
}

} // namespace

uint16_t MakeFirewallValue(int type, int subType)
{
    // Type 255 with sub-type 3 gives 0x03FF. The type has to lie within 0 to 255, as higher bits
    // would run into the sub-type; of the sub-type only the low 8 bits survive the cut.
    return static_cast<uint16_t>((static_cast<unsigned>(subType) << 8) | static_cast<unsigned>(type));
}

CServerInfo::CServerInfo()
{
    iRemote = PStringCreate(u"");
    iLocal = static_cast<const char*>(nullptr);
    iGetFile = PStringCreate(u"");
    iIcon = PStringCreate(u"");
}

CServerInfo::~CServerInfo() = default;

// Delegating sets the defaults first, so a dictionary with few keys still gives a complete record.
CServerInfo::CServerInfo(const PropertyValue& dict) : CServerInfo()
{
    if (!dict.IsDictionary()) return;

    ReadString(dict, "name", iName);
    ReadText(dict, "addr", iAddr);
    ReadText(dict, "user", iUser);
    ReadText(dict, "pass", iPass);
    // Only text that came from the dictionary is unscrambled; the default is in the clear already.
    if (DataFor(dict, "pass")) UnscramblePassword(iPass);
    ReadText(dict, "acc", iAcct);
    if (DataFor(dict, "acc")) UnscramblePassword(iAcct);
    ReadString(dict, "remote", iRemote);
    ReadText(dict, "localN", iLocal);
    ReadBool(dict, "passive", iPassive);
    ReadFixed(dict, "fire", iFire);
    ReadBool(dict, "remember", iRemember);
    ReadFixed(dict, "unicode", iUnicode);
    ReadBool(dict, "percent", iPercent);
    ReadBool(dict, "alive", iKeepAlive);
    ReadFixed(dict, "keepsec", iKeepSec);
    // "listla" is not read back: iListLa stays false.
    ReadText(dict, "proxy", iProxy);
    // "favorid" is ignored: iIntValue is not carried by the dictionary form.
    ReadString(dict, "getfile", iGetFile);
    ReadString(dict, "icon", iIcon);
    ReadFixed(dict, "index", iIndex);
    ReadBool(dict, "localset", iLocalSet);
    ReadFixed(dict, "protocol", iProtocol);
    ReadBool(dict, "setperm", iSetPerm);
    ReadFixed(dict, "permval", iPermVal);
    ReadString(dict, "shortname", iShortName);
    ReadBool(dict, "protc", iProtC);
    ReadText(dict, "HttpUrl", iHttpUrl);
    ReadFixed(dict, "OSType", iOSType);
}

PropertyValue CServerInfo::CreateDictionary() const
{
    PropertyValue dict = PropertyValue::MakeDictionary();

    // Five strings (this one, iRemote, iGetFile, iIcon and iShortName) are left out when unset, so
    // the dictionary holds 23 to 28 keys.
    if (iName.HasString()) dict.Set("name", StringValue(iName));
    dict.Set("addr", TextData(iAddr));
    dict.Set("user", TextData(iUser));
    dict.Set("pass", TextData(StoredPassword(iPass)));
    // Scrambled in a copy, since the record keeps its own account in the clear.
    XString account(iAcct);
    ScramblePassword(account);
    dict.Set("acc", TextData(account));
    if (iRemote.HasString()) dict.Set("remote", StringValue(iRemote));
    dict.Set("localN", TextData(iLocal));
    dict.Set("passive", BoolData(iPassive));
    dict.Set("fire", FixedData(iFire));
    dict.Set("remember", BoolData(iRemember));
    dict.Set("unicode", FixedData(iUnicode));
    dict.Set("percent", BoolData(iPercent));
    dict.Set("alive", BoolData(iKeepAlive));
    dict.Set("keepsec", FixedData(iKeepSec));
    dict.Set("listla", BoolData(iListLa));
    dict.Set("proxy", TextData(iProxy));
    // Eight zero bytes, whatever iIntValue holds.
    dict.Set("favorid", FixedData(static_cast<int64_t>(0)));
    if (iGetFile.HasString()) dict.Set("getfile", StringValue(iGetFile));
    if (iIcon.HasString()) dict.Set("icon", StringValue(iIcon));
    dict.Set("index", FixedData(iIndex));
    dict.Set("localset", BoolData(iLocalSet));
    dict.Set("protocol", FixedData(iProtocol));
    dict.Set("setperm", BoolData(iSetPerm));
    dict.Set("permval", FixedData(iPermVal));
    if (iShortName.HasString()) dict.Set("shortname", StringValue(iShortName));
    dict.Set("protc", BoolData(iProtC));
    dict.Set("HttpUrl", TextData(iHttpUrl));
    dict.Set("OSType", FixedData(iOSType));
    return dict;
}

bool CServerInfo::GetProxy(XString& host, XString& user, XString& password) const
{
    // Example: "host:1080@anna:a:b@c" gives "host:1080", "anna" and "a:b@c". The ':' is looked for
    // only after the '@', so the host may carry a port, and the password may hold both signs.
    int at = iProxy.Find('@');
    if (at < 0) return false;
    const char* afterAt = iProxy.Value + at + 1;
    const char* colon = std::strchr(afterAt, ':');
    if (colon == nullptr) return false;
    host = iProxy.Left(at);
    user = XString(afterAt, 0, static_cast<int>(colon - afterAt));
    password = XString(colon + 1);
    return true;
}

void CServerInfo::SetProxy(const char* host, const char* user, const char* password)
{
    // Nothing is escaped, so a host must not hold '@' nor a user ':', or GetProxy splits
    // elsewhere. Three nulls give "@:", which splits back into three empty texts.
    std::string joined = host ? host : "";
    joined += '@';
    joined += user ? user : "";
    joined += ':';
    joined += password ? password : "";
    iProxy = joined.c_str();
}

int CServerInfo::GetFirewall(int* subType) const
{
    int type = iFire & 0xFF;
    // For other types *subType is not written, so the caller has to set it beforehand; 0x03FF
    // gives type 255 and sub-type 3.
    if (subType && type == 255) *subType = (iFire >> 8) & 0xFF;
    return type;
}
