#pragma once
// FileInfoClass: the one record of a directory entry (remote and local
// listings, transfer lists, search results, archive listings, browser rows).
// A plain value type: no virtual operations, copied by value. A listing holds
// many entries, so the owner, group and permission texts are shared between
// the entries that list the same text, and a display name that is the name's
// own ASCII reading is not stored but made from the name when asked for.
#include <cstdint>
#include <memory>
#include <string_view>

#include "CString.h"
#include "foundation/PString.h"
#include "SharedText.h"
#include "UTCDateTime.h"
#include "XString.h"

namespace tarvo::foundation {
class PropertyValue;
}

// A reference-counted object that other parts attach to an entry (upload
// details, transfer-queue data). Holding the pointer holds one reference.
using PObjectRef = std::shared_ptr<void>;

// Attribute bits of FileInfoClass::iAttrib.
constexpr uint32_t WENX_ATTR_FOLDER = 0x4;      // folder; a link resolved to a folder too
constexpr uint32_t WENX_ATTR_HIDDEN = 0x8;      // name begins with '.', or marked hidden
constexpr uint32_t WENX_ATTR_VOLUME = 0x10;     // mounted volume (with the folder bit)
constexpr uint32_t WENX_ATTR_LINK = 0x20;       // symbolic link or alias
constexpr uint32_t WENX_ATTR_UNRESOLVED = 0x40; // link whose target failed to resolve
constexpr uint32_t WENX_ATTR_REPLACE = 0x80;    // transfer mark: replace the target
constexpr uint32_t WENX_ATTR_FULLPATH = 0x100;  // iName holds a whole remote path
constexpr uint32_t WENX_ATTR_PACKED = 0x800;    // member of an archive listing
constexpr uint32_t WENX_ATTR_ZIPTYPE = 0x1000;  // local file with an archive extension
constexpr uint32_t WENX_ATTR_BUCKET = 0x2000;   // storage bucket, listed like a folder
constexpr uint32_t WENX_ATTR_PACKAGE = 0x4000;  // package folder (with the folder bit)
constexpr uint32_t WENX_ATTR_VIDEO = 0x8000;    // a video of the video service
constexpr uint32_t WENX_ATTR_SKIP = 0x10000;    // transfer mark: neither replace nor resume
constexpr uint32_t WENX_ATTR_RESUME = 0x20000;  // transfer mark: resume (append to) the target
// The whole attribute field of a top-level transfer-list entry once it has
// been transferred (the value of WENX_ATTR_VOLUME).
constexpr uint32_t WENX_ATTR_TRANSFERRED = 0x10;

// Longest file-system representation kept in iPath from a platform string or
// a dictionary (with the terminator).
constexpr int kFileInfoMaxPath = 2048;

class FileInfoClass {
public:
    // Every field at its default.
    FileInfoClass();
    // A remote entry; its display name is the name's ASCII reading (none for
    // bytes above 0x7F). A zero time means none; null user and group give " ",
    // null perm gives the empty text.
    FileInfoClass(const char* name, uint64_t size, uint32_t attrib, UTCDateTime time, const SharedText& user,
                  const SharedText& group, const SharedText& perm);
    // A local entry; user and group stay " ".
    FileInfoClass(const char* path, const char* name, uint64_t size, uint32_t attrib, UTCDateTime time,
                  const SharedText& perm, uint64_t fileNumber);
    // An entry of a listing parser with its display name as the parser made
    // it (no string: none).
    FileInfoClass(const char* name, uint64_t size, uint32_t attrib, UTCDateTime time, const SharedText& user,
                  const SharedText& group, const SharedText& perm, const CString& displayName);
    // An entry of a listing parser; iTime from the date fields when given.
    FileInfoClass(const char* name, uint64_t size, uint32_t attrib, const SListingDate* dateFields,
                  const SharedText& user, const SharedText& group, const SharedText& perm);
    // With a display name (copied when given); iPerm stays empty.
    FileInfoClass(const char* name, uint64_t size, uint32_t attrib, const PStringRef& displayName,
                  const SListingDate* dateFields, const SharedText& user, const SharedText& group);
    FileInfoClass(const char* name, uint64_t size, uint32_t attrib, const PStringRef& displayName,
                  UTCDateTime time, const SharedText& user, const SharedText& group);
    // Every field copied; the attached object is shared (one more reference).
    FileInfoClass(const FileInfoClass& other) = default;
    // From the dictionary form (keys "pathN", "name", "cname", "attrib",
    // "size", "time", "user", "group", "perm"). A value that is not a
    // dictionary leaves every field at its default.
    explicit FileInfoClass(const tarvo::foundation::PropertyValue& dict);
    ~FileInfoClass() = default;

