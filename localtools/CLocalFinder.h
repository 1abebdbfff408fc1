#pragma once
// CLocalFinder: searches a local folder tree by name pattern and, when
// asked, by text inside files and by tags, on a worker thread of its own.
// Each hit is put to the owner as one synchronous question (its path is the
// question's text); the answer 1 goes on, any other answer stops the search.
// Every search ends with one finished message, stopped or not.
//
//   CLocalFinder finder;
//   finder.iCocoa.SetTarget(window, resultsPane);
//   finder.SetRootPath("/home/me");
//   finder.SetContentSearch("invoice", false, true, true);
//   const uint8_t options[3] = {1, 0, 0}; // subfolders, hidden, packages
//   finder.Start("*.txt", options);
//
// The name matches when the pattern's pieces (split at '*') occur in it in
// order, ignoring case, anywhere in the name. The text is sought in 64 KiB
// blocks read into one buffer per finder; an occurrence may straddle two
// blocks. Tags are the comma-separated names of the "user.xdg.tags"
// attribute. Links are items of their own: never entered, never read.
#include <cstdint>
#include <string>
#include <vector>

#include "CLocalCounter.h"
#include "CPortComm.h"

class CLocalFinder : public CLocalCounter, public CPortComm {
public:
    static constexpr size_t kBlockSize = 65536;
    static constexpr size_t kHitPathSize = 4096;

    CLocalFinder();
    ~CLocalFinder() override;

    int Run() override;
    bool IsAborted() override { return false; }

    // Both only while idle (iDone true).
    void SetRootPath(const std::string& folder);
    // Null switches the content test off and changes nothing else.
    void SetContentSearch(const char* text, bool caseSensitive, bool wholeWord, bool searchTags);
    // options: subfolders, hidden items, packages (each non-zero when on).
    bool Start(const CString& namePattern, const uint8_t options[3]);

    // "%u %u": files, then folders, whose names matched in the last search.
    std::string ResultText() const;

    // Walker callback: with a null item only whether to stop. True stops.
    static bool ItemFound(void* finder, const char* item, bool isFolder);
    // True when one of the tag names occurs within the search text (case
    // ignored); an empty text never matches.
    bool TagsContainText(const std::vector<std::string>& tags) const;
    // True when the file at path holds the text (by the options).
    bool FileContainsText(const char* path);
    // The tag names of the item at path; none without the attribute.
    static std::vector<std::string> TagNames(const char* path);

    bool iHasText = false;
    bool iIntoSubfolders = false;
    bool iIncludeHidden = false;
    bool iIntoPackages = false;
    bool iCaseSensitive = false;
    bool iWholeWord = false;
    bool iSearchTags = false;
    std::string iText; // upper-cased byte by byte unless case-sensitive
    // The read buffer: the bytes carried over from the previous block, then
    // one block.
    std::vector<unsigned char> iBlock;
    uint32_t iTextLength = 0;
    CString iNamePattern;
    char iHitPath[kHitPathSize] = {};
    uint32_t iMatchedFiles = 0;
    uint32_t iMatchedFolders = 0;

private:
    bool OnItem(const char* item, bool isFolder);
    bool IsHit(const char* item, bool isFolder);
    // Searches buffer[0, length) for the text; an occurrence counts only
    // when its end lies before limit (the byte after it is known) and, for
    // whole words, when its borders are. atStart: buffer[0] is the file's
    // first byte; otherwise buffer[0] is only the border before the rest.
    bool FindIn(const unsigned char* buffer, size_t length, size_t limit, bool atStart) const;
};
