#pragma once
// The announced service text: 15 ASCII characters, "----", the publishing
// port and the sharing port each as "%5d", and a flag ('A': the sharing
// account has a user name).
#include <string>

// CTC_PEER_PREFIX is also the domain of the Bonjour window's "another
// computer" row.
#include "CtCPeer.h"

enum ERdvParam : int { RDV_PARAM_PAB_PORT = 1, RDV_PARAM_CTC_PORT = 2, RDV_PARAM_AUTH = 3 };

class NRdvText {
public:
    // Fifteen '-' at start.
    const std::string& Text() const { return iText; }
    void Reset() { iText.assign(15, '-'); }
    // True when the text changed (any other field counts as changed).
    bool Set(int param, int value);

    // Fields 1 and 2 as numbers, field 3 as 1 for 'A'; 0 for a text shorter
    // than 14 characters or another field.
    static int Get(const std::string& text, int param);
    // The computer's name up to its last '.', or "TarvoFTP".
    static std::string MyRdvName();

private:
    std::string iText = std::string(15, '-');
};
