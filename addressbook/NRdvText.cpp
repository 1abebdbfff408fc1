/*
 * Edits and reads the fixed-width service text: "----" at 0, the publishing port at 4, the sharing
 * port at 9 and the flag at 14. Set overwrites fields in place, and Get picks them out of a
 * received text by the same offsets.
 */
#include "NRdvText.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

bool Print(std::string& text, size_t at, int value)
{
    char field[16];
    // Padded to five and cut to five, so later fields never shift: 3823 gives " 3823", 123456
    // gives "12345".
    std::snprintf(field, sizeof field, "%5d", value);
    const std::string five = std::string(field).substr(0, 5);
    const bool changed = text.compare(at, 5, five) != 0;
    text.replace(at, 5, five);
    return changed;
}

} // namespace

bool NRdvText::Set(int param, int value)
{
    switch (param) {
    case RDV_PARAM_AUTH: {
        const char flag = value ? 'A' : ' ';
        const bool changed = iText[14] != flag;
        iText[14] = flag;
        return changed;
    }
    case RDV_PARAM_CTC_PORT: {
        const bool changed = Print(iText, 9, value);
        // A new sharing port clears the flag, so RDV_PARAM_AUTH has to be set after it.
        iText[14] = '-';
        return changed;
    }
    case RDV_PARAM_PAB_PORT:
        return Print(iText, 4, value);
    default:
        return true;
    }
}

int NRdvText::Get(const std::string& text, int param)
{
    if (text.size() < 14) return 0;
    if (param == RDV_PARAM_AUTH) return text.size() > 14 && text[14] == 'A' ? 1 : 0;
    if (param != RDV_PARAM_PAB_PORT && param != RDV_PARAM_CTC_PORT) return 0;
    const std::string five = text.substr(param == RDV_PARAM_PAB_PORT ? 4 : 9, 5);
    // Leading blanks are skipped, and an unset "-----" reads as 0.
    const long v = std::strtol(five.c_str(), nullptr, 10);
    return v < 0 || v > 65535 ? 0 : static_cast<int>(v);
}

std::string NRdvText::MyRdvName()
{
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return "TarvoFTP";
    std::string name = host;
    const size_t dot = name.rfind('.');
    // "studio.local" becomes "studio", while "a.b.c" keeps "a.b".
    if (dot != std::string::npos) name.resize(dot);
    return name.empty() ? "TarvoFTP" : name;
}
