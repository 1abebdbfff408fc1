/*
 * Runs the find window in its two forms, a search of the local disk by CLocalFinder and a search
 * on a server by a command sent through the document on a connected pane. Either InitWithPath
 * builds the window, fills the controls from the stored values and ties the search to its source;
 * Start then begins a search or stops the running one. Local hits come in as messages to
 * CocoaResponseHandler, server hits through AddFoundFile; both are kept in iFoundFiles and added
 * as rows to the window's own browser, and EndOfSearching shows the totals. The flag iFinding
 * governs what Start, closing and double clicks may do. A window closed during a search stays open
 * until the search has ended.
 */
#include "NFindFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

#include "CommandTable.h"
#include "CLocalFinder.h"
#include "ECommands.h"
#include "ProtocolTable.h"
#include "FileSystemHelpers.h"
#include "NDocument.h"
#include "NFormat.h"
#include "NGetInfo.h"
#include "NMacFS.h"
#include "PaneItems.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "foundation/UserDefaults.h"
#include "platform/ui/ScreenPlacement.h"
#include "ui_FindFile.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

// "%d" and "%@" of a localised format, in order.
QString Format(QString format, const QStringList& arguments)
{
    // Arguments are copied without being scanned, so a % inside one stays as it is. A placeholder
    // with no argument left vanishes from the result. "Found %d %@" with {"3", "files"} gives
    // "Found 3 files".
    QString out;
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == '@')) {
            if (next < arguments.size()) out += arguments[next++];
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

QString LastComponent(const QString& path)
{
    // "/a/b.txt" gives "b.txt", a text without a slash comes back whole, and one that ends in a
    // slash gives an empty string.
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QStringList Items(const QComboBox* combo)
{
    // Stops at kHistoryLength, the same limit that reading the values back applies, so the stored
    // history does not grow.
    QStringList items;
    for (int i = 0; i < combo->count() && items.size() < NFindFile::kHistoryLength; ++i)
        items.append(combo->itemText(i));
    return items;
}

PropertyValue StringArray(const QStringList& items)
{
    PropertyValue::Array array;
    for (const QString& item : items)
        array.push_back(PropertyValue::String(item.toStdString()));
    return PropertyValue::MakeArray(std::move(array));
}

} // namespace

NFindFile::NFindFile() = default;

NFindFile::~NFindFile()
{
    // The finder loses its target before it is destroyed: destroying it waits for a search still
    // ending, and what that search reports meanwhile must not reach an object that is being torn
    // down.
    CPortComm::RemoveLiveObject(&iHitsOwner);
    if (iLocalFinder) iLocalFinder->iCocoa.SetTarget(nullptr, nullptr);
    iLocalFinder.reset(); // waits for a body still ending
    iFBrws.reset();
    if (iDocument) iDocument->FindFileReleasaed(this);
}

QString NFindFile::Key(const char* name) const
{
    // Both searches keep their values in one dictionary. The local one uses the plain name and the
    // remote one adds an R, as in "Case" and "CaseR", so neither overwrites the other's settings.
    return QString::fromLatin1(name) + (iLocalFind ? "" : "R");
}

bool NFindFile::LoadLayout(bool local)
{
    // Set before anything else, because the stored keys, FindText and the later choice of search
    // all depend on it.
    iLocalFind = local;
    iWindow = new QWidget(nullptr, Qt::Window);
    // With this attribute Qt deletes the window from the event loop after an accepted close, and
    // this object with it as its child. Code that runs directly after Close() therefore still has
    // a live object, but no pointer to it may be kept for later.
    iWindow->setAttribute(Qt::WA_DeleteOnClose);
    iUi = std::make_unique<Ui::FindFile>();
    iUi->setupUi(iWindow);
    iWindow->installEventFilter(this);
    setParent(iWindow); // the object goes with its window
    iWindow->setWindowTitle(
        L(local ? "LocFindTit" : "RemFindTit", local ? "Find Files" : "Find Files on the Server"));
    // The two searches match names differently: say how.
    iUi->iMatchHint->setText(
        local ? L("LocFindHow", "Finds the names that contain the text; * stands for any characters.")
              : L("RemFindHow", "Finds the names that begin with the text; * stands for any characters."));
    Ui::FindFile& ui = *iUi;
    for (QComboBox* combo : {ui.iSearchFor, ui.iSearchIn, ui.iFindText}) {
        combo->setMaxCount(kHistoryLength);
        // A combo box has a completer and a line edit only while it is editable, so these three
        // must stay editable in the form or the calls here go through null.
        combo->completer()->setCompletionMode(QCompleter::InlineCompletion);
        combo->completer()->setCaseSensitivity(Qt::CaseSensitive);
        connect(combo->lineEdit(), &QLineEdit::returnPressed, this, [this] { Start(); });
    }
    connect(ui.iStart, &QPushButton::clicked, this, [this] { Start(); });
    connect(ui.iBrowse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(ui.iFind, &QCheckBox::toggled, this, [this] { FindText(); });
    ui.iProgress->hide();

    iTBrowser = new NTypeHeadOutline(ui.iTable);
    ui.iTableLayout->addWidget(iTBrowser);
    iFBrws = std::make_unique<NFileBrowser>();
    iFBrws->SetupBrowser(iTBrowser, this, false);
    iTBrowser->SetPane(iFBrws.get());
    iFBrws->SetType(local ? BT_LOCAL_FIND : BT_REMOTE_FIND);
    iFBrws->SetPlacardSize(80);
    iTBrowser->setTextElideMode(Qt::ElideMiddle);
    iTBrowser->header()->resizeSection(0, 330); // hits show their whole path
    iTBrowser->setWordWrap(false);
    // This binds to the selection model the view has now. Setting another model on the view later
    // would install a new selection model and leave this connection silent, so the browser has to
    // be set up first.
    connect(iTBrowser->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { TableViewSelectionDidChange(); });
    iFoundFiles = std::make_unique<CFileInfoList>();
    return true;
}

bool NFindFile::InitWithPath(const QString& folder, NDocument* document)
{
    iDocument = document;
    if (!LoadLayout(true)) return false;
    iUi->iSearchIn->setEditText(folder.isEmpty() ? QStringLiteral("/") : folder);
    iFBrws->setICurrentPathString(folder.isEmpty() ? std::string("/") : folder.toStdString());
    // Reading the stored values refills the folder box with its history and so replaces the text
    // set above. That is why a given folder is entered a second time afterwards.
    ReadDefaultsForLocal(true);
    if (!folder.isEmpty()) iUi->iSearchIn->setEditText(folder);
    iLocalFinder = std::make_unique<CLocalFinder>();
    // CocoaResponseHandler drops all messages while this flag is off, so it is switched on before
    // the finder gets its target.
    iHitsOwner.SetHandlerActive(true);
    iLocalFinder->iCocoa.SetTarget(this, &iHitsOwner);
    return true;
}

bool NFindFile::InitWithPath(const QString& folder, NDocumentPane* brws, NDocument* document)
{
    iDocument = document;
    // The pane is not owned here. It is used until WindowWillClose unregisters this window from it
    // or CloseGetInfo clears the pointer.
    iBrowser = brws;
    if (!LoadLayout(false)) return false;
    iUi->iSearchIn->setEditText(folder.isEmpty() ? QStringLiteral("/") : folder);
    ReadDefaultsForLocal(false);
    // Entered again because the history just read has replaced it. Unlike the local search, an
    // empty folder falls back to the root here too.
    iUi->iSearchIn->setEditText(folder.isEmpty() ? QStringLiteral("/") : folder);
    if (brws != nullptr) {
        // The result browser takes over the pane's connection details and path, so its rows can be
        // treated as items of that server.
        iFBrws->SetConnectInfo(brws->iConnectInfo);
        iFBrws->SetRemotePath(brws->iRemotePath.toStdString());
        brws->RegisterForFind(this);
    }
    Ui::FindFile& ui = *iUi;
    // The server search takes a name pattern, a folder and three options, so the controls for
    // searching inside files and for choosing a local folder have no use here.
    for (QWidget* gone : std::initializer_list<QWidget*>{ui.iBrowse, ui.iCase, ui.iTags, ui.iWhole,
                                                         ui.iFindText, ui.iFind, ui.iLine})
        gone->hide();
    // The stored value may have ticked this box, which the user can no longer see or change.
    ui.iFind->setChecked(false);
    return true;
}

void NFindFile::Show()
{
    if (!iWindow) return;
    // The position is corrected only for a window that is not yet showing, so bringing an open one
    // to the front does not move it.
    if (!iWindow->isVisible()) ScreenPlacement::KeepOnScreen(iWindow);
    iWindow->show();
    iWindow->raise();
    iWindow->activateWindow();
}

void NFindFile::Close()
{
    // This goes through the event filter, which refuses while a search runs. The window then
    // closes when the search reports its end.
    if (iWindow) iWindow->close();
}

// ------------------------------------------------------------ remembered values

void NFindFile::ReadDefaultsForLocal(bool local)
{
    const PropertyValue::Dictionary stored = UserDefaults::Standard().Dictionary(kDefaultsKey);
    auto value = [&](const char* name) -> const PropertyValue* {
        // The pointer returned leads into the local copy of the dictionary, so it must not outlive
        // this method.
        auto it = stored.find(Key(name).toStdString());
        return it == stored.end() ? nullptr : &it->second;
    };
    auto history = [&](const char* name, QComboBox* combo) {
        combo->clear();
        // A value of another type is ignored, as are entries that are not strings and those beyond
        // kHistoryLength.
        if (const PropertyValue* v = value(name); v && v->IsArray())
            for (const PropertyValue& item : v->AsArray())
                if (item.IsString() && combo->count() < kHistoryLength)
                    combo->addItem(QString::fromStdString(item.AsString()));
    };
    auto box = [&](const char* name, QCheckBox* check, bool fallback) {
        // The fallback applies when the value is missing and also when it is stored with a type
        // other than bool.
        const PropertyValue* v = value(name);
        check->setChecked(v && v->IsBool() ? v->AsBool() : fallback);
    };
    Ui::FindFile& ui = *iUi;
    history("SearchFor", ui.iSearchFor);
    history("SearchIn", ui.iSearchIn);
    history("FindText", ui.iFindText);
    const PropertyValue* name = value("Name");
    ui.iSearchFor->setEditText(name && name->IsString() ? QString::fromStdString(name->AsString())
                                                        : QString());
    // The last name is offered selected, so that typing replaces it at once.
    ui.iSearchFor->lineEdit()->selectAll();
    ui.iFindText->setEditText(QString());
    box("FindInside", ui.iFind, false);
    box("Case", ui.iCase, false);
    box("Tags", ui.iTags, true);
    box("Whole", ui.iWhole, false);
    box("SubFolder", ui.iInclude, true);
    box("Hidden", ui.iHidden, true);
    box("Packages", ui.iPackages, true);
    ui.iPackages->setText(L(local ? "FDpcgloc" : "FDpcgrem"));
    ui.iPackages->setToolTip(L(local ? "FDpcglocT" : "FDpcgremT"));
    // Called directly because the toggled signal comes only when a box changes its state. If the
    // stored value equals the present one, the dependent controls would otherwise not be updated.
    FindText();
}

void NFindFile::StoreDefaults()
{
    UserDefaults& defaults = UserDefaults::Standard();
    // Starts from what is stored and not from an empty dictionary, so that saving one kind of
    // search keeps the values of the other.
    PropertyValue::Dictionary stored = defaults.Dictionary(kDefaultsKey);
    Ui::FindFile& ui = *iUi;
    auto put = [&](const char* name, PropertyValue v) { stored[Key(name).toStdString()] = std::move(v); };
    put("SearchFor", StringArray(Items(ui.iSearchFor)));
    put("SearchIn", StringArray(Items(ui.iSearchIn)));
    put("FindText", StringArray(Items(ui.iFindText)));
    // Of the three texts, the name alone is stored apart from its history; the text to find inside
    // files starts out empty the next time.
    put("Name", PropertyValue::String(GetLineFromCombo(ui.iSearchFor->currentText()).toStdString()));
    put("FindInside", PropertyValue::Bool(ui.iFind->isChecked()));
    put("Case", PropertyValue::Bool(ui.iCase->isChecked()));
    put("Tags", PropertyValue::Bool(ui.iTags->isChecked()));
    put("Whole", PropertyValue::Bool(ui.iWhole->isChecked()));
    put("SubFolder", PropertyValue::Bool(ui.iInclude->isChecked()));
    put("Hidden", PropertyValue::Bool(ui.iHidden->isChecked()));
    put("Packages", PropertyValue::Bool(ui.iPackages->isChecked()));
    defaults.Set(kDefaultsKey, PropertyValue::MakeDictionary(std::move(stored)));
}

QString NFindFile::GetLineFromCombo(const QString& text)
{
    if (text.size() < 2) return text;
    // Pasted text may hold several lines, of which the first counts: "abc\ndef" gives "abc". A
    // text of several characters that starts with a line break gives an empty string, which the
    // searches treat as no entry.
    const int end = text.indexOf(QRegularExpression("[\r\n]"));
    return end < 0 ? text : text.left(end);
}

void NFindFile::AddToHistory(QComboBox* combo, const QString& text)
{
    if (text.isEmpty()) return;
    const int at = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A text already in the list keeps its place and does not move to the top. The comparison is
    // case-sensitive, so "Readme" and "README" are two entries.
    if (at >= 0) return;
    combo->insertItem(0, text);
    while (combo->count() > kHistoryLength)
        combo->removeItem(combo->count() - 1);
    // Inserting and removing items can change the current text, so the text searched for is
    // entered again.
    combo->setEditText(text);
}

// ------------------------------------------------------------ controls

void NFindFile::FindText()
{
    Ui::FindFile& ui = *iUi;
    // The state of the box counts too, not just its tick: SetControlForFind disables it during a
    // search, and the controls that depend on it then follow.
    const bool on = ui.iFind->isChecked() && ui.iFind->isEnabled() && iLocalFind;
    for (QWidget* control : std::initializer_list<QWidget*>{ui.iCase, ui.iFindText, ui.iWhole, ui.iTags})
        control->setEnabled(on);
}

void NFindFile::SetControlForFind(bool running)
{
    Ui::FindFile& ui = *iUi;
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui.iFind, ui.iSearchFor, ui.iSearchIn, ui.iInclude, ui.iHidden, ui.iPackages, ui.iBrowse})
        control->setEnabled(!running);
    ui.iProgress->setVisible(running);
    ui.iStart->setText(running ? L("BtnStop", "Stop") : L("BtnStart", "Start"));
    // Written at the start and at the end alike. EndOfSearching therefore sets its result text
    // after calling this method, or the window would go on saying that it is searching.
    ui.iStatus->setText(L("StatFIND", "Finding files…"));
    // Must come after iFind was enabled or disabled above, since FindText reads that state.
    FindText();
}

