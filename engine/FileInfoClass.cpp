/*
 * Holds one file entry: its name, path, size, time, owner texts and colour, filled from separate
 * values or from a property dictionary. Most entries have plain ASCII names, so the display name
 * is usually not stored: iDisplayName then points at a shared marker and the text is read from
 * iName on demand. The two fields therefore depend on each other, and iName must be set before a
 * display name is compared with it. Code that replaces iName while the marker is in place also
 * changes the display name, unless KeepDisplayName runs first.
 */
#include "FileInfoClass.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/PropertyList.h"

using tarvo::foundation::PropertyValue;

namespace {

// Returns a reference to the argument itself when it has a value, so callers must copy the result
// before a temporary argument goes away.
const SharedText& OrSpace(const SharedText& s)
{
    return s.IsNull() ? SharedText::Space() : s;
}

const SharedText& OrEmpty(const SharedText& s)
{
    return s.IsNull() ? SharedText::Empty() : s;
}

// A text without a value, to copy from without allocating.
const XString& NoText()
{
    static const XString none = [] {
        XString text;
        text = static_cast<const char*>(nullptr);
        return text;
    }();
    return none;
}

// Copies at most size bytes of data into the field's bytes (little-endian
// values: the low-order bytes come first).
void CopyIntoField(const PropertyValue::Bytes& data, void* field, size_t size)
{
    // Data shorter than the field leaves the remaining bytes as they were, so the field must hold
    // its default beforehand; extra bytes are dropped. With a zeroed field, the two bytes 34 12
    // give 0x1234.
    std::memcpy(field, data.data(), std::min(data.size(), size));
}

// The name marker: iDisplayName points here when the display name is the ASCII
// reading of iName. It has no owner, so its copies count no references.
const PStringRef& NameMarker()
{
    // Pointer comparison looks at the address of this string, not its text, so a real but empty
    // display name is not taken for the marker. The marker's own text must never be used as a
    // name.
    static const std::u16string unit;
    static const PStringRef marker(PStringRef(), &unit);
    return marker;
}

bool IsAsciiName(const char* name)
{
    if (!name) return false;
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) > 0x7F) return false;
    return true;
}

// True when text is name read as ASCII, unit for unit.
bool IsAsciiReading(const char* name, std::u16string_view text)
{
    if (!name) return false;
    size_t i = 0;
    for (; name[i]; ++i) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        // The length test comes before text[i], so a text shorter than the name ends the
        // comparison instead of being read past its end.
        if (byte > 0x7F || i >= text.size() || text[i] != byte) return false;
    }
    // Rejects a text that goes on after the name: "ab" against u"abc" stops at 2, not 3.
    return i == text.size();
}

} // namespace

void FileInfoClass::SetDefaults()
{
    iName = "";
    iPath = static_cast<const char*>(nullptr);
    iDisplayName.reset();
    iAttrib = 0;
    iSize = 0;
    iTime = UTCDateTime();
    iUser = " ";
    iGroup = " ";
    iPerm = "";
    iFileNumber = 0;
    iColor = 0;
    iObject.reset();
}

FileInfoClass::FileInfoClass()
{
    SetDefaults();
}

// The fields are made once, as Set would leave them: a listing makes one
// entry per line.
FileInfoClass::FileInfoClass(const char* name, uint64_t size, uint32_t attrib, UTCDateTime time,
                             const SharedText& user, const SharedText& group, const SharedText& perm)
    : iName(name ? name : ""), iPath(NoText()), iAttrib(attrib), iColor(0), iSize(size), iTime(time),
      iUser(OrSpace(user)), iGroup(OrSpace(group)), iPerm(OrEmpty(perm)), iFileNumber(0)
{
    // A null name is stored as "" but fails this test, so it gets no display name, while an empty
    // name gets the marker.
    if (IsAsciiName(name)) iDisplayName = NameMarker(); // other bytes give no display name
}

FileInfoClass::FileInfoClass(const char* name, uint64_t size, uint32_t attrib, UTCDateTime time,
                             const SharedText& user, const SharedText& group, const SharedText& perm,
                             const CString& displayName)
    : iName(name ? name : ""), iPath(NoText()), iAttrib(attrib), iColor(0), iSize(size), iTime(time),
      iUser(OrSpace(user)), iGroup(OrSpace(group)), iPerm(OrEmpty(perm)), iFileNumber(0)
{
    // Runs in the body because it compares the text with iName, which the initialisers have
    // already set.
    SetDisplayName(displayName);
}

