/*
 * Parses a reply body into a libxml2 tree and offers lookups that tolerate missing parts. The
 * object owns the tree, while the static helpers walk nodes obtained from Root. A null node yields
 * null, an empty list or an empty string, so lookups can be chained without a check at each step.
 */
#include "S3Xml.h"

#include <libxml/parser.h>

#include <cstring>

CS3Xml::CS3Xml(const std::string& body)
{
    if (body.empty()) return;
    // No XML_PARSE_NOENT or XML_PARSE_DTDLOAD: entities stay unexpanded and
    // no external subset is fetched.
    iDoc = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
}

CS3Xml::~CS3Xml()
{
    if (iDoc) xmlFreeDoc(iDoc);
}

// The node belongs to the tree and dies with this object, so callers must copy out what they keep.
xmlNode* CS3Xml::Root() const
{
    return iDoc ? xmlDocGetRootElement(iDoc) : nullptr;
}

static bool IsElementNamed(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Looks at direct children only, not deeper levels, and returns the first match.
xmlNode* CS3Xml::Child(xmlNode* parent, const char* name)
{
    if (!parent) return nullptr;
    for (xmlNode* node = parent->children; node; node = node->next)
        if (IsElementNamed(node, name)) return node;
    return nullptr;
}

std::vector<xmlNode*> CS3Xml::Children(xmlNode* parent, const char* name)
{
    std::vector<xmlNode*> found;
    if (!parent) return found;
    for (xmlNode* node = parent->children; node; node = node->next)
        if (IsElementNamed(node, name)) found.push_back(node);
    return found;
}

std::string CS3Xml::Text(xmlNode* node)
{
    if (!node) return {};
    // Gathers the text of all descendants into a new buffer, which must go back through xmlFree
    // once copied.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

std::string CS3Xml::ChildText(xmlNode* parent, const char* name)
{
    return Text(Child(parent, name));
}

std::string CS3Xml::Attribute(xmlNode* node, const char* name)
{
    if (!node) return {};
    for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
        // libxml2 keeps the prefix apart from attr->name, so the plain name matches; the first
        // match wins.
        if (std::strcmp(reinterpret_cast<const char*>(attr->name), name) != 0) continue;
        xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
        std::string text = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return text;
    }
    return {};
}