// ------------------------------------------------------------ searching

void NFindFile::Start()
{
    // One button serves both purposes, so during a search a click, or Return in one of the boxes,
    // asks for its end.
    if (iFinding) {
        if (iLocalFind) {
            iLocalFinder->RequestStop();
            // The end arrives with the finder's finished message.
        } else {
            // Stays disabled until EndOfSearching, so the button cannot send a second stop while
            // the server's answer is pending.
            iUi->iStart->setEnabled(false);
            if (iDocument && iBrowser) iDocument->Stop(iBrowser);
        }
        return;
    }
    if (iLocalFind)
        StartLocal();
    else
        StartRemote();
}

void NFindFile::StartLocal()
{
    if (!iLocalFinder->iDone.Get()) return; // the last search is still ending
    iCloseWhenFinished = false;
    Ui::FindFile& ui = *iUi;
    const QString name = GetLineFromCombo(ui.iSearchFor->currentText());
    const QString folder = GetLineFromCombo(ui.iSearchIn->currentText());
    // A search inside files may leave the name empty, and then looks into files of all names; a
    // plain name search needs one. Both need a folder.
    if ((name.isEmpty() && !ui.iFind->isChecked()) || folder.isEmpty()) return;
    QString text = GetLineFromCombo(ui.iFindText->currentText());
    // Without a text there is nothing to look for inside files, so this becomes a search by name.
    // Clearing the tick also disables the dependent controls through the toggled signal.
    if (ui.iFind->isChecked() && text.isEmpty()) ui.iFind->setChecked(false);
    AddToHistory(ui.iSearchFor, name);
    AddToHistory(ui.iSearchIn, folder);
    if (ui.iFind->isChecked()) AddToHistory(ui.iFindText, text);
    const QString pattern = name.isEmpty() ? QStringLiteral("*") : name;

    iFinding = true;
    iFoundFiles = std::make_unique<CFileInfoList>();
    iFBrws->RemoveAllRows();
    iFBrws->ReloadData();
    iFBrws->setICurrentPathString(folder.toStdString());
    iLocalFinder->SetRootPath(folder.toStdString());
    if (ui.iFind->isChecked() && ui.iFind->isEnabled()) {
        QByteArray bytes = text.toUtf8().left(4096);
        iLocalFinder->SetContentSearch(bytes.constData(), ui.iCase->isChecked(), ui.iWhole->isChecked(),
                                       ui.iTags->isChecked());
    } else {
        // The finder is reused from one search to the next, so the text of an earlier search has
        // to be cleared explicitly.
        iLocalFinder->SetContentSearch(nullptr, false, false, false);
    }
    iItemsAdded = 0;
    // The order is fixed: subfolders, hidden files, packages. With the first and last ticked this
    // is {1, 0, 1}; the server search sends the same choice as "yny".
    const uint8_t options[3] = {uint8_t(ui.iInclude->isChecked()), uint8_t(ui.iHidden->isChecked()),
                                uint8_t(ui.iPackages->isChecked())};
    iLocalFinder->Start(CString(PStringCreate(pattern.toStdU16String())), options);
    SetControlForFind(true);
}

