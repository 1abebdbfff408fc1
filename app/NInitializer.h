#pragma once
// What runs once at program start, before the event loop: the move of an
// earlier edition's folders, the start record, the harmless signal handlers,
// the upgrades of stored values by "Version", the product folders, and the
// creation of the application controller.
#include <functional>
#include <string>

struct NMainServices;

namespace tarvo::foundation {
class UserDefaults;
}

class NInitializer {
public:
    // The stored "Version" after the upgrades. Above 422, so that the
    // transfer-group-size upgrade runs once and not at every start.
    static constexpr int kVersion = 423;

    // Runs the start steps on the program's user defaults and creates the
    // application controller (which starts once the event loop runs). The
    // QApplication must exist. makeServices (when given) makes the
    // controller's services once the folders are in place. Always true.
    static bool InitializeMain(int argc, char** argv,
                               const std::function<NMainServices()>& makeServices = {});

    // The steps after the folder move, without the controller, on a loaded
    // store (tests).
    static void RunStartSteps(int argc, char** argv, tarvo::foundation::UserDefaults& defaults);

    // Moves "Sorvel" to "Tarvo FTP" in the data, cache and configuration
    // folders, each only when the new name does not exist yet.
    static void ConvertFromSorvel20();
    // Adds the extensions of the old "DownAsTxt" list to "DownAsTxt34" in
    // the "Prefs" dictionary.
    static void ConvertTxtExt(tarvo::foundation::UserDefaults& defaults);
    // Makes the data folder and the cache folder with its "SORVELDB".
    static void CreareBDFolder();
    // The upgrades of stored values by "Version", and the check of the
    // transfer queue's stored column layout.
    static void UpgradeStoredValues(tarvo::foundation::UserDefaults& defaults);
    static void CheckTransferQueueLayout(tarvo::foundation::UserDefaults& defaults);
    // Makes SIGPIPE and SIGUSR1 harmless.
    static void InstallSignalHandlers();
};
