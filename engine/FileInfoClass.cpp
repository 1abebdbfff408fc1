#include "FileInfoClass.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/PropertyList.h"

using tarvo::foundation::PropertyValue;

namespace {

const char* OrSpace(const char* s)
{
    return s ? s : " ";
}

const char* OrEmpty(const char* s)
{
    return s ? s : "";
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
    std::memcpy(field, data.data(), std::min(data.size(), size));
}

} // namespace

void FileInfoClass::SetDefaults()
{
    iName = "";
    iPath = static_cast<const char*>(nullptr);
    iCName = CString();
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
                             const char* user, const char* group, const char* perm)
    : iName(name ? name : ""), iPath(NoText()), iAttrib(attrib), iColor(0), iSize(size), iTime(time),
      iUser(OrSpace(user)), iGroup(OrSpace(group)), iPerm(OrEmpty(perm)), iFileNumber(0)
{
    if (name) iCName = name; // ASCII only; other bytes give no display name
}

FileInfoClass::FileInfoClass(const char* name, uint64_t size, uint32_t attrib, UTCDateTime time,
                             const char* user, const char* group, const char* perm,
                             const CString& displayName)
    : iName(name ? name : ""), iPath(NoText()), iCName(displayName), iAttrib(attrib), iColor(0), iSize(size),
      iTime(time), iUser(OrSpace(user)), iGroup(OrSpace(group)), iPerm(OrEmpty(perm)), iFileNumber(0)
{
}

FileInfoClass::FileInfoClass(const char* path, const char* name, uint64_t size, uint32_t attrib,
                             UTCDateTime time, const char* perm, uint64_t fileNumber)
    : FileInfoClass(name, size, attrib, time, nullptr, nullptr, perm)
{
    iPath = path;
    iFileNumber = fileNumber;
}

FileInfoClass::FileInfoClass(const char* name, uint64_t size, uint32_t attrib, const SListingDate* dateFields,
                             const char* user, const char* group, const char* perm)
    : FileInfoClass(name, size, attrib, UTCDateTime(), user, group, perm)
{
    if (dateFields) SetTimeFromFields(*dateFields);
}

FileInfoClass::FileInfoClass(const char* name, uint64_t size, uint32_t attrib, const PStringRef& displayName,
                             const SListingDate* dateFields, const char* user, const char* group)
    : FileInfoClass(name, size, attrib, dateFields, user, group, nullptr)
{
    if (displayName) iCName = displayName;
}

FileInfoClass::FileInfoClass(const char* name, uint64_t size, uint32_t attrib, const PStringRef& displayName,
                             UTCDateTime time, const char* user, const char* group)
    : FileInfoClass(name, size, attrib, time, user, group, nullptr)
{
    if (displayName) iCName = displayName;
}

FileInfoClass::FileInfoClass(const PropertyValue& dict)
{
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
    if (const PropertyValue* v = dict.Find("cname"); v && v->IsString())
        iCName = PStringCreateWithUTF8(std::string_view(v->AsString()));
    if (const PropertyValue* v = dict.Find("attrib"); v && v->IsData())
        CopyIntoField(v->AsData(), &iAttrib, sizeof(iAttrib));
    if (const PropertyValue* v = dict.Find("size"); v && v->IsData())
        CopyIntoField(v->AsData(), &iSize, sizeof(iSize));
    if (const PropertyValue* v = dict.Find("time"); v && v->IsData())
        CopyIntoField(v->AsData(), &iTime, sizeof(iTime));
    if (const PropertyValue* v = dict.Find("user"); v && v->IsData()) iUser = XString(v->AsData());
    if (const PropertyValue* v = dict.Find("group"); v && v->IsData()) iGroup = XString(v->AsData());
    if (const PropertyValue* v = dict.Find("perm"); v && v->IsData()) iPerm = XString(v->AsData());
}

void FileInfoClass::Set(const char* path, const char* name, uint64_t size, uint32_t attrib,
                        const UTCDateTime* time, const char* user, const char* group, const char* perm)
{
    iPath = path;
    if (name) {
        iName = name;
        iCName = name; // ASCII only; other bytes give no display name
    } else {
        iName = "";
    }
    iSize = size;
    iAttrib = attrib;
    iTime = time ? *time : UTCDateTime();
    iUser = OrSpace(user);
    iGroup = OrSpace(group);
    iPerm = OrEmpty(perm);
    iFileNumber = 0;
    iColor = 0;
    iObject.reset();
}

void FileInfoClass::SetWithDateFields(const char* path, const char* name, uint64_t size, uint32_t attrib,
                                      const SListingDate* dateFields, const char* user, const char* group,
                                      const char* perm)
{
    Set(path, name, size, attrib, nullptr, user, group, perm);
    if (dateFields) SetTimeFromFields(*dateFields);
}

void FileInfoClass::Reset()
{
    UTCDateTime keep = iTime;
    SetDefaults();
    iTime = keep;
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
        c = std::clamp(c, 0.0, 1.0);
        return static_cast<uint32_t>(c * 255.0);
    };
    return 1u | (component(red) << 8) | (component(green) << 16) | (component(blue) << 24);
}
