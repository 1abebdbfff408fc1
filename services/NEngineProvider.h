#pragma once
// The application's answers to the engine's bridges: the preferences object
// and the helper class. The program installs one at start-up
// (InstallEngineProvider). Every answer is safe to give from worker threads.
#include "EngineBridges.h"

#include "UserDefaults.h"

class NPrefs;

class NEngineProvider : public IEngineProvider {
public:
    // prefs null: the global preferences object of the moment (defaults
    // answer while there is none).
    explicit NEngineProvider(tarvo::foundation::UserDefaults& defaults, NPrefs* prefs = nullptr);

    bool ShowHidden() const override;
    bool ShowAlias() const override;
    bool ResolveLinks() const override;
    bool DefPerm() const override;
    bool PresDate() const override;
    bool ForceAscii() const override;
    bool FollowLinks() const override;
    bool LocalLinks() const override;
    bool DSStore() const override;
    bool PreCalcSize() const override;
    bool MakeDefAct() const override;
    bool OptTextFiles() const override;
    int ConnRetry() const override;
    int ConnRetryDelay() const override;
    int LineEnd() const override;
    char16_t ThSep() const override;
    std::string AsText() const override;
    std::string DefActionFor() const override;
    uint32_t TxtCre() const override;
    uint32_t TxtTyp() const override;
    char16_t ByteUnitLetter() const override;

    bool LinkErrors() const override;
    std::string DefaultS3HostNameSetting() const override;

    std::string ResolveSymlinksAndAliases(const std::string& path) const override;
    bool GetMyIPAddress(in_addr* address) const override;
    std::string UserEmail() const override;
    uint16_t PermCode(const char* text) const override;
    std::string PermString(uint16_t mode) const override;
    std::string MimeTypeForPath(const std::string& path) const override;

private:
    NPrefs* Prefs() const;

    tarvo::foundation::UserDefaults& iDefaults;
    NPrefs* iPrefs;
};
