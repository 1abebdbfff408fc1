/*
 * Turns the XML answer to a WebDAV folder query into a list of file entries. Parse reads the text
 * with libxml2 and passes a multistatus root to ParseResponseList, which makes an entry for each
 * child element and lets ParseResponse fill it by walking down the tree. An SResponseState carries
 * back whether the entry is the queried collection itself and whether a name was found; on that
 * rests if it is listed, dropped or shown as "..". iCollectionPath and iBasePath have to be set
 * before Parse, because the collection is recognized by comparing paths with them.
 */
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <cstring>
#include <memory>
#include <string>

#include "DavMultistatusParser.h"
#include "TextConversion.h"
#include "WebDavText.h"

namespace {

// Element names are compared by their tail, so "href" also matches a name that still carries a
// prefix, such as "D:href".
bool EndsWith(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

std::string NameOf(const xmlNode* node)
{
    return node != nullptr && node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
}

// The text of a leaf: a text node's content, an empty element's name.
std::string LeafText(xmlNode* node)
{
    // This is how a folder is recognized: the empty collection element inside resourcetype yields
    // "collection" as its value.
    if (node->type == XML_ELEMENT_NODE) return NameOf(node);
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    // Trim the white space around a value.
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool IsLeaf(xmlNode* node)
{
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) return true;
    return node->type == XML_ELEMENT_NODE && node->children == nullptr;
}

} // namespace

bool DavMultistatusParser::Parse(const std::string& body, CFileInfoList& list)
{
    list.RemoveAll();
    // No DTD loading, no entity substitution (XML_PARSE_NOENT stays off), no
    // network, no huge-document relaxations.
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // xmlReadMemory takes the length as an int, which a larger body would overflow.
    if (body.size() > static_cast<size_t>(INT32_MAX)) return false;
    xmlDocPtr doc =
        xmlReadMemory(body.data(), static_cast<int>(body.size()), "propfind.xml", nullptr, options);
    if (doc == nullptr) return false;
    // A document that declares entities is refused outright: their values
    // are never expanded into names.
    if (doc->intSubset != nullptr && doc->intSubset->entities != nullptr) {
        xmlFreeDoc(doc);
        return false;
    }
    // A well-formed document with another root element still returns true, with an empty list.
    for (xmlNode* node = xmlDocGetRootElement(doc); node != nullptr; node = node->next)
        if (node->type == XML_ELEMENT_NODE && EndsWith(NameOf(node), "multistatus"))
            ParseResponseList(node, list);
    xmlFreeDoc(doc);
    iParentSeen = false;
    return true;
}

namespace {
// A path without its trailing "/" (but "/" stays).
std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}
} // namespace

void DavMultistatusParser::ParseResponseList(_xmlNode* parent, CFileInfoList& list)
{
    list.RemoveAll();
    const bool atRoot = strcasecmp(iCollectionPath.c_str(), "/") == 0;
    for (xmlNode* node = parent->children; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        auto entry = std::make_unique<FileInfoClass>();
        // A placeholder that stays only if an href was there but gave no name (hadName without
        // named). With neither an href nor a display name the entry is dropped below.
        entry->iName = "name";
        entry->SetDisplayName(CString(PStringCreateWithUTF8("name")));
        entry->iSize = 0;
        entry->iAttrib = 0;
        SResponseState state;
        ParseResponse(node, *entry, state);
        if (state.self) {
            // The collection's own answer: not shown at the root, the way
            // to the parent elsewhere.
            if (atRoot || iParentSeen) continue;
            entry->iName = "..";
            entry->SetDisplayName(CString(PStringCreateWithUTF8("..")));
            entry->iAttrib = WENX_ATTR_FOLDER;
            iParentSeen = true;
        } else if (!state.named) {
            // No usable name: nothing a user could open.
            if (!state.hadName) continue;
        }
        // The collection's own entry is left out, since its ".." also starts with a dot.
        if (!state.self && entry->iName.Value != nullptr && entry->iName.Value[0] == '.')
            entry->iAttrib |= WENX_ATTR_HIDDEN;
        list.Add(std::move(entry));
    }
}

void DavMultistatusParser::ParseResponse(_xmlNode* start, FileInfoClass& entry, SResponseState& state)
{
    for (xmlNode* node = start->children; node != nullptr; node = node->next) {
        if (IsLeaf(node)) {
            const std::string parentName = NameOf(node->parent);
            const std::string value = LeafText(node);
            // A leaf gets its meaning from its parent's name. The first usable name wins: after
            // it, further href and displayname values in the same response are ignored.
            if (EndsWith(parentName, "href") && !state.named) {
                // The path of the address; its last segment, then its escapes
                // removed: an escaped "/" stays inside the name.
                std::string raw = value;
                // A full address loses its scheme and host: the search for the path starts past
                // the three characters of "://". An address without a path becomes "/".
                const size_t scheme = raw.find("://");
                if (scheme != std::string::npos) {
                    const size_t slash = raw.find('/', scheme + 3);
                    raw = slash == std::string::npos ? "/" : raw.substr(slash);
                }
                const std::string path = WithoutTrailingSlash(UnescapeDavText(raw));
                const std::string collection = WithoutTrailingSlash(iCollectionPath);
                // The server's path may have leading folders that iCollectionPath lacks. With
                // collection "docs", "/dav/docs" matches because a "/" stands before the tail,
                // while "/mydocs" does not. For the collection "/" a path equal to iBasePath
                // counts as well.
                state.self =
                    path == collection ||
                    (path.size() > collection.size() && collection != "/" &&
                     path.compare(path.size() - collection.size(), collection.size(), collection) == 0 &&
                     path[path.size() - collection.size() - 1] == '/') ||
                    (collection == "/" && path == WithoutTrailingSlash(iBasePath));
                const std::string name = UnescapeDavText(LastDavComponent(raw));
                state.hadName = true;
                if (!name.empty()) {
                    entry.iName = name.c_str();
                    CString shown;
                    ConvertTextToCString(name.c_str(), shown, iReader, false);
                    entry.SetDisplayName(shown);
                    state.named = true;
                }
            } else if (EndsWith(parentName, "displayname") && !state.named &&
                       node->type != XML_ELEMENT_NODE && !value.empty()) {
                // Reached only while no href has given a name. Elements are excluded because their
                // value would be a tag name, not text.
                entry.iName = value.c_str();
                entry.SetDisplayName(CString(PStringCreateWithUTF8(value)));
                state.named = true;
                state.hadName = true;
            } else if (EndsWith(parentName, "getlastmodified")) {
                const auto seconds = ParseHttpDate(value);
                if (seconds) entry.iTime = UTCDateTimeFromUnixSeconds(*seconds);
            } else if (EndsWith(parentName, "resourcetype") && EndsWith(value, "collection")) {
                // A plain assignment is enough here: iAttrib starts at 0, and ParseResponseList
                // adds the hidden bit only after this walk.
                entry.iAttrib = WENX_ATTR_FOLDER;
            } else if (EndsWith(parentName, "getcontentlength")) {
                char* end = nullptr;
                const unsigned long long size = std::strtoull(value.c_str(), &end, 10);
                // strtoull accepts a minus sign and wraps, so "-1" would become the largest size;
                // LeafText has trimmed the value, so the sign can only be its first character.
                // Without any digits end stays at the start and iSize keeps its 0.
                if (end != value.c_str() && value[0] != '-') entry.iSize = size;
            }
        }
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr) ParseResponse(node, entry, state);
    }
}
