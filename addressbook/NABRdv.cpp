/*
 * Keeps two lists of hosts up to date from two independent network searches. Each search carries a
 * tag, "RDV" or "PAB", which comes back with every report and tells AddFoundHost which list to
 * change. A changed list is announced through its callback, and the owner then reads the nodes
 * again.
 */
#include "NABRdv.h"

#include <algorithm>

#include "ProtocolTable.h"
#include "addressbook/NRdvText.h"

namespace {

void RemoveNamed(std::vector<NServerNode>& nodes, const std::string& name)
{
    nodes.erase(
        std::remove_if(nodes.begin(), nodes.end(), [&](const NServerNode& n) { return n.name == name; }),
        nodes.end());
}

} // namespace

NABRdv::NABRdv() = default;

NABRdv::~NABRdv()
{
    // Terminate clears the delegate, so a report still queued cannot reach this object. Unlike the
    // Stop methods, this calls no change callback.
    if (iRdv) iRdv->Terminate();
    if (iPAB) iPAB->Terminate();
}

void NABRdv::StartRdv()
{
    // Stopping first empties the list, so a restart shows no hosts of the earlier search.
    StopRdv();
    iRdv = std::make_unique<NBonjour>();
    iRdv->SetDelegate(this);
    iRdv->SearchForServicesOfType("_ssh._tcp.", "RDV");
}

void NABRdv::StopRdv()
{
    if (iRdv) iRdv->Terminate();
    iRdv.reset();
    const bool had = !iBonjourNodes.empty();
    iBonjourNodes.clear();
    if (had && iBonjourChanged) iBonjourChanged();
}

void NABRdv::StartPABRdv()
{
    StopPABRdv();
    iPAB = std::make_unique<NBonjour>();
    iPAB->SetDelegate(this);
    iPAB->SearchForServicesOfType(NBonjour::kOwnType, "PAB");
}

void NABRdv::StopPABRdv()
{
    if (iPAB) iPAB->Terminate();
    iPAB.reset();
    iPABNodes.clear();
    if (iPABChanged) iPABChanged();
}

void NABRdv::AddFoundHost(const NBonjourHost& host, const std::string& userData)
{
    if (userData == "RDV") {
        // The old node goes first in either case: a host reported twice is replaced, not doubled,
        // and a removed one is simply not added again.
        RemoveNamed(iBonjourNodes, host.name);
        if (!host.Removed()) {
            NServerNode n;
            n.name = host.name;
            n.address = host.addr;
            n.protocol = ProtocolOfScheme("sftp");
            iBonjourNodes.push_back(n);
        }
        if (iBonjourChanged) iBonjourChanged();
    } else if (userData == "PAB") {
        RemoveNamed(iPABNodes, host.name);
        const int pabPort = NRdvText::Get(host.spec, RDV_PARAM_PAB_PORT);
        const int ctcPort = NRdvText::Get(host.spec, RDV_PARAM_CTC_PORT);
        // One port is enough to be listed. With only the second one set, the peer appears with 0
        // in proxy.
        if (!host.Removed() && (pabPort || ctcPort)) {
            NServerNode n;
            n.name = host.name;
            n.address = host.addr;
            n.protocol = kPeerBookProtocol;
            n.proxy = pabPort;
            iPABNodes.push_back(n);
        }
        if (iPABChanged) iPABChanged();
    }
}
