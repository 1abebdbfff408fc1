#pragma once
// The address book's two browsers: SSH hosts for its "Bonjour" group, and
// the other copies that publish their address book (the local-network
// group). Their nodes are shown, never stored.
//
//     NABRdv rdv;
//     rdv.iBonjourChanged = [&] { model.Reload(); };
//     rdv.StartRdv();
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addressbook/AddrBookModel.h"
#include "addressbook/NBonjour.h"

class NABRdv : public NBonjourDelegate {
public:
    NABRdv();
    ~NABRdv() override;

    void StartRdv();
    void StopRdv();
    void StartPABRdv();
    void StopPABRdv();
    bool RdvRunning() const { return iRdv != nullptr; }
    bool PABRdvRunning() const { return iPAB != nullptr; }

    void AddFoundHost(const NBonjourHost& host, const std::string& userData) override;

    const std::vector<NServerNode>& BonjourNodes() const { return iBonjourNodes; }
    // A peer: protocol kPeerBookProtocol, its publishing port in proxy.
    const std::vector<NServerNode>& PABNodes() const { return iPABNodes; }

    std::function<void()> iBonjourChanged; // the "Bonjour" group's children changed
    std::function<void()> iPABChanged;     // the peers' outline needs a reload

private:
    std::unique_ptr<NBonjour> iRdv;
    std::unique_ptr<NBonjour> iPAB;
    std::vector<NServerNode> iBonjourNodes;
    std::vector<NServerNode> iPABNodes;
};
