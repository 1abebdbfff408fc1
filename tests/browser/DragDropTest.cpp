// Drag and drop between panes: what a drag or a copy writes (our private
// types between our panes, text/uri-list for local files), which drops a
// pane takes and where it routes them; and the type-ahead of the outline.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <fstream>

#include "EServerProtocol.h"
#include "PaneTestDocument.h"
#include "PeerUtil.h"
#include "browser/NBrowserModel.h"
#include "browser/NBrowserView.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/ui/PPasteboardTypes.h"

namespace {

using tarvo::test::TempDir;
namespace PT = PPasteboardTypes;

// Goes through the same type conversion as the panes, so a test asks for a format by its constant
// and never spells out the MIME string.
QString Mime(const char* name)
{
    return PT::MimeTypeFor(QString::fromLatin1(name));
}

// Records the transfers the panes hand on.
class DropDocument : public PaneTestDocument {
public:
    // The panes are borrowed pointers, and the side that is a local path or folder stays null: an
    // upload has no source, a download no target.
    struct Transfer {
        std::string kind;
        std::vector<std::string> items; // paths or relative paths
        std::string folder;
        NFileBrowser* source = nullptr;
        NFileBrowser* target = nullptr;
        bool cut = false;
    };
    // A null row stands for the folder the pane itself shows and is recorded as "". Returning true
    // tells the pane that the transfer was started, though nothing is copied.
    bool CopyLocalFilesToRemote(const std::vector<std::string>& paths, NFileBrowserRow* row,
                                NFileBrowser* target, bool cut) override
    {
        transfers.push_back(
            {"upload", paths, row ? row->RelativePath().toStdString() : "", nullptr, target, cut});
        return true;
    }
    // Here the folder is a local path as the pane gives it, not a path relative to the pane as in
    // an upload. The optional argument is left out of the record.
    bool CopyRemoteFilesToLocal(NFileBrowser* source, const SPromisedRows& rows, const std::string& folder,
                                const std::optional<std::string>&, bool cut) override
    {
        transfers.push_back({"download", Names(rows), folder, source, nullptr, cut});
        return true;
    }
    // The kind comes from comparing the two panes, not from the cut flag: the same pane on both
    // sides is a "move", two different panes are a "server copy".
    bool CopyRemoteFilesToRemote(NFileBrowser* source, const SPromisedRows& rows, NFileBrowserRow* row,
                                 NFileBrowser* target, const std::optional<std::string>&, bool cut) override
    {
        transfers.push_back({source == target ? "move" : "server copy", Names(rows),
                             row ? row->RelativePath().toStdString() : "", source, target, cut});
        return true;
    }
    // Copies the names out, in row order, so the record stays readable after the promised rows are
    // gone.
    static std::vector<std::string> Names(const SPromisedRows& rows)
    {
        std::vector<std::string> names;
        for (const SPromisedRow& row : rows)
            names.push_back(row.relativePath.toStdString());
        return names;
    }
    // Grows in call order over a whole test. A test that makes several drops either clears it in
    // between or counts on.
    std::vector<Transfer> transfers;
};

// The display name is set apart from the plain name because a merge matches rows by display name.
// The entry is made with new and handed to a listing; nothing in these tests deletes it.
FileInfoClass* RemoteEntry(const char* name, bool folder)
{
    auto* entry =
        new FileInfoClass(name, 4, folder ? WENX_ATTR_FOLDER : 0, UTCDateTime{}, nullptr, nullptr, nullptr);
    entry->SetDisplayName(CString(name, kPStringEncodingUTF8));
    return entry;
}

class DragDropTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(dir.File("alpha.txt")) << "a";
        std::ofstream(dir.File("beta.txt")) << "b";
        // "really.txt" and "readme.md" share the beginning "rea", which the type-ahead test needs
        // to show that one more letter narrows the choice.
        std::ofstream(dir.File("really.txt")) << "r";
        std::ofstream(dir.File("readme.md")) << "m";
        localView = std::make_unique<NBrowserView>(1, &doc);
        remoteView = std::make_unique<NBrowserView>(2, &doc);
        doc.left = Local();
        doc.right = Remote();
        Local()->SetType(BT_LOCAL);
        ASSERT_TRUE(doc.FillFileListFromDir(Local(), dir.path()));
        ShowRemote(Remote(), PROTOCOL_FTP);
    }
    // May be called again on the same pane, and on the left one too: the tests use it to turn the
    // local pane into a server pane or to change a pane's protocol halfway.
    void ShowRemote(NFileBrowser* pane, int32_t protocol)
    {
        pane->SetType(BT_REMOTE);
        CServerInfo record;
        record.iProtocol = protocol;
        pane->SetConnectInfo(record);
        pane->SetRemotePath("/srv");
        CFileInfoList listing;
        listing.Add(RemoteEntry("docs", true));
        listing.Add(RemoteEntry("r1.txt", false));
        listing.Add(RemoteEntry("r2.txt", false));
        // The merge moves the entries of new rows into the pane's own listing, so the rows outlast
        // the local one.
        pane->MergeRow(pane->RootRow(), &listing);
    }
    // Usable only once SetUp has made the views; before that the pointer is null.
    NFileBrowser* Local() { return localView->FBrowser(); }
    NFileBrowser* Remote() { return remoteView->FBrowser(); }
    // A missing row is reported but does not end the test, because the fatal ASSERT macros need a
    // function returning void. The caller then goes on with null, which to the drop calls means
    // the pane's own folder.
    NFileBrowserRow* Row(NFileBrowser* pane, const char* name)
    {
        NFileBrowserRow* row = pane->GetRowNamed(name);
        EXPECT_NE(row, nullptr) << name;
        return row;
    }

    // Members are destroyed in reverse order, so the views go first, then the document they point
    // to, and the temporary folder last. Keep the document above the views.
    TempDir dir{"tarvo-dnd"};
    DropDocument doc;
    std::unique_ptr<NBrowserView> localView;
    std::unique_ptr<NBrowserView> remoteView;
};