void NFindFile::StartRemote()
{
    // The search runs on the pane's connection, so it does not start while that pane is busy with
    // another command.
    if (!iDocument || !iBrowser || iBrowser->iAsyncCommand != 0) return;
    Ui::FindFile& ui = *iUi;
    const QString name = GetLineFromCombo(ui.iSearchFor->currentText());
    const QString folder = GetLineFromCombo(ui.iSearchIn->currentText());
    if (name.isEmpty() || folder.isEmpty()) return;
    AddToHistory(ui.iSearchFor, name);
    AddToHistory(ui.iSearchIn, folder);
    iFoundFiles = std::make_unique<CFileInfoList>();
    iFBrws->RemoveAllRows();
    iFBrws->ReloadData();
    iItemsAdded = 0;
    std::string options;
    for (QCheckBox* box : {ui.iInclude, ui.iHidden, ui.iPackages})
        options += box->isChecked() ? 'y' : 'n';
    // Folder and pattern are typed as shown to the user and must go out in the form the server
    // uses. Both are cut to 4096 bytes.
    std::string serverFolder = iDocument->ServerFromDisplay(iBrowser, folder).substr(0, 4096);
    const std::string serverPattern = iDocument->ServerFromDisplay(iBrowser, name).substr(0, 4096);
    // The start folder is kept in two forms. This one, as the server writes it, goes out with a
    // removal; the displayed one in iFBrws is what AddFoundFile cuts from the paths of the hits
    // and what copying and Get Info use as their base.
    iRemotePath = serverFolder;
    iFBrws->SetRemotePath(folder.toStdString());
    const char* params[3] = {serverPattern.c_str(), serverFolder.c_str(), options.c_str()};
    // If the document does not accept the command, the window stays ready for another try. The
    // earlier results are gone by then.
    if (!iDocument->BeginAsyncCommand(WENX_CMD_FIND, params, iBrowser)) return;
    iFinding = true;
    SetControlForFind(true);
}

