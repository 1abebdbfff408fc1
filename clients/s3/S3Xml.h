#pragma once
// S3Xml: a reply body of the S3 interface read as XML, with DTD loading,
// entity substitution and network access off. Elements are found by their
// local name, whatever namespace the server puts them in.
#include <libxml/tree.h>

#include <string>
#include <vector>

class CS3Xml {
public:
    explicit CS3Xml(const std::string& body);
    ~CS3Xml();
    CS3Xml(const CS3Xml&) = delete;
    CS3Xml& operator=(const CS3Xml&) = delete;

    // The document element, or null when the body was not XML.
    xmlNode* Root() const;

    static xmlNode* Child(xmlNode* parent, const char* name);
    static std::vector<xmlNode*> Children(xmlNode* parent, const char* name);
    static std::string Text(xmlNode* node);
    static std::string ChildText(xmlNode* parent, const char* name);
    // An attribute by its local name ("type" of xsi:type), or "".
    static std::string Attribute(xmlNode* node, const char* name);

private:
    xmlDoc* iDoc = nullptr;
};
