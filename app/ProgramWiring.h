#pragma once
// What the program makes at start and which hooks it installs, layer by
// layer, in the order main() runs them. The hooks that live as long as the
// application controller are installed by NMain itself (the transfer
// manager source, the theme, the transfer log, peer log-ins, Bonjour's
// quick connect); those of scripts and droplets by NScriptSetup::Install.
#include "NMainServices.h"

namespace ProgramWiring {

// Installs the makers and hooks that need no controller yet: the protocol
// clients, the secret-store question, the comparison framework's defaults,
// the kinds of documents and the hex document's strips.
void InstallMakers();

// The program's services for the application controller.
NMainServices MakeServices();

} // namespace ProgramWiring