void NFindFile::CocoaResponseHandler(const CPortMessage& message)
{
    if (!iHitsOwner.iHandlerActive) return;
    if (message.id == WENX_MSG_QUESTION) {
        // A local hit comes as a question whose text is the path found. The port gets its answer
        // even when the text is empty and no row is added.
        CPortComm* port = CPortComm::QuestionPort(message);
        const SQuestion* question = CPortComm::QuestionOf(message);
        if (question != nullptr && !question->Text().empty()) AddLocalHit(question->Text());
        if (port != nullptr) port->SetAnswer(WENX_ANSWER_REPLACE, 0, nullptr);
        return;
    }
    if (message.id == WENX_MSG_FINISHED) {
        if (iCloseWhenFinished) {
            // Has to be cleared before Close, because MayCloseWindow would otherwise refuse once
            // more and wait for an end that has already come.
            iFinding = false;
            Close();
            return;
        }
        EndOfSearching(iLocalFinder->ResultText());
    }
}

void NFindFile::AddLocalHit(const std::string& path)
{
    const QString qpath = QString::fromStdString(path);
    auto item = std::make_unique<FileInfoClass>();
    // The name is the last part of the path, but the text shown is the whole path, and DoubleClick
    // and GetInfo split it again. For "/a/b.txt" the name is "b.txt" and the row shows "/a/b.txt".
    item->iName = LastComponent(qpath).toStdString().c_str();
    item->SetPath(path.c_str());
    item->iAttrib = NMacFS::GetAttributes(qpath);
    item->iSize = NMacFS::GetSize(qpath, true);
    NMacFS::GetModTime(&item->iTime, qpath);
    item->SetDisplayName(CString(PStringCreate(qpath.toStdU16String())));
    // Taken before the move, after which item is empty. The list is the owner from here on and
    // must live as long as the row uses the entry.
    FileInfoClass* added = item.get();
    iFoundFiles->Add(std::move(item));
    ++iItemsAdded;
    iFBrws->AddRow(added);
    iFBrws->ReloadData();
}

