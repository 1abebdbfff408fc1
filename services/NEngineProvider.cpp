/*
 * Answers the engine's questions about settings and the system by passing each to the object that
 * knows. Most settings come from the preferences object, or from the IEngineProvider base when
 * there is none; two are read straight from the user defaults, and path, address, permission and
 * MIME questions go to NAppHelp. Nothing is cached here, so a changed setting shows at the next
 * call.
 */
#include "NEngineProvider.h"

#include "NAppHelp.h"
#include "NPrefs.h"

// Both objects are borrowed, by reference and by plain pointer, and must outlive the provider.
NEngineProvider::NEngineProvider(tarvo::foundation::UserDefaults& defaults, NPrefs* prefs)
    : iDefaults(defaults), iPrefs(prefs)
{
}

// Looked up on each call, so a shared object created or replaced after construction is picked up.
NPrefs* NEngineProvider::Prefs() const
{
    return iPrefs ? iPrefs : NPrefs::Shared();
}

// The pointer is fetched once into p, so the test and the call use the same object. The qualified
// IEngineProvider::Name() calls the base version directly; an unqualified call would recurse.
#define NENGINE_FORWARD(Type, Name)                                                                          \
    Type NEngineProvider::Name() const                                                                       \
    {                                                                                                        \
        NPrefs* p = Prefs();                                                                                 \
        return p ? p->Name() : IEngineProvider::Name();                                                      \
    }
NENGINE_FORWARD(bool, ShowHidden)
NENGINE_FORWARD(bool, ShowAlias)
NENGINE_FORWARD(bool, ResolveLinks)
NENGINE_FORWARD(bool, DefPerm)
NENGINE_FORWARD(bool, PresDate)
NENGINE_FORWARD(bool, ForceAscii)
NENGINE_FORWARD(bool, FollowLinks)
NENGINE_FORWARD(bool, LocalLinks)
NENGINE_FORWARD(bool, DSStore)
NENGINE_FORWARD(bool, PreCalcSize)
NENGINE_FORWARD(bool, MakeDefAct)
NENGINE_FORWARD(bool, OptTextFiles)
NENGINE_FORWARD(int, ConnRetry)
NENGINE_FORWARD(int, ConnRetryDelay)
NENGINE_FORWARD(int, LineEnd)
NENGINE_FORWARD(char16_t, ThSep)
NENGINE_FORWARD(std::string, AsText)
NENGINE_FORWARD(uint32_t, TxtCre)
NENGINE_FORWARD(uint32_t, TxtTyp)
NENGINE_FORWARD(char16_t, ByteUnitLetter)
#undef NENGINE_FORWARD

std::string NEngineProvider::DefActionFor() const
{
    // Kept out of the macro because the preference is optional: an unset one becomes the empty
    // string, while a missing preferences object gives the base answer.
    NPrefs* p = Prefs();
    return p ? p->DefActionFor().value_or("") : IEngineProvider::DefActionFor();
}

bool NEngineProvider::LinkErrors() const
{
    return iDefaults.Bool("linkErrors", false);
}
std::string NEngineProvider::DefaultS3HostNameSetting() const
{
    return iDefaults.String("defaultS3HostName");
}

std::string NEngineProvider::ResolveSymlinksAndAliases(const std::string& path) const
{
    return NAppHelp::StringByResolvingSymlinksAndAliasesFor(path);
}
bool NEngineProvider::GetMyIPAddress(in_addr* address) const
{
    return NAppHelp::GetMyIPAddress(address);
}
std::string NEngineProvider::UserEmail() const
{
    return NAppHelp::GetUserEmail();
}
uint16_t NEngineProvider::PermCode(const char* text) const
{
    return NAppHelp::GetPermCode(text);
}
std::string NEngineProvider::PermString(uint16_t mode) const
{
    return NAppHelp::GetPermString(mode);
}
std::string NEngineProvider::MimeTypeForPath(const std::string& path) const
{
    return NAppHelp::MimeTypeForFileAtPath(path);
}