// A drag as the window system delivers it to a list: it enters and moves
// over the point, then drops there. True when the list took the drop.
bool DropOnto(NTypeHeadOutline* list, const QMimeData* data, QPoint at)
{
    // An item view receives its drag events on the viewport, and the point is in the viewport's
    // coordinates, as visualRect gives them.
    QWidget* target = list->viewport();
    // Both actions are offered, so the choice between copying and moving, or refusing, is left to
    // the pane.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A widget that does not accept the enter event gets no move or drop from Qt, so the sequence
    // ends here as it would in a real drag.
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return false;
    // The button is already up when a drop arrives, hence no button here, unlike in the two events
    // before.
    QDropEvent drop(QPointF(at), offered, data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST_F(DragDropTest, LocalRowsTravelAsFileUrlsWithOurLocalMark)
{
    // The caller owns the data that is returned. The last argument is false for the drags in these
    // tests and true where a test stands for a copy.
    std::unique_ptr<QMimeData> data(
        Local()->WriteRows({Row(Local(), "alpha.txt"), Row(Local(), "beta.txt")}, false));
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasUrls());
    QStringList files;
    for (const QUrl& url : data->urls())
        files << url.toLocalFile();
    EXPECT_EQ(files, (QStringList{QString::fromStdString(dir.File("alpha.txt")),
                                  QString::fromStdString(dir.File("beta.txt"))}));
    EXPECT_TRUE(data->hasFormat(Mime(PT::kLocalDragType)));
    EXPECT_FALSE(data->hasFormat(Mime(PT::kPromiseDraggingType)));
    EXPECT_TRUE(Mime(PT::kLocalDragType).startsWith("application/x-tarvo-"));

    // Dropped on the remote pane: an upload of those paths, never a move.
    EXPECT_EQ(Remote()->ValidateDrop(data.get(), nullptr, Qt::NoModifier), Qt::CopyAction);
    // Alt is held on purpose: the transfer recorded below must still have cut false, so the key
    // does not turn an upload into a move.
    ASSERT_TRUE(Remote()->AcceptDrop(data.get(), Row(Remote(), "docs"), false, Qt::AltModifier));
    ASSERT_EQ(doc.transfers.size(), 1u);
    EXPECT_EQ(doc.transfers[0].kind, "upload");
    EXPECT_EQ(doc.transfers[0].items,
              (std::vector<std::string>{dir.File("alpha.txt"), dir.File("beta.txt")}));
    EXPECT_EQ(doc.transfers[0].folder, "docs");
    EXPECT_FALSE(doc.transfers[0].cut);
    // Onto the folder that holds them: refused.
    EXPECT_EQ(Local()->ValidateDrop(data.get(), nullptr, Qt::NoModifier), Qt::IgnoreAction);

    // The parent row alone writes nothing.
    FileInfoClass up("..", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, nullptr, nullptr);
    // Built by hand because a merge never makes a row of "..". The row keeps using the entry it is
    // given, so the entry is declared first and is destroyed after the row.
    NRowPtr upRow = NFileBrowserRow::InitWithBrowser(Local());
    upRow->iName = "..";
    upRow->setIItemID(&up);
    EXPECT_EQ(Local()->WriteRows({upRow.get()}, false), nullptr);
}

TEST_F(DragDropTest, ADropOnTheListOrOnAFolderRowStartsATransfer)
{
    // The lists need a size and a layout before visualRect and the viewport height give points to
    // drop on. At 400 pixels the three server rows leave empty space below them.
    for (NBrowserView* view : {localView.get(), remoteView.get()}) {
        view->resize(500, 400);
        view->show();
    }
    NTypeHeadOutline* remoteList = remoteView->Browser();
    NTypeHeadOutline* localList = localView->Browser();
    const QPoint belowTheRows(100, remoteList->viewport()->height() - 10);
    const QRect docs = remoteList->visualRect(Remote()->Model()->IndexForRow(Row(Remote(), "docs")));
    const QRect r1 = remoteList->visualRect(Remote()->Model()->IndexForRow(Row(Remote(), "r1.txt")));
    // The folder is the one the upload must name, relative to the pane; "" is the pane's own
    // folder.
    struct Case {
        const char* where;
        QPoint at;
        std::string folder;
    };
    // Only the middle of a folder row names that folder. The top edge of r1.txt counts as a gap
    // between rows, and a file row cannot hold anything, so both fall back to the pane's own
    // folder.
    const Case cases[] = {
        {"the empty space below the rows", belowTheRows, ""},
        {"a folder row", docs.center(), "docs"},
        {"the line between two rows", QPoint(r1.center().x(), r1.top()), ""},
        {"a file row", r1.center(), ""},
    };
    for (const Case& c : cases) {
        // Without this the count of one below would hold only for the first case.
        doc.transfers.clear();
        std::unique_ptr<QMimeData> data(Local()->WriteRows({Row(Local(), "alpha.txt")}, false));
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(DropOnto(remoteList, data.get(), c.at)) << c.where;
        ASSERT_EQ(doc.transfers.size(), 1u) << c.where;
        EXPECT_EQ(doc.transfers[0].kind, "upload") << c.where;
        EXPECT_EQ(doc.transfers[0].folder, c.folder) << c.where;
    }

    // Server rows dropped below the local rows download into the pane's folder.
    doc.transfers.clear();
    std::unique_ptr<QMimeData> promise(Remote()->WriteRows({Row(Remote(), "r2.txt")}, false));
    ASSERT_NE(promise, nullptr);
    EXPECT_TRUE(DropOnto(localList, promise.get(), QPoint(100, localList->viewport()->height() - 10)));
    ASSERT_EQ(doc.transfers.size(), 1u);
    EXPECT_EQ(doc.transfers[0].kind, "download");
    EXPECT_EQ(doc.transfers[0].folder, dir.path());

    // A drop that the pane refuses is refused by the list: local files onto their own folder.
    doc.transfers.clear();
    std::unique_ptr<QMimeData> own(Local()->WriteRows({Row(Local(), "beta.txt")}, false));
    // DropOnto gives false whichever of its three events was refused, so the empty record below is
    // what shows that no transfer began.
    EXPECT_FALSE(DropOnto(localList, own.get(), QPoint(100, localList->viewport()->height() - 10)));
    EXPECT_TRUE(doc.transfers.empty());
}

TEST_F(DragDropTest, RemoteRowsArePromisedUnderOurTypeOnlyAndDownloadIntoALocalPane)
{
    std::unique_ptr<QMimeData> data(
        Remote()->WriteRows({Row(Remote(), "r1.txt"), Row(Remote(), "docs")}, false));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(Mime(PT::kPromiseDraggingType)));
    // Other programs are offered nothing they could open.
    EXPECT_FALSE(data->hasUrls());
    // The source is a static shared by all panes: writing the rows made this pane the source, and
    // the rows themselves wait in its iPromisedNodes until a drop asks for them.
    EXPECT_EQ(NFileBrowser::PromiseSource(), Remote());
    ASSERT_EQ(Remote()->iPromisedNodes.size(), 2u);
    EXPECT_EQ(Remote()->iPromisedNodes[0].relativePath, "r1.txt");
    EXPECT_STREQ(Remote()->iPromisedNodes[0].entry.iName.Value, "r1.txt");

    EXPECT_EQ(Local()->ValidateDrop(data.get(), nullptr, Qt::NoModifier), Qt::CopyAction);
    ASSERT_TRUE(Local()->AcceptDrop(data.get(), nullptr, false, Qt::NoModifier));
    ASSERT_EQ(doc.transfers.size(), 1u);
    EXPECT_EQ(doc.transfers[0].kind, "download");
    // The order is that of the rows passed to WriteRows, not the order in the pane.
    EXPECT_EQ(doc.transfers[0].items, (std::vector<std::string>{"r1.txt", "docs"}));
    EXPECT_EQ(doc.transfers[0].folder, dir.path());
    EXPECT_EQ(doc.transfers[0].source, Remote());
    // The promise ends with the drop.
    EXPECT_EQ(NFileBrowser::PromiseSource(), nullptr);
    // The same data that was taken a moment ago is refused now, because no pane is the promise
    // source any more.
    EXPECT_FALSE(Local()->AcceptDrop(data.get(), nullptr, false, Qt::NoModifier));
}

