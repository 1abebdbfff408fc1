#pragma once
// The "Bonjour" window: the hosts of one service type on the local network
// (FTP, printers, SSH, file sharing, or other copies of this program). A
// double click on an FTP host opens quick connect for FTP at its address and
// port, on a file-sharing
// host mounts it.
//
//     NRendezvous::Show(false);   // the type chosen last ("RdvLast")
#include <QAbstractItemModel>
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addressbook/NBonjour.h"

class QWidget;
namespace Ui {
class Bonjour;
}

// One row of the window.
struct NRdvRow {
    QIcon iIcon;
    QString iName;
    QString iDomain;
    QString iIPAddr;
    int iPort = 0;
    char iAuthorize = 0;
    bool iContainer = false;
    bool iEnabled = true;

    bool IsEqualToServer(const NRdvRow& other) const
    {
        return iIPAddr == other.iIPAddr && iName == other.iName && iDomain == other.iDomain;
    }
};

// The rows as the outline's root: index of the first row equal to row, or -1.
int ContainsRdvObject(const std::vector<NRdvRow>& rows, const NRdvRow& row);

class NRdvModel : public QAbstractItemModel {
public:
    explicit NRdvModel(const std::vector<NRdvRow>& rows, QObject* parent)
        : QAbstractItemModel(parent), iRows(rows)
    {
    }
    void Reload()
    {
        beginResetModel();
        endResetModel();
    }
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 3; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const std::vector<NRdvRow>& iRows;
};

class NRendezvous : public QObject, public NBonjourDelegate {
public:
    enum ETag { kTagFtp = 2, kTagFtpCroco = 3, kTagPrinter = 4, kTagOwn = 5, kTagSsh = 6, kTagAfp = 7 };

    // Opens (or brings to front) the one window; own: on this program's type.
    static NRendezvous* Show(bool own);
    static NRendezvous* Shared();
    static std::string ServiceTypeOfTag(int tag);

    void ChooseSrv(int tag);
    void RefreshVolumes();
    void DoubleClick();
    void AddFoundHost(const NBonjourHost& host, const std::string& userData) override;

    QWidget* Window() const { return iWindow; }
    Ui::Bonjour& Form() { return *iUi; }
    const std::vector<NRdvRow>& Rows() const { return iNodes; }
    std::string ServiceType() const { return iServiceType; }
    int SelectedTag() const;

    // What a double click does: an FTP host opens quick connect for FTP at
    // "address:port" ("[v6]:port") over the front window, an AFP host is
    // mounted. Tests replace them; unset, each does it directly.
    static QString QuickConnectAddress(const NRdvRow& row);
    static void OpenQuickConnect(const QString& address);
    static std::function<void(const QString& address)> sOpenQuickConnect;
    static std::function<void(const QString& address)> sMountAFP;

private:
    NRendezvous();
    ~NRendezvous() override;
    void Load();
    void WindowWillClose();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void RemoveRow(const QString& name, const QString* address);

    std::unique_ptr<Ui::Bonjour> iUi;
    QPointer<QWidget> iWindow;
    std::vector<NRdvRow> iNodes;
    NRdvModel* iModel = nullptr;
    std::string iMyIPAddress;
    NBonjour iBonjour;
    std::string iServiceType;
    bool iLoading = false;
};