    FileInfoClass& operator=(const FileInfoClass& other) = default;

    // Sets every field: iPath = path (null allowed); iName = name and the
    // display name = name decoded as ASCII (none for bytes above 0x7F), or,
    // for a null name, iName = the empty text with the display name as it
    // read before; user and group default to " ", perm to the empty text;
    // iFileNumber and iColor = 0; iTime = *time or 0; the attached object is
    // released.
    void Set(const char* path, const char* name, uint64_t size, uint32_t attrib, const UTCDateTime* time,
             const SharedText& user, const SharedText& group, const SharedText& perm);
    // Set with no time, then iTime from the date fields when given.
    void SetWithDateFields(const char* path, const char* name, uint64_t size, uint32_t attrib,
                           const SListingDate* dateFields, const SharedText& user, const SharedText& group,
                           const SharedText& perm);
    // Every field but iTime back to its default; the attached object released.
    void Reset();
    // iTime from date fields (MakeUTCDateTime).
    void SetTimeFromFields(const SListingDate& dateFields);
    // iPath = text; a null or empty text stores null.
    void SetPath(const char* text);
    // iPath = the file-system representation of the path (at most
    // kFileInfoMaxPath bytes with the terminator); a null string, a failed
    // conversion or an empty result store null.
    void SetPathFromCFString(const PStringRef& path);
    // Releases the old object and keeps obj (null clears).
    void SetObject(PObjectRef obj);
    const PObjectRef& GetObject() const { return iObject; }

    // Colour label: byte 0 is 1 when a colour is set, bytes 1-3 red, green, blue.
    void SetColor(uint32_t word) { iColor = word; }
    uint32_t GetColor() const { return iColor; }
    bool HasColor() const { return (iColor & 1) != 0; }
    // The colour word of components in 0.0-1.0 (each stored as the integer
    // part of c x 255).
    static uint32_t MakeColor(double red, double green, double blue);

    // The display name in Unicode, or none. When it is the name's ASCII
    // reading it is made from iName on each call: a later change of iName
    // shows in it, unless KeepDisplayName was called before the change.
    CString DisplayName() const;
    bool HasDisplayName() const;
    // The display name without making it: false when there is none; else
    // *text is the stored text, or empty with *ascii true when the display
    // name is iName read as ASCII.
    bool PeekDisplayName(std::u16string_view* text, bool* ascii) const;
    // True when the display name equals text exactly; none equals nothing.
    bool DisplayNameEquals(const PStringRef& text) const;
    // Sets the display name (no string: none).
    void SetDisplayName(const CString& name);
    // Stores the display name as it reads now, so that a change of iName
    // that follows leaves it as it is.
    void KeepDisplayName();

    // (The two 32-bit fields sit together: a listing holds many entries.)
    XString iName;        // the name; for remote entries the server's bytes
    XString iPath;        // local path, or null (remote entries)
    uint32_t iAttrib;     // WENX_ATTR_* bits
    uint32_t iColor;      // colour label word
    uint64_t iSize;       // size in bytes
    UTCDateTime iTime;    // modification time; zero when unknown
    SharedText iUser;     // owner text as listed; " " by default
    SharedText iGroup;    // group text as listed; " " by default
    SharedText iPerm;     // permission text as listed, or empty
    uint64_t iFileNumber; // inode number of a local entry, else 0
    PObjectRef iObject;   // attached object, or null

private:
    void SetDefaults();

    // The stored display name; null for none; the name marker (see
    // FileInfoClass.cpp) when it is the ASCII reading of iName.
    PStringRef iDisplayName;
};
