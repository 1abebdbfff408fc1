#pragma once
// ListingParser: turns the lines of an FTP directory listing into
// FileInfoClass entries. Four server styles are understood: UNIX "ls -l",
// old Mac, DOS/Windows and VMS; the style is chosen from the first line that
// tells, and chosen again after a line that the current style refused.
//
// The parser holds no connection: the client copies its settings in (show
// hidden entries, show links, the SYST text, the name converter) and keeps
// the state between lines (style, per-line status, the pending VMS name and
// the parent-entry date) where it lives. Lines are read in place; a line is
// never changed.
//
// A remote name is data: a line whose name (the link's own name for a link)
// holds a '/' is refused, so that no listed name can name another folder.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "CFileInfoList.h"
#include "EFtpErrors.h"
#include "ListingDateReader.h"
#include "SharedTextPool.h"
#include "foundation/TextEncoding.h"
#include "UTCDateTime.h"

// Listing styles (kept in the client, reset for each listing).
enum EListingStyle : int32_t {
    WENX_LIST_AUTO = 0,  // not known yet: the next line is examined
    WENX_LIST_UNIX = 1,  // '-rw-r--r--   1 owner  group   1234 Jan  5 12:34 name'
    WENX_LIST_DOS = 2,   // '01-05-19  12:34PM       <DIR>          name'
    WENX_LIST_VMS = 3,   // 'LOGIN.COM;3   2/3   21-JUN-1999 10:13:03  [SMITH]  (RWED,RWED,RE,)'
    WENX_LIST_MACOS = 4, // 'drwxrwxr-x      folder       2 May 10  1996 network'
};

// What the parsers need to know of their client.
struct SListingSettings {
    bool showHidden = false;             // names beginning with '.' are listed
    bool showLinks = false;              // 'l' lines are listed (as links)
    const char* systemType = nullptr;    // the SYST reply text, or null
    CTextConverter* converter = nullptr; // server bytes -> display name (null: Latin-1)
    bool percentDecode = false;          // the server's names are percent-escaped
    int64_t now = 0;                     // seconds since 1970 for "this year"; 0: the engine's clock
};

class ListingParser {
public:
    explicit ListingParser(const SListingSettings& settings = SListingSettings());

    // Chooses the style when it is not known and hands the line to the
    // parser of the style. True when the line was accepted or skipped.
    bool ParseListing(const char* line, CFileInfoList* list);
    bool ParseUnixListingLine(const char* line, CFileInfoList* list);
    bool ParseMacListingLine(const char* line, CFileInfoList* list);
    bool ParseDosListingLine(const char* line, CFileInfoList* list);
    bool ParseVmsListingLine(const char* line, CFileInfoList* list);
    // WENX_LIST_UNIX or WENX_LIST_MACOS for a line that starts like a UNIX
    // line; 0 when the line is too short to tell.
    int32_t DetectListingStyle(const char* line) const;

    // 1 to 12 for "Jan" to "Dec" (any case), 0 otherwise.
    static int32_t MonthFromName(const char* token, size_t length);
    static bool IsMonthName(const char* token, size_t length);
    // True when every byte is a digit; true for the empty token too.
    static bool IsAllDigits(const char* token, size_t length);
    // A UNIX year-or-time column: 'hh:mm' (this year, two digits) or a year
    // (from its third character on: "2019" gives 19).
    static void ParseListingDate(const char* token, size_t length, SListingDate& date, int64_t now);
    // A date later than tomorrow in tomorrow's year belongs to the year before.
    // The parsers apply it to dates given with a time only: a year printed in
    // the line stands as printed.
    static void FixListingYear(SListingDate& date, int64_t now);
    // '(RWED,RWED,RE,)' -> '-rwxrwxr-x' (System, Owner and Group groups).
    static std::string VmsProtectionToString(const char* text);
    // Forgets the local days converted so far (a new listing, perhaps after
    // a change of the time zone).
    void ForgetDays();
    // True when the open text file holds the line (compared on at most 255
    // characters, the line end removed). The file is read from its start.
    static bool FindLineInFile(FILE* file, const char* line);

