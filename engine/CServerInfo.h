#pragma once
// CServerInfo: the connection parameters of one server (an address-book
// entry, a quick connection, an observed folder's server, a published entry).
// Every protocol client keeps its own copy.
#include <cstdint>
#include <memory>

#include "CString.h"
#include "EServerProtocol.h"
#include "XString.h"

namespace tarvo::foundation {
class PropertyValue;
}

// A retained object reference (here: the address-book object of the entry).
using PObjectRef = std::shared_ptr<void>;

// The firewall word: the sub-type shifted left by 8, OR the type, cut to 16 bits.
uint16_t MakeFirewallValue(int type, int subType);

class CServerInfo {
public:
    // Every field at its default.
    CServerInfo();
    CServerInfo(const CServerInfo& other) = default;
    CServerInfo& operator=(const CServerInfo& other) = default;
    // Defaults, then the fields found in the dictionary form. A value that is
    // not a dictionary leaves the defaults.
    explicit CServerInfo(const tarvo::foundation::PropertyValue& dict);
    virtual ~CServerInfo();

    // The dictionary form (28 keys). Text fields are data of their bytes, the
    // fixed-width fields data of their little-endian bytes. "acc" holds the
    // scrambled account; "pass" never holds a password in the clear: it holds
    // a secret-store or key reference as it is, any other password scrambled.
    // The record itself is not changed.
    tarvo::foundation::PropertyValue CreateDictionary() const;

    void SetABObject(PObjectRef object) { iABObject = std::move(object); }
    const PObjectRef& GetABObject() const { return iABObject; }

    // Splits iProxy ("host@user:password"): the host is the text before the
    // first '@', the user the text up to the next ':', the password the rest.
    // False (outputs untouched) without an '@' or without a ':' after it.
    bool GetProxy(XString& host, XString& user, XString& password) const;
    // iProxy = host "@" user ":" password; an absent part counts as "".
    void SetProxy(const char* host, const char* user, const char* password);

    // The firewall type (low 8 bits of iFire); for type 255 the sub-type (high
    // 8 bits) goes to *subType when it is given.
    int GetFirewall(int* subType = nullptr) const;
    void SetFirewall(int type, int subType) { iFire = MakeFirewallValue(type, subType); }
    void SetFire(uint16_t value) { iFire = value; }

    PObjectRef iABObject; // address-book object, or none
    CString iName;        // display name; none by default
    XString iAddr = "";   // host[:port], or a whole server URL
    XString iUser = "";
    XString iPass = ""; // password, or a secret-store / key reference
    XString iAcct = "";
    CString iRemote; // initial remote folder ("" by default)
    XString iLocal;  // local folder; null by default
    bool iPassive = true;
    uint16_t iFire = 0; // firewall: type low byte, sub-type high byte
    bool iRemember = false;
    uint32_t iUnicode = 0x08000100; // text encoding (UTF-8)
    bool iPercent = false;
    bool iKeepAlive = false;
    int16_t iKeepSec = 90;
    bool iListLa = false;
    XString iProxy = "";   // "host@user:password"
    int64_t iIntValue = 0; // favourite / bookmark id (not in the dictionary form)
    CString iGetFile;      // file to fetch after connecting ("")
    CString iIcon;         // icon name ("")
    int32_t iIndex = 0;
    bool iLocalSet = false;
    int16_t iProtocol = PROTOCOL_FTP; // EServerProtocol
    bool iSetPerm = false;
    uint16_t iPermVal = 022; // permission value for uploads
    CString iShortName;      // none by default
    bool iProtC = false;     // allow PROT C when PROT P is refused
    XString iHttpUrl = "";
    int16_t iOSType = 1; // server system type
};
