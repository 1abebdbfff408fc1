// The client's side of the multistatus parser.
#include "DavMultistatusParser.h"
#include "WebDav.h"

// Turns a multistatus body into entries in the caller's list, or in iListing when list is null.
// The parser's paths and reader are set before Parse; failure leaves FtpReplyErr and a reply text.
bool WebDav::ParseMultistatus(const std::string& body, CFileInfoList* list)
{
    CFileInfoList* target = list != nullptr ? list : &iListing;
    DavMultistatusParser parser;
    parser.iCollectionPath = iCollectionPath;
    parser.iBasePath = BasePath();
    parser.iReader = iNames.Reader();
    const bool ok = parser.Parse(body, *target);
    iParentSeen = false;
    if (!ok) {
        iLastError = FtpReplyErr;
        iReply.Clear();
        iReply.AppendLine("The server's listing is not well-formed XML.");
    }
    return ok;
}