    SListingSettings iSettings;
    int32_t iStyle = WENX_LIST_AUTO;
    // FtpNoErr, FtpMemErr, FtpListErr or FtpListLineErr (a VMS name is pending).
    EFtpErrors iStatus = FtpNoErr;
    std::string iPendingName; // the VMS name whose columns follow on the next line
    // Date of the ".." line; year -1 while none was seen.
    SListingDate iParentDate{-1, 0, 0, 0, 0, 0};

private:
    // A year-or-time column into the date, with the year fix for a time.
    void SetListingDate(const char* token, size_t length, SListingDate& date);
    // MakeUTCDateTime, by addition within the last local day converted.
    UTCDateTime TimeOf(const SListingDate& date);
    bool Refuse(EFtpErrors status);
    // A UNIX line whose columns are not where the grammar looks for them:
    // the date in any form ListingDateReader knows, after a column that
    // holds the size; without a date, the name after the size column.
    bool ParseUnixOtherForms(const char* line, CFileInfoList* list, uint32_t attrib);
    bool AddUnixDated(CFileInfoList* list, uint32_t attrib, const SLineToken* tokens, size_t sizeColumn,
                      const SReadDate& read);
    bool AddUnixDateless(CFileInfoList* list, uint32_t attrib, const SLineToken* tokens, size_t count);
    // The name's blanks, dot names, hidden names and the entry, for a name
    // that follows a date column of lastLength characters.
    bool AddUnixEntry(CFileInfoList* list, const char* name, size_t lastLength, uint64_t size,
                      uint32_t attrib, const SListingDate& date, std::string_view owner,
                      std::string_view group, std::string_view perm);
    bool AddEntry(CFileInfoList* list, const std::string& name, uint64_t size, uint32_t attrib,
                  const SListingDate& date, const char* user, const char* group, const char* perm);
    // The same with the texts taken from the pool already.
    bool AddEntry(CFileInfoList* list, const char* name, uint64_t size, uint32_t attrib,
                  const SListingDate& date, const SharedText& owner, const SharedText& team,
                  const SharedText& mode);
    int64_t Now() const;

    // The owner, group and permission texts handed to the entries.
    SharedTextPool iTexts;

    // Local dates of today and tomorrow for the clock second iDatesOf.
    int64_t iDatesOf = -1;
    struct tm iToday {};
    struct tm iTomorrow {};
    // Local days converted so far (by year, month and day): the first second
    // of each, and whether every time of it is that second plus the time of
    // day. Each new day costs the C library's conversion (which reads the
    // zone's file); a folder's entries fall on a few thousand days at most.
    struct SDayStart {
        int64_t start = 0;
        bool plain = false;
    };
    std::unordered_map<uint64_t, SDayStart> iDays;
    uint64_t iLastDayKey = UINT64_MAX; // the day of the last time converted
    SDayStart iLastDay;
};

// The number the text begins with (0 when it begins with no digit). Digits
// beyond the range of the result make it the all-ones value.
uint64_t LeadingListingNumber(const char* text, size_t length);

// Splits buffer[0, end) at CR and LF and hands each complete, non-empty line
// (terminated in place) to onLine. Line ends are searched from `from` on
// (the bytes before it are the unfinished line of the last chunk). The
// unfinished last piece is moved to the front of the buffer and terminated;
// the result is its length, or -1 as soon as onLine returns false.
int32_t SplitListingChunk(char* buffer, int32_t from, int32_t end, const std::function<bool(char*)>& onLine);

// True when a listed name may stand as one component of a path: not empty,
// not "." or "..", no '/' (for a link, in its own name before " -> ").
bool IsAcceptableListedName(std::string_view name, bool isLink);
