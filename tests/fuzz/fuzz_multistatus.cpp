// Fuzz target: a PROPFIND answer as a server might send it, read by the
// multistatus parser at the root and in a subfolder behind a prefix, plus
// the date, address and escaping helpers on the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CFileInfoList.h"
#include "DavMultistatusParser.h"
#include "WebDavText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (int pass = 0; pass < 2; ++pass) {
        DavMultistatusParser parser;
        parser.iCollectionPath = pass == 0 ? "/" : "/a b/";
        parser.iBasePath = pass == 0 ? "" : "/dav";
        CFileInfoList list;
        parser.Parse(body, list);
    }
    const std::string head = body.substr(0, 200);
    ParseHttpDate(head);
    SDavAddress address;
    if (ParseDavAddress(head, address)) {
        SDavAddress to;
        ResolveDavLocation(address, body.substr(head.size() < body.size() ? 200 : 0, 200), to);
        (void)address.Origin();
    }
    UnescapeDavText(EscapeDavPath(head));
    LastDavComponent(head);
    return 0;
}