FileInfoClass::FileInfoClass(const char* path, const char* name, uint64_t size, uint32_t attrib,
                             UTCDateTime time, const SharedText& perm, uint64_t fileNumber)
    : FileInfoClass(name, size, attrib, time, nullptr, nullptr, perm)
{
    iPath = path;
    iFileNumber = fileNumber;
}

FileInfoClass::FileInfoClass(const char* name, uint64_t size, uint32_t attrib, const SListingDate* dateFields,
                             const SharedText& user, const SharedText& group, const SharedText& perm)
    : FileInfoClass(name, size, attrib, UTCDateTime(), user, group, perm)
{
    // Without date fields the time stays the default UTCDateTime passed on above.
    if (dateFields) SetTimeFromFields(*dateFields);
}

FileInfoClass::FileInfoClass(const char* name, uint64_t size, uint32_t attrib, const PStringRef& displayName,
                             const SListingDate* dateFields, const SharedText& user, const SharedText& group)
    : FileInfoClass(name, size, attrib, dateFields, user, group, SharedText())
{
    // A null display name keeps what the delegated constructor chose: the marker for an ASCII
    // name, otherwise none.
    if (displayName) SetDisplayName(displayName);
}

FileInfoClass::FileInfoClass(const char* name, uint64_t size, uint32_t attrib, const PStringRef& displayName,
                             UTCDateTime time, const SharedText& user, const SharedText& group)
    : FileInfoClass(name, size, attrib, time, user, group, SharedText())
{
    if (displayName) SetDisplayName(displayName);
}

FileInfoClass::FileInfoClass(const PropertyValue& dict)
{
    // Defaults come first because each key below is optional: one that is missing or of the wrong
    // kind leaves its field untouched, and a value that is no dictionary gives a default entry.
    SetDefaults();
    if (!dict.IsDictionary()) return;

    if (const PropertyValue* v = dict.Find("pathN"); v && v->IsString()) {
        const std::string& s = v->AsString();
        // The file-system form is the UTF-8 text; it must fit and hold no NUL.
        if (!s.empty() && s.size() < static_cast<size_t>(kFileInfoMaxPath) &&
            s.find('\0') == std::string::npos)
            iPath = s.c_str();
    }
    if (const PropertyValue* v = dict.Find("name"); v && v->IsData()) iName = XString(v->AsData());
    CString display;
    if (const PropertyValue* v = dict.Find("cname"); v && v->IsString())
        display = PStringCreateWithUTF8(std::string_view(v->AsString()));
    if (const PropertyValue* v = dict.Find("attrib"); v && v->IsData())
        CopyIntoField(v->AsData(), &iAttrib, sizeof(iAttrib));
    if (const PropertyValue* v = dict.Find("size"); v && v->IsData())
        CopyIntoField(v->AsData(), &iSize, sizeof(iSize));
    if (const PropertyValue* v = dict.Find("time"); v && v->IsData())
        CopyIntoField(v->AsData(), &iTime, sizeof(iTime));
    if (const PropertyValue* v = dict.Find("user"); v && v->IsData())
        iUser = SharedText(XString(v->AsData()));
    if (const PropertyValue* v = dict.Find("group"); v && v->IsData())
        iGroup = SharedText(XString(v->AsData()));
    if (const PropertyValue* v = dict.Find("perm"); v && v->IsData())
        iPerm = SharedText(XString(v->AsData()));
    // Left until the end so that "name" is already in iName and an equal ASCII text can be reduced
    // to the marker.
    SetDisplayName(display);
}

void FileInfoClass::Set(const char* path, const char* name, uint64_t size, uint32_t attrib,
                        const UTCDateTime* time, const SharedText& user, const SharedText& group,
                        const SharedText& perm)
{
    iPath = path;
    if (name) {
        iName = name;
        iDisplayName = IsAsciiName(name) ? NameMarker() : PStringRef(); // other bytes give none
    } else {
        // Must precede the clearing of iName. With the marker in place and the name "a.txt", the
        // display name would otherwise turn empty; this way the entry keeps its own copy of
        // "a.txt".
        KeepDisplayName();
        iName = "";
    }
    iSize = size;
    iAttrib = attrib;
    iTime = time ? *time : UTCDateTime();
    iUser = OrSpace(user);
    iGroup = OrSpace(group);
    iPerm = OrEmpty(perm);
    // These have no parameters, so they are cleared here; a reused entry would otherwise carry the
    // number, colour and object of its previous file.
    iFileNumber = 0;
    iColor = 0;
    iObject.reset();
}