TEST_F(DragDropTest, ServerRowsDroppedOnAnotherWindowAreFetchedByTheirOwnWindow)
{
    // Declared before its view, which holds its address, so that the view is destroyed first.
    DropDocument otherWindow;
    NBrowserView elsewhere(2, &otherWindow);
    otherWindow.right = elsewhere.FBrowser();
    ShowRemote(elsewhere.FBrowser(), PROTOCOL_FTP);
    std::unique_ptr<QMimeData> data(
        elsewhere.FBrowser()->WriteRows({Row(elsewhere.FBrowser(), "r1.txt")}, false));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Local()->ValidateDrop(data.get(), nullptr, Qt::NoModifier), Qt::CopyAction);
    ASSERT_TRUE(Local()->AcceptDrop(data.get(), nullptr, false, Qt::NoModifier));
    // The server's side knows its server: its window fetches, into this folder.
    EXPECT_TRUE(doc.transfers.empty());
    ASSERT_EQ(otherWindow.transfers.size(), 1u);
    EXPECT_EQ(otherWindow.transfers[0].kind, "download");
    EXPECT_EQ(otherWindow.transfers[0].source, elsewhere.FBrowser());
    EXPECT_EQ(otherWindow.transfers[0].folder, dir.path());

    // Server to server pairs the clients of one window: refused between windows,
    // and neither window takes over the other's pane.
    std::unique_ptr<QMimeData> again(
        elsewhere.FBrowser()->WriteRows({Row(elsewhere.FBrowser(), "r2.txt")}, false));
    // Both panes speak FTP, so the protocol is no reason to refuse; only the different window is.
    EXPECT_EQ(Remote()->ValidateDrop(again.get(), nullptr, Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_FALSE(Remote()->AcceptDrop(again.get(), nullptr, false, Qt::NoModifier));
    EXPECT_TRUE(doc.transfers.empty());
    // The one transfer is still the download from above, so the refused drop added nothing to
    // either window.
    EXPECT_EQ(otherWindow.transfers.size(), 1u);
}

TEST_F(DragDropTest, InsideOneRemotePaneADropOnASubfolderMovesAndTheParentIsRefused)
{
    std::unique_ptr<QMimeData> data(Remote()->WriteRows({Row(Remote(), "r1.txt")}, false));
    ASSERT_NE(data, nullptr);
    // No key is held, and inside one pane that already means a move. The file lies in the pane's
    // top folder, so a null row, which names that folder, would move it to where it is.
    EXPECT_EQ(Remote()->ValidateDrop(data.get(), Row(Remote(), "docs"), Qt::NoModifier), Qt::MoveAction);
    EXPECT_EQ(Remote()->ValidateDrop(data.get(), nullptr, Qt::NoModifier), Qt::IgnoreAction);
    // A file row is no target: the drop goes onto the list, the row's own folder.
    EXPECT_EQ(Remote()->ValidateDrop(data.get(), Row(Remote(), "r2.txt"), Qt::NoModifier), Qt::IgnoreAction);
    ASSERT_TRUE(Remote()->AcceptDrop(data.get(), Row(Remote(), "docs"), false, Qt::NoModifier));
    ASSERT_EQ(doc.transfers.size(), 1u);
    EXPECT_EQ(doc.transfers[0].kind, "move");
    EXPECT_EQ(doc.transfers[0].folder, "docs");
}

TEST_F(DragDropTest, ServerToServerOnlyBetweenFtpPanes)
{
    // Turns the left pane into a server pane, so that both sides of the window are remote.
    ShowRemote(Local(), PROTOCOL_SFTP);
    std::unique_ptr<QMimeData> fromFtp(Remote()->WriteRows({Row(Remote(), "r1.txt")}, false));
    EXPECT_EQ(Local()->ValidateDrop(fromFtp.get(), nullptr, Qt::NoModifier), Qt::IgnoreAction);
    ShowRemote(Local(), PROTOCOL_FTPS);
    // The data is the same as in the refusal above; only the target's protocol changed. The answer
    // is worked out from the panes at each call, and FTP pairs with FTPS.
    EXPECT_EQ(Local()->ValidateDrop(fromFtp.get(), nullptr, Qt::NoModifier), Qt::CopyAction);
    ASSERT_TRUE(Local()->AcceptDrop(fromFtp.get(), nullptr, false, Qt::NoModifier));
    ASSERT_EQ(doc.transfers.size(), 1u);
    EXPECT_EQ(doc.transfers[0].kind, "server copy");
    // Data written by another process's pane is not ours to read.
    QMimeData foreign;
    // The format name is the right one, so a pane that looked at the type alone would take this.
    foreign.setData(Mime(PT::kPromiseDraggingType), "1:1");
    EXPECT_EQ(Local()->ValidateDrop(&foreign, nullptr, Qt::NoModifier), Qt::IgnoreAction);
}

TEST_F(DragDropTest, CopyAndPasteThroughTheClipboard)
{
    NTypeHeadOutline* outline = remoteView->Browser();
    Remote()->SelectItem(Row(Remote(), "r2.txt"));
    outline->Copy(false);
    // The clipboard owns this object, so it is not deleted here, and the pointer is good only
    // until the next copy or cut replaces the contents.
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->data(Mime(PT::kPromiseDrag)), "copy");
    // Pasted where it was copied from: nothing.
    outline->Paste();
    // The refused paste leaves the clipboard as it was: the next paste, in the other pane, uses
    // the same copy.
    EXPECT_TRUE(doc.transfers.empty());
    // Pasted into the local pane: a download, not a move.
    localView->Browser()->Paste();
    ASSERT_EQ(doc.transfers.size(), 1u);
    EXPECT_EQ(doc.transfers[0].kind, "download");
    EXPECT_EQ(doc.transfers[0].items, (std::vector<std::string>{"r2.txt"}));
    EXPECT_FALSE(doc.transfers[0].cut);

    // Cut marks a move.
    outline->Cut();
    localView->Browser()->Paste();
    // The record was not cleared, so the first paste is entry 0 and the cut one entry 1.
    ASSERT_EQ(doc.transfers.size(), 2u);
    EXPECT_TRUE(doc.transfers[1].cut);
}

