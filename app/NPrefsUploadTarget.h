#pragma once
// The preferences' upload target of the transfer queue: a server of the
// address book (iTMUploadSrv) and one of its stored paths (iPathController,
// sorted by date, then name). The store keeps the server as the URI of its
// object id ("TMUploadServer7") and the path's text ("TMUploadPath").
//
//   NPrefsUploadTarget target(prefs, defaults, addressBook);
//   target.Fill();
//   ... the window closes ...
//   target.StoreServer();
//   target.StorePath();
#include <QWidget>

#include <optional>
#include <string>

#include "AddrBookModel.h"

class NNewAddrBook;
class NPrefs;
class QComboBox;
class QListWidget;

namespace tarvo::foundation {
class UserDefaults;
}

class NPrefsUploadTarget : public QWidget {
public:
    NPrefsUploadTarget(NPrefs& prefs, tarvo::foundation::UserDefaults& defaults, NNewAddrBook& book,
                       QWidget* parent = nullptr);

    // The servers, the one of the stored path (else the stored server), its
    // paths and the stored path among them.
    void Fill();
    // Lists the paths of the selected server.
    void FillFavorities();
    // The selected server's paths (none without a selected server).
    std::optional<std::vector<NPathNode>> pathsForServer();
    ABObjectID SelectedServer() const;
    // The path of the one selected row, else "".
    std::string SelectedPath() const;

    // Close steps: the server's object URI (none without a selection), the path.
    void StoreServer();
    void StorePath();

    QComboBox* iTMUploadSrv = nullptr;
    QListWidget* iPathController = nullptr;

private:
    ABObjectID StoredServer() const;

    NPrefs& iPrefs;
    tarvo::foundation::UserDefaults& iDefaults;
    NNewAddrBook& iBook;
};
