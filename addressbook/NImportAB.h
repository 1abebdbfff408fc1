#pragma once
// NImportAB: copies groups and servers of another address book into the
// user's. The other book is a store file or an export archive; either way
// it is read from a private copy, read-only, and never written. Copies are
// written to the user's store at once; their passwords come from the
// secret store when this computer has them (otherwise they arrive without).
//
//     NImportAB importer(book);
//     if (importer.SetFile(path)) importer.ImportDone(2, {}, {});   // all groups
//
// The "ImportAB" sheet lists the other book's groups and servers: tag 1
// copies the selection, tag 2 every group, 0 cancels.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addressbook/AddrBookModel.h"

class NNewAddrBook;

class QLabel;
class QListWidget;
class QWidget;

class NImportAB {
public:
    struct SResult {
        int groups = 0;
        int servers = 0;
        int withoutPassword = 0; // copies whose password this computer does not have
    };

    explicit NImportAB(NNewAddrBook& into);
    ~NImportAB();

    // Takes the store in file: a store file itself (its first 16 bytes are
    // SQLite's header), else an export archive's "Bookmark". False when
    // nothing readable came of it (the lists are then empty).
    bool SetFile(const std::string& file);
    const std::string& iDBPath() const { return iDBPathValue; }
    const std::string& LastError() const { return iError; }

    // The other book's user and batch groups, and a group's servers.
    std::vector<NGroupNode> Groups() const;
    std::vector<NServerNode> ServersOf(ABObjectID group) const;
    // How many of the other book's servers this computer has no password for.
    int MissingPasswords() const;

    // Copies: code 1 the given servers when one group and servers are
    // given, else the given groups; code 2 or more every listed group;
    // 0 or less nothing.
    SResult ImportDone(int code, const std::vector<ABObjectID>& groups,
                       const std::vector<ABObjectID>& servers);

    // ---- the sheet ----
    // Asks for the file on window, then shows the sheet; done runs once at
    // the end (also after a cancelled choice). The importer owns itself
    // from here and is deleted after done.
    static void ImportForWindow(QWidget* window, NNewAddrBook& into,
                                std::function<void(const SResult&)> done);
    // Builds the sheet over the loaded book and begins it on window.
    void ShowWindow(QWidget* window, std::function<void(int code)> ended);
    QDialog* Sheet() const { return iSheet; }
    QLabel* iLabel = nullptr;
    QListWidget* iGroupList = nullptr;
    QListWidget* iServerList = nullptr;

private:
    void GroupSelectionChanged();
    std::vector<ABObjectID> Selected(QListWidget* list) const;

    NNewAddrBook& iInto;
    std::unique_ptr<NNewAddrBook> iSource;
    std::string iFolder; // the private copy's folder
    std::string iDBPathValue;
    std::string iError;
    QPointer<QDialog> iSheet;
};
