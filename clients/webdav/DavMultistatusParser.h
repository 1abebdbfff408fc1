#pragma once
// DavMultistatusParser: a PROPFIND answer of depth 1 (a "multistatus"
// document) into directory entries: names, the folder flag, sizes and
// modification times. Read with libxml2 without DTD loading, entity
// substitution or network access; element names are matched by their
// ending, so that any namespace prefix (D:, lp1:, none) is accepted.
//
//   DavMultistatusParser parser;
//   parser.iCollectionPath = "/docs/";     // the collection that was listed
//   CFileInfoList list;
//   if (!parser.Parse(body, list)) ...     // not well-formed XML
//
// The collection's own answer is left out at the root and becomes ".."
// elsewhere. Names are the last segment of each href, unescaped once; an
// escaped "/" stays inside the name (the local side refuses such a name).
// Names beginning with "." are marked hidden.
#include <string>

#include "CFileInfoList.h"
#include "FileInfoClass.h"
#include "foundation/TextEncoding.h"

struct _xmlNode;

class DavMultistatusParser {
public:
    // False (and an empty list) when the body is not well-formed XML or
    // declares entities.
    bool Parse(const std::string& body, CFileInfoList& list);

    std::string iCollectionPath = "/"; // unescaped, "/" ... "/"
    std::string iBasePath;             // the address's own path prefix ("/dav"), or ""
    // Names as the server keeps them (the bytes of its hrefs) to the names
    // shown; null reads them as ISO Latin-1.
    CTextConverter* iReader = nullptr;
    bool iParentSeen = false; // an entry was named ".." (cleared at the end)

private:
    struct SResponseState {
        bool named = false;   // a name was taken
        bool hadName = false; // an href or a display name came
        bool self = false;    // the answer names the listed collection itself
    };
    void ParseResponseList(_xmlNode* node, CFileInfoList& list);
    void ParseResponse(_xmlNode* node, FileInfoClass& entry, SResponseState& state);
};
