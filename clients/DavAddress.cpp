/*
 * Turns a record's bare host address into host plus path and writes it back to iAddr; a null
 * record is ignored.
 */
#include "DavAddress.h"

#include <string>

#include "PString.h"

namespace {

void CorrectDavAddress(CServerInfo* server, const std::string& tail)
{
    std::string addr = server->iAddr.Value != nullptr ? server->iAddr.Value : "";
    const size_t dot = addr.find('.');
    const size_t slash = addr.rfind('/');
    const long i = dot == std::string::npos ? -1 : static_cast<long>(dot);
    const long j = slash == std::string::npos ? -1 : static_cast<long>(slash);
    // Text after a slash that follows the first dot is a path and stays: a.b/files is kept, while
    // a.b and a.b/ with tail docs both become a.b/docs.
    if (i < j && static_cast<size_t>(j) + 1 != addr.size()) return;
    if (!addr.empty() && addr.back() != '/') addr += '/';
    addr += tail;
    server->iAddr = addr.c_str();
}

} // namespace

void CorrectWebDavAddress(CServerInfo* server)
{
    if (server != nullptr) CorrectDavAddress(server, PStringToUTF8(server->iRemote.Get()));
}

void CorrectiDiskAddress(CServerInfo* server)
{
    if (server != nullptr)
        CorrectDavAddress(server, server->iUser.Value != nullptr ? server->iUser.Value : "");
}