bool NFindFile::AddFoundFile(const FileInfoClass* found)
{
    if (found == nullptr || !iDocument || !iBrowser) return false;
    auto item = std::make_unique<FileInfoClass>(*found);
    // In a server hit iName holds the folder and the display name holds the item's own name. The
    // copy keeps that folder in iName, which DoubleClick, ViewOrEditFile and GetInfo rely on.
    QString folder = iDocument->DisplayFromServer(iBrowser, found->iName.Value);
    const QString base = QString::fromStdString(iFBrws->iRemotePath);
    if (folder.startsWith(base)) folder = folder.mid(base.size());
    if (folder.startsWith('/')) folder = folder.mid(1);
    const QString name = QString::fromStdU16String(found->DisplayName().Text());
    // The row shows the path relative to the start folder. With the base "/pub", a hit "a.txt" in
    // "/pub/docs" becomes "docs/a.txt", and one in "/pub" itself is just "a.txt".
    item->SetDisplayName(
        CString(PStringCreate((folder.isEmpty() ? name : folder + "/" + name).toStdU16String())));
    FileInfoClass* added = item.get();
    iFoundFiles->Add(std::move(item));
    ++iItemsAdded;
    iFBrws->AddRow(added);
    iFBrws->ReloadData();
    return true;
}

void NFindFile::FileRemoved(const CFileInfoList* list)
{
    if (list == nullptr) return;
    FileInfoClass* entry = nullptr;
    auto* entries = const_cast<CFileInfoList*>(list); // walking does not change it
    for (int32_t index = 0; entries->GetNext(&entry, &index);) {
        if (entry == nullptr || entry->iName.GetLength() == 0) continue;
        // DeleteItem sends the shown relative paths as names, so turning a removed name back into
        // its displayed form gives the text under which its row was added.
        const QString name = iDocument && iBrowser
                                 ? iDocument->DisplayFromServer(iBrowser, entry->iName.Value)
                                 : QString::fromUtf8(entry->iName.Value);
        const int64_t row = iFBrws->GetMainRowIndexNamed(name);
        if (row != NFileBrowser::kNotFound) iFBrws->RemoveRowAtIndex(static_cast<size_t>(row));
    }
    iFBrws->ReloadData();
    iFBrws->UnselectAll();
}

