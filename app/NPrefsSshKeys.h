#pragma once
// The preferences' SSH key pane: the keys of the store (names editable in
// place), a key added from a file with its pass phrase, and removal. Every
// change goes to the store at once.
//
//   NPrefsSshKeys pane(NSshKeys::Shared(), window);
//   pane.InitSshKeys();
#include <QWidget>

#include <string>
#include <vector>

#include "sftp/NSshKeys.h"

class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class NPrefsSshKeys : public QWidget {
public:
    NPrefsSshKeys(NSshKeys& keys, QWidget* window, QWidget* parent = nullptr);

    void InitSshKeys();
    void RefreshKeys();
    // The key file chooser; a chosen file goes on to StoreSshKey.
    void AddSshKey();
    // Asks for the key's pass phrase, then stores the key.
    void StoreSshKey(const std::string& path);
    // Asks, then removes the keys of the selected rows.
    void DeleteSshKey();
    // The edited name of a row's key.
    void SshKeyRenamed(QTableWidgetItem* item);
    const std::vector<NSshKeys::SKeyEntry>& iKeyNodes() const { return iNodes; }

    QTableWidget* iKeysTable = nullptr;
    QPushButton* iAddSshKeyBtn = nullptr;
    QPushButton* iDeleteSshKeyBtn = nullptr;

private:
    void SelectionChanged();

    NSshKeys& iKeys;
    QWidget* iWindow;
    std::vector<NSshKeys::SKeyEntry> iNodes;
};