// The two sides in one window, as the program shows them.
struct OneWindow {
    QWidget window;
    std::vector<QWidget*> sides;
    // Borrows the widgets and must be destroyed before their owners, which holds for a local in a
    // test since the fixture's views live longer.
    explicit OneWindow(std::vector<QWidget*> shown) : sides(std::move(shown))
    {
        auto* row = new QHBoxLayout(&window);
        for (QWidget* side : sides)
            row->addWidget(side);
        window.resize(1000, 400);
        window.show();
        window.activateWindow();
        // Without an active window there is no focus widget and Press has nowhere to send its
        // keys. A constructor cannot return from a fatal ASSERT, so a failure is only noted.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // addWidget made the window the parent of the sides, and a widget deletes its children, while
    // the views belong to unique_ptrs. They are detached before the window member is destroyed, so
    // that each is deleted once.
    ~OneWindow()
    {
        for (QWidget* side : sides)
            side->setParent(nullptr);
    }
};

// Keys reach whatever has the keyboard focus.
void Press(Qt::Key key, Qt::KeyboardModifiers keys = Qt::ControlModifier)
{
    // A failure here leaves only this function; the calling test goes on, marked as failed.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key, keys);
}

TEST_F(DragDropTest, TheSameRowsCopiedAndPastedAgainAreTransferredAgain)
{
    OneWindow shown({localView.get(), remoteView.get()});
    // Renaming has to be possible for the checks on IsEditing to mean anything: on a pane that
    // cannot be edited a click would never open the field.
    Remote()->SetEditable(true);
    NTypeHeadOutline* remoteList = remoteView->Browser();
    NTypeHeadOutline* localList = localView->Browser();
    // Starts the keyboard on the other side, so that in each round the click on the server row is
    // the one that brings the focus over.
    localList->setFocus();
    const QPoint docs =
        remoteList->visualRect(Remote()->Model()->IndexForRow(Row(Remote(), "docs"))).center();
    QCursor::setPos(remoteList->viewport()->mapToGlobal(docs)); // the pointer rests on the name
    // The second round is the telling one: "docs" is still chosen from the first, so its click
    // only brings the focus back and must not be taken as a click to rename. An open edit field
    // would get the Ctrl+C instead of the list.
    for (int round = 1; round <= 2; ++round) {
        // A click on the row (chosen already the second time), a pause, Ctrl+C.
        QTest::mouseClick(remoteList->viewport(), Qt::LeftButton, Qt::NoModifier, docs);
        // A rename by click has to wait until a double click is ruled out. Waiting past that
        // interval gives a wrongly started one time to show.
        QTest::qWait(QApplication::doubleClickInterval() + 150);
        EXPECT_FALSE(remoteList->IsEditing()) << "round " << round;
        Press(Qt::Key_C);
        // A click into the other side, Ctrl+V.
        QTest::mouseClick(localList->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(100, localList->viewport()->height() - 10));
        Press(Qt::Key_V);
        ASSERT_EQ(doc.transfers.size(), static_cast<size_t>(round)) << "round " << round;
        EXPECT_EQ(doc.transfers.back().kind, "download");
        EXPECT_EQ(doc.transfers.back().items, (std::vector<std::string>{"docs"}));
    }
    // A click on the chosen row of the side that has the focus still renames.
    QTest::mouseClick(remoteList->viewport(), Qt::LeftButton, Qt::NoModifier, docs);
    // The click before this one only brought the focus, as in the rounds above; this one meets a
    // chosen row in a focused list.
    QTest::mouseClick(remoteList->viewport(), Qt::LeftButton, Qt::NoModifier, docs);
    QTest::qWait(QApplication::doubleClickInterval() + 150);
    EXPECT_TRUE(remoteList->IsEditing());
    // Closes the field before the window is taken apart. The modifier is given because Press holds
    // Ctrl by default.
    Press(Qt::Key_Escape, Qt::NoModifier);
}

TEST_F(DragDropTest, ClipboardCommandsAreValidatedByPaneAndSource)
{
    const char* title = nullptr;
    // The last argument receives the key of the menu text, which differs by pane for the same
    // command. Null is passed where the text does not matter.
    EXPECT_TRUE(Remote()->ValidateClipboardAction("copy:", 1, nullptr, &title));
    EXPECT_STREQ(title, "MenuCopyUrl");
    EXPECT_TRUE(Local()->ValidateClipboardAction("copy:", 1, nullptr, &title));
    EXPECT_STREQ(title, "MenuCopy");
    EXPECT_FALSE(Local()->ValidateClipboardAction("cut:", 0, nullptr, nullptr));

    // A copy of remote rows: not back into its own pane, not to an SFTP pane.
    std::unique_ptr<QMimeData> copy(Remote()->WriteRows({Row(Remote(), "r1.txt")}, true));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(Remote()->ValidateClipboardAction("paste:", 0, copy.get(), nullptr));
    EXPECT_TRUE(Local()->ValidateClipboardAction("paste:", 0, copy.get(), nullptr));
    // Changes the target under the same data: what the pane accepted as a local one it refuses as
    // an SFTP one.
    ShowRemote(Local(), PROTOCOL_SFTP);
    EXPECT_FALSE(Local()->ValidateClipboardAction("paste:", 0, copy.get(), nullptr));
    // File names alone paste anywhere a paste goes; nothing at all pastes nowhere.
    QMimeData files;
    // Plain file URLs with none of our private types, as another program would put them there.
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.File("alpha.txt")))});
    EXPECT_TRUE(Remote()->ValidateClipboardAction("paste:", 0, &files, nullptr));
    QMimeData empty;
    EXPECT_FALSE(Remote()->ValidateClipboardAction("paste:", 0, &empty, nullptr));
}