void NFindFile::EndOfSearching(const std::string& text)
{
    // Cleared first, so that the Close below is no longer refused.
    iFinding = false;
    if (iCloseWhenFinished) {
        Close();
        return;
    }
    Ui::FindFile& ui = *iUi;
    ui.iStart->setEnabled(true);
    SetControlForFind(false);
    unsigned files = 0, folders = 0;
    // The text carries two numbers: "12 3" means 12 files and 3 folders. What cannot be read stays
    // at zero.
    std::sscanf(text.c_str(), "%u %u", &files, &folders);
    if (ui.iFind->isChecked() && iLocalFind) {
        // For a search inside files the hits added to the list are counted, not the finder's
        // totals, and folders are left out of the message.
        files = iItemsAdded;
        folders = 0;
        iFilesFoundText = Format(L("FoundStr1", "Found %d %@"),
                                 {QString::number(files), L(files == 1 ? "File" : "FileMany")});
    } else {
        iFilesFoundText = Format(L("FoundStr", "Found %d %@ and %d %@"),
                                 {QString::number(files), L(files == 1 ? "File" : "FileMany"),
                                  QString::number(folders), L(folders == 1 ? "Folder" : "FoldMany")});
    }
    // The text is kept in iFilesFoundText as well, because the status line returns to it whenever
    // the selection is not exactly one item.
    ui.iStatus->setText(iFilesFoundText);
    ui.iSearchFor->setFocus();
    // Rows were added in the order they were found; they are sorted here, once the list is
    // complete.
    iFBrws->ReSortWithoutStoringSel();
}

// ------------------------------------------------------------ results

std::vector<FileInfoClass*> NFindFile::SelectedItems() const
{
    std::vector<FileInfoClass*> items;
    const NBrowser::SelEnumerator selection = iFBrws->StartSelEnumerator();
    FileInfoClass* item = nullptr;
    while (iFBrws->GetNextFileSel(&item, selection))
        if (item != nullptr) items.push_back(item);
    return items;
}

void NFindFile::TableViewSelectionDidChange()
{
    const std::vector<FileInfoClass*> items = SelectedItems();
    // Details fit one item only. With none or several selected, the line goes back to the totals
    // of the last search.
    if (items.size() != 1) {
        iUi->iStatus->setText(iFilesFoundText);
        return;
    }
    const FileInfoClass& item = *items.front();
    CString date, time;
    FormatUTCDate(item.iTime, date);
    FormatUTCTime(item.iTime, time);
    const QString name = QString::fromStdU16String(item.DisplayName().Text());
    const QString when =
        QString::fromStdU16String(date.Text()) + "  " + QString::fromStdU16String(time.Text());
    if (item.iAttrib & WENX_ATTR_FOLDER)
        iUi->iStatus->setText(when + "   " + name);
    else
        iUi->iStatus->setText(when + "   " + QString::number(item.iSize) + " B   " + name);
}

void NFindFile::DoubleClick(NFileBrowser*, NFileBrowserRow* row, uint32_t)
{
    if (row == nullptr || row->iItemID() == nullptr || !iDocument) return;
    const FileInfoClass* item = row->iItemID();
    const QString shown = QString::fromStdU16String(item->DisplayName().Text());
    if (shown.isEmpty()) return;
    if (iLocalFind) {
        const int slash = shown.lastIndexOf('/');
        // An item directly under the root has its slash at position 0 and needs "/" as its folder:
        // "/etc" gives "/" and "etc", while "/a/b.txt" gives "/a" and "b.txt".
        const QString folder = slash <= 0 ? QStringLiteral("/") : shown.left(slash);
        iDocument->RevealLocalItem(folder, shown.mid(slash + 1));
        return;
    }
    // The pane's connection is still taken by the search, so it cannot change its folder until the
    // search ends.
    if (iFinding || !iBrowser) return;
    const std::string folder = item->iName.Value ? item->iName.Value : "";
    iBrowser->iCwdOnLink = true;
    // The name to select is handed over before the folder change starts, so it is already in place
    // when the new listing arrives.
    iBrowser->SetSelectRemoteOn(LastComponent(shown));
    iDocument->BeginAsyncCommand(WENX_CMD_CWD, folder.c_str(), iBrowser);
}