void FileInfoClass::SetWithDateFields(const char* path, const char* name, uint64_t size, uint32_t attrib,
                                      const SListingDate* dateFields, const SharedText& user,
                                      const SharedText& group, const SharedText& perm)
{
    // Set gets a null time and stores the default one, which then remains when there are no date
    // fields.
    Set(path, name, size, attrib, nullptr, user, group, perm);
    if (dateFields) SetTimeFromFields(*dateFields);
}

void FileInfoClass::Reset()
{
    // SetDefaults clears the time too, so it is saved across the call; everything else is lost.
    UTCDateTime keep = iTime;
    SetDefaults();
    iTime = keep;
}

CString FileInfoClass::DisplayName() const
{
    if (iDisplayName != NameMarker()) return CString(iDisplayName);
    CString reading;
    reading = iName.Value; // ASCII only; other bytes give none
    return reading;
}

bool FileInfoClass::HasDisplayName() const
{
    if (iDisplayName != NameMarker()) return iDisplayName != nullptr;
    // The marker does not vouch for the present bytes of iName, so they are tested again; this
    // agrees with DisplayName, which gives none for other bytes.
    return IsAsciiName(iName.Value);
}

bool FileInfoClass::PeekDisplayName(std::u16string_view* text, bool* ascii) const
{
    *text = {};
    *ascii = iDisplayName == NameMarker();
    // Here the view stays empty although the result is true: the caller must take the text from
    // iName. Otherwise the view points into the stored string and is good only while that string
    // lives.
    if (*ascii) return IsAsciiName(iName.Value);
    if (!iDisplayName) return false;
    *text = *iDisplayName;
    return true;
}

bool FileInfoClass::DisplayNameEquals(const PStringRef& text) const
{
    if (!text) return false;
    if (iDisplayName != NameMarker()) return iDisplayName && *iDisplayName == *text;
    // Compares against iName directly, so no string is built for the common ASCII case.
    return IsAsciiReading(iName.Value, *text);
}

void FileInfoClass::SetDisplayName(const CString& name)
{
    const PStringRef& text = name.Get();
    // An equal ASCII text is dropped in favour of the marker: "a.txt" with u"a.txt" stores no
    // string. A name with bytes above 0x7F always keeps the text given, and a null text removes
    // the display name.
    if (text && IsAsciiReading(iName.Value, *text))
        iDisplayName = NameMarker();
    else
        iDisplayName = text;
}

void FileInfoClass::KeepDisplayName()
{
    // Replaces the marker by a real string made from iName, after which the name can change
    // freely. A stored or absent display name is left alone.
    if (iDisplayName == NameMarker()) iDisplayName = DisplayName().Get();
}

void FileInfoClass::SetTimeFromFields(const SListingDate& dateFields)
{
    iTime = MakeUTCDateTime(dateFields);
}

void FileInfoClass::SetPath(const char* text)
{
    if (text == nullptr || *text == 0)
        iPath = static_cast<const char*>(nullptr);
    else
        iPath = text;
}

void FileInfoClass::SetPathFromCFString(const PStringRef& path)
{
    std::string fs;
    // The size must be strictly below the limit to leave room for the terminator. A path that
    // fails any test clears the old one rather than leaving it in place.
    if (path && PStringGetUTF8(path, fs) && !fs.empty() &&
        fs.size() < static_cast<size_t>(kFileInfoMaxPath) && fs.find('\0') == std::string::npos)
        iPath = fs.c_str();
    else
        iPath = static_cast<const char*>(nullptr);
}

void FileInfoClass::SetObject(PObjectRef obj)
{
    iObject = std::move(obj);
}

uint32_t FileInfoClass::MakeColor(double red, double green, double blue)
{
    auto component = [](double c) -> uint32_t {
        // Clamping keeps each component within 0 to 255, so it cannot spill into its neighbour's
        // byte; the conversion truncates, making 0.5 into 127.
        c = std::clamp(c, 0.0, 1.0);
        return static_cast<uint32_t>(c * 255.0);
    };
    // Bit 0 marks the colour as set, so black gives 1 and stays distinct from the default 0. Red
    // 1.0, green 0.5 and blue 0 give 0x007FFF01.
    return 1u | (component(red) << 8) | (component(green) << 16) | (component(blue) << 24);
}