TEST_F(DragDropTest, CopiedLocalRowsPasteOntoEveryServer)
{
    // An upload: also onto a server that takes no other server's rows.
    std::unique_ptr<QMimeData> copy(Local()->WriteRows({Row(Local(), "alpha.txt")}, true));
    ASSERT_NE(copy, nullptr);
    // SFTP is the case that matters, since such a pane refuses rows copied from an FTP server.
    for (int32_t protocol : {PROTOCOL_FTP, PROTOCOL_SFTP}) {
        ShowRemote(Remote(), protocol);
        EXPECT_TRUE(Remote()->ValidateClipboardAction("paste:", 0, copy.get(), nullptr)) << protocol;
    }
}

TEST_F(DragDropTest, RenameStartsOnlyOnOneRowOfAnIdlePane)
{
    NTypeHeadOutline* outline = localView->Browser();
    localView->show();
    Local()->SetEditable(true);
    Local()->SelectItem(Row(Local(), "alpha.txt"));
    EXPECT_TRUE(outline->RenameSelected());
    EXPECT_TRUE(outline->IsEditing());
    // Escape must reach the edit field if one has the focus, else the outline. The outline is
    // asked for its own focus widget, as this test does not wait for an active window.
    QTest::keyClick(outline->focusWidget() ? outline->focusWidget() : outline, Qt::Key_Escape);
    // Several chosen rows give no single name to edit, so the request is refused outright.
    Local()->SelectAll();
    EXPECT_FALSE(outline->RenameSelected());
    Local()->SelectItem(Row(Local(), "alpha.txt"));
    Local()->Lock();
    // False here means not now: the request for alpha.txt is remembered until the pane is
    // unlocked.
    EXPECT_FALSE(outline->RenameSelected());
    EXPECT_FALSE(outline->IsEditing());
    // F2 asked of the locked pane: the field opens once the pane is free.
    Local()->Unlock();
    // Polls for up to two seconds, as the field need not be open yet when Unlock returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outline->IsEditing(); }, 2000));
    QTest::keyClick(outline->focusWidget() ? outline->focusWidget() : outline, Qt::Key_Escape);
    ASSERT_FALSE(outline->IsEditing());

    // Not when another row was chosen meanwhile, nor for the next unlock.
    Local()->Lock();
    EXPECT_FALSE(outline->RenameSelected());
    // The remembered request was for alpha.txt. With beta.txt chosen the unlock must drop it, or
    // the wrong file would be renamed.
    Local()->SelectItem(Row(Local(), "beta.txt"));
    Local()->Unlock();
    // A second lock and unlock shows that the dropped request does not linger for a later one.
    Local()->Lock();
    Local()->Unlock();
    // An absence cannot be polled for, so a field that opens late is given a fixed time to appear.
    QTest::qWait(100);
    EXPECT_FALSE(outline->IsEditing());
}