void NFindFile::ViewOrEditFile(int mode)
{
    const std::vector<FileInfoClass*> items = SelectedItems();
    if (items.empty()) return;
    if (!iLocalFind) {
        // The hit is fetched with the pane's client under its whole path,
        // then edited, viewed or opened as the mode says (4: hex editor).
        if (!iDocument || !iBrowser) return;
        const FileInfoClass& item = *items.front();
        const QString shown = QString::fromStdU16String(item.DisplayName().Text());
        FileInfoClass copy(item);
        // The entry's iName is just the folder, so the name is added in the server's form. The
        // copy leaves the listed entry as it was.
        copy.iName = (std::string(item.iName.Value ? item.iName.Value : "") + "/" +
                      iDocument->ServerFromDisplay(iBrowser, LastComponent(shown)))
                         .c_str();
        copy.SetDisplayName(CString(PStringCreate(LastComponent(shown).toStdU16String())));
        iBrowser->iActionAfterBBE = mode;
        iDocument->EditWithBBEdit(&copy, iBrowser, mode == 4);
        // If the fetch did not start, the mode is taken back, so that it does not act on some
        // later fetch of this pane.
        if (iBrowser->iAsyncCommand != WENX_CMD_GET_TO_OPEN) iBrowser->iActionAfterBBE = 0;
        return;
    }
    // For a local file the mode has no effect: the first selected item opens through iOpenPath
    // when one is set, else with the system's default application.
    const QString path = QString::fromUtf8(items.front()->iPath.Value ? items.front()->iPath.Value : "");
    if (path.isEmpty()) return;
    if (iOpenPath)
        iOpenPath(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void NFindFile::ViewFile()
{
    // On a server just the first selected item is fetched, since the pane runs one command at a
    // time; local items are all opened.
    if (!iLocalFind) return ViewOrEditFile(1);
    for (FileInfoClass* item : SelectedItems()) {
        if (item->iPath.GetLength() == 0) continue;
        const QString path = QString::fromUtf8(item->iPath.Value);
        if (iOpenPath)
            iOpenPath(path);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
}

void NFindFile::OpenFoundFile()
{
    ViewOrEditFile(2);
}

void NFindFile::HexEdit()
{
    ViewOrEditFile(4);
}

void NFindFile::BBEdit(int tag)
{
    if (tag == 4) ViewOrEditFile(0);
}

void NFindFile::GetInfo()
{
    const std::vector<FileInfoClass*> items = SelectedItems();
    if (items.empty()) return;
    QPoint position(0, 0);
    if (iLocalFind) {
        FileInfoClass copy(*items.front());
        const QString path = QString::fromUtf8(copy.iPath.Value ? copy.iPath.Value : "");
        // The row's display name is the whole path, so the copy gets the plain name for the info
        // window.
        copy.SetDisplayName(CString(PStringCreate(LastComponent(path).toStdU16String())));
        (new NGetInfo)->InitWithFile(copy, true, &position);
        return;
    }
    if (!iDocument || !iBrowser) return;
    const FileInfoClass& item = *items.front();
    const QString shown = QString::fromStdU16String(item.DisplayName().Text());
    FileInfoClass copy(item);
    copy.iName = item.iName.GetLength() ? (std::string(item.iName.Value) + "/" +
                                           iDocument->ServerFromDisplay(iBrowser, LastComponent(shown)))
                                              .c_str()
                                        : "";
    copy.SetDisplayName(CString(PStringCreate(LastComponent(shown).toStdU16String())));
    const QString saved = iBrowser->iRemotePath;
    // The name passed on is relative to the folder of the search, while the pane may be showing
    // another one. The pane takes the search's folder for this call and gets its own path back
    // right after, so no return may be put in between.
    iBrowser->iRemotePath = QString::fromStdString(iFBrws->iRemotePath);
    (new NGetInfo)
        ->InitWithFileInfo(SGetInfoItem{shown, copy}, iDocument->GetInfoHostOf(iBrowser), &position);
    iBrowser->iRemotePath = saved;
}

bool NFindFile::IsSafeFoundPath(const QString& path)
{
    if (path.isEmpty() || path.startsWith('/')) return false;
    // A line break inside a name would end a command line early in protocols that send commands as
    // lines of text.
    if (path.contains(QChar(0)) || path.contains('\r') || path.contains('\n')) return false;
    for (const QString& part : path.split('/'))
        if (part == "..") return false;
    return true;
}

void NFindFile::DeleteItem()
{
    if (iLocalFind || !iDocument || !iBrowser) return;
    if (!CapabilitiesOf(iBrowser->iConnectInfo.iProtocol).deletesFound) {
        QApplication::beep();
        return;
    }
    const QStringList lines = L("MsgRemoveF").split('\n');
    // The first line is the question and the second the explanation. If the text lacks either,
    // nothing is asked and nothing is removed.
    if (lines.size() < 2) return;
    const std::vector<FileInfoClass*> items = SelectedItems();
    if (items.empty()) return;
    QMessageBox* box =
        new QMessageBox(QMessageBox::Warning, QString(), lines[0], QMessageBox::NoButton, iWindow);
    box->setInformativeText(lines[1]);
    box->addButton(L("BtnCancel", "Cancel"), QMessageBox::RejectRole);
    QPushButton* remove = box->addButton(L("MBtnDele", "Remove"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // The box does not block, and a new search may replace the list while it is open, so the
    // entries are copied now and not reached by pointer later.
    std::vector<FileInfoClass> copies;
    for (FileInfoClass* item : items)
        copies.push_back(*item);
    connect(box, &QMessageBox::finished, this, [this, box, remove, copies] {
        // The pane and the document are checked anew, since either may have gone while the box was
        // open.
        if (box->clickedButton() != remove || !iDocument || !iBrowser) return;
        auto list = std::make_shared<CFileInfoList>();
        for (const FileInfoClass& item : copies) {
            const QString shown = QString::fromStdU16String(item.DisplayName().Text());
            if (!IsSafeFoundPath(shown)) continue; // the server named it: never sent back
            auto copy = std::make_unique<FileInfoClass>(item);
            copy->iName = iDocument->ServerFromDisplay(iBrowser, shown).substr(0, 1024).c_str();
            copy->SetDisplayName(CString(PStringCreate(LastComponent(shown).toStdU16String())));
            // The first entry that is really added carries the start folder, and the others are
            // relative to it. Testing the count and not the loop position keeps this right when
            // earlier items were left out.
            if (list->GetCount() == 0) {
                copy->iAttrib |= WENX_ATTR_FULLPATH;
                copy->SetPath(iRemotePath.c_str());
            }
            list->Add(std::move(copy));
        }
        if (list->GetCount() > 0) iDocument->BeginAsyncCommand(WENX_CMD_REMOVE, list.get(), iBrowser);
    });
    box->open();
}

bool NFindFile::ValidateMenuItem(const std::string& action, int tag) const
{
    const bool opens = action == Selector::kViewFile || action == Selector::kBBEdit ||
                       action == Selector::kHexEdit || action == Selector::kOpenFile;
    if (opens) {
        if (tag == 5) return false;
        const std::vector<FileInfoClass*> items = SelectedItems();
        // Opening needs at least one item, and a single folder or volume in the selection rules it
        // out for the whole selection.
        if (items.empty()) return false;
        for (const FileInfoClass* item : items)
            if (item->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_VOLUME)) return false;
        return true;
    }
    if (action == Selector::kSelectItems) return false;
    if (action == Selector::kGetInfo) return iFBrws->SelectedRow() != nullptr;
    return true;
}

bool NFindFile::CopyRemoteFilesToLocal(NFileBrowser*, const SPromisedRows& rows, const std::string& folder,
                                       const std::optional<std::string>&, bool)
{
    if (iLocalFind || !iDocument || !iBrowser) return false;
    SPaneItems items;
    for (const SPromisedRow& row : rows) {
        FileInfoClass entry(row.entry);
        // The display name is reduced to the item's own name, while relativePath keeps the
        // subfolders: "docs/a.txt" is copied under the name "a.txt".
        entry.SetDisplayName(CString(PStringCreate(LastComponent(row.relativePath).toStdU16String())));
        items.push_back({row.relativePath, entry});
    }
    // The caller's source folder and cut flag are not used. The paths are relative to the folder
    // searched, which the result browser holds, and false is passed in place of the flag.
    return iDocument->CopyRemoteFilesToLocal(items, iBrowser, folder,
                                             QString::fromStdString(iFBrws->iRemotePath), false);
}

void NFindFile::CloseGetInfo()
{
    // Cleared before closing, so that WindowWillClose does not call the pane any more.
    iBrowser = nullptr;
    Close();
}

// ------------------------------------------------------------ closing

bool NFindFile::MayCloseWindow()
{
    if (!iFinding) return true;
    // The close is put off: the running search is asked to stop, and its end, seen in
    // CocoaResponseHandler or EndOfSearching, closes the window for good.
    iCloseWhenFinished = true;
    if (iLocalFind)
        iLocalFinder->RequestStop();
    else if (iDocument && iBrowser)
        iDocument->Stop(iBrowser);
    return false;
}

void NFindFile::WindowWillClose()
{
    // A window can receive more than one close event; unregistering and storing must happen once.
    if (iClosed) return;
    iClosed = true;
    if (iBrowser) iBrowser->UnregisterForFind(this);
    StoreDefaults();
}

bool NFindFile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == iWindow && event->type() == QEvent::Close) {
        if (!MayCloseWindow()) {
            // Returning true keeps the event from the window, but an unhandled close event still
            // counts as accepted, so it must be ignored as well for the window to stay open.
            event->ignore();
            return true;
        }
        WindowWillClose();
    }
    return QObject::eventFilter(watched, event);
}

void NFindFile::Browse()
{
    auto* dialog = new QFileDialog(iWindow);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (UserDefaults::Standard().Bool("ShowHidden")) dialog->setFilter(dialog->filter() | QDir::Hidden);
    dialog->setDirectory(GetLineFromCombo(iUi->iSearchIn->currentText()));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog does not block, so the choice arrives here later. After a cancel the folder box
    // keeps its text.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        if (!folder.isEmpty()) iUi->iSearchIn->setEditText(folder);
    });
    // The finished signal comes after a choice and after a cancel alike, and the find window
    // returns to the front in both cases.
    connect(dialog, &QFileDialog::finished, this, [this] { Show(); });
    dialog->open();
}
