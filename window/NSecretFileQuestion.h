#pragma once
// Without a keyring, the first password to be saved asks the person whether
// it may go to the fallback file of the secret store: where the file is, that
// only their own account can read it, and the choice not to save passwords.
// The program installs it once as the secret store's consent:
//
//     NSecretFileQuestion::Install();
#include <string>

class PAlert;

namespace NSecretFileQuestion {

// The question about that file, not yet shown (the caller owns it): 1 saves
// in the file, 2 saves nothing.
PAlert* Create(const std::string& filePath);
// Asks modally on the main thread (a caller on another thread waits for the
// answer); true lets passwords go to the file.
bool Ask(const std::string& filePath);
// Makes Ask the consent of every secret store.
void Install();

} // namespace NSecretFileQuestion