TEST_F(DragDropTest, TypeAheadAccumulatesBacksUpAndClearsAfterAPause)
{
    NTypeHeadOutline* outline = localView->Browser();
    localView->show();
    outline->setFocus();
    QTest::keyClicks(outline, "rea");
    EXPECT_EQ(outline->AccumulatedTypeahead(), "rea");
    ASSERT_NE(Local()->SelectedRow(), nullptr);
    // Both "readme.md" and "really.txt" fit so far, and either may be chosen; the "l" typed next
    // leaves only "really.txt".
    EXPECT_TRUE(Local()->SelectedRow()->iName.startsWith("rea"));
    QTest::keyClicks(outline, "l");
    EXPECT_EQ(Local()->SelectedRow()->iName, "really.txt");
    QTest::keyClick(outline, Qt::Key_Backspace);
    EXPECT_EQ(outline->AccumulatedTypeahead(), "rea");
    // Without regard to case, and by containment when no name begins so.
    outline->ClearAccumulatingTypeahead();
    // The text was cleared first, or these letters would be added to "rea". No name begins with
    // "eta", but "beta.txt" contains it.
    QTest::keyClicks(outline, "ETA");
    EXPECT_EQ(Local()->SelectedRow()->iName, "beta.txt");
    QTest::keyClick(outline, Qt::Key_Escape);
    EXPECT_TRUE(outline->AccumulatedTypeahead().isEmpty());

    // A static, so it holds for every outline from here on. It is short to let the pause pass
    // quickly, and is raised before the last check so that "b" is not cleared before it is read.
    NTypeHeadOutline::sTypeaheadClearMs = 50;
    QTest::keyClicks(outline, "al");
    EXPECT_EQ(Local()->SelectedRow()->iName, "alpha.txt");
    // Runs the event loop in steps of 10 ms so that the clearing can happen, and gives up after
    // two seconds.
    for (int waited = 0; waited < 2000 && !outline->AccumulatedTypeahead().isEmpty(); waited += 10)
        QTest::qWait(10);
    EXPECT_TRUE(outline->AccumulatedTypeahead().isEmpty());
    NTypeHeadOutline::sTypeaheadClearMs = 5000;
    QTest::keyClicks(outline, "b");
    // "b" and not "alb": after the pause the typing starts a new text.
    EXPECT_EQ(outline->AccumulatedTypeahead(), "b");
}

} // namespace
