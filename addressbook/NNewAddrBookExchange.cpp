// The address book window's export, import and conversion commands.
#include <QDir>
#include <QFileDialog>

#include "Localization.h"
#include "UserDefaults.h"
#include "addressbook/NABExchange.h"
#include "addressbook/NImportAB.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "services/NQuestion.h"

using tarvo::foundation::UserDefaults;

namespace {

// Picks the window that dialogs attach to. The address book's own window is taken only while it is
// visible: it is kept after closing, so a hidden one may exist while the view lies over a pane,
// and then the pane's window is used. Null when there is no view either.
QWidget* SheetWindow(QWidget* view, QWidget* window)
{
    if (window && window->isVisible()) return window;
    return view ? view->window() : nullptr;
}

} // namespace

void NNewAddrBookWindow::ExportImport2(int tag)
{
    if (tag == 1) Export();
    if (tag != 2) return;
    NImportAB::ImportForWindow(SheetWindow(iView1, iWindow), *iStore,
                               [this](const NImportAB::SResult& result) {
                                   if (result.servers > 0) ReloadAll(0, 0);
                               });
}

void NNewAddrBookWindow::Export()
{
    QWidget* window = SheetWindow(iView1, iWindow);
    auto* panel = new QFileDialog(window, QString::fromStdString(PLocalization::LookupUTF8("ABExport")),
                                  QDir::homePath());
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::HideNameFilterDetails);
    panel->selectFile(QString::fromLatin1(NABExchange::kExportName));
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The panel is opened without blocking, so the export runs here once a file is chosen;
    // cancelling emits no fileSelected and nothing is exported. On failure the error text is shown
    // on the same window that carried the panel.
    connect(panel, &QFileDialog::fileSelected, this, [this, window](const QString& file) {
        std::string error;
        if (!NABExchange::Export(*iStore, file.toStdString(), &error))
            NQuestion::ShowSheet(error, kQYes, 0, window, nullptr);
    });
    panel->open();
}

void NNewAddrBookWindow::ConvertFrom650()
{
    NABExchange::ConvertFrom650(*iStore, UserDefaults::Standard(), NABExchange::OldFileFolders());
}
