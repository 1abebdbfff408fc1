/*
 * Builds one tab's widget and wires it to two panes, a file pane and a batch pane, of which iBatch
 * selects the visible one. User actions such as a chosen path or the up button go to the pane's
 * delegate, the document, and the path bar, history and up button are refreshed in FolderChanged
 * when the file pane signals a change. Both panes share the first status text, the progress box
 * and the stop button, so a mode switch also hands these over. Widgets must exist before the panes
 * are set up, and the panes are destroyed before the widgets.
 */
#include "browser/NBrowserView.h"
#include "browser/NClickableTextField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "browser/NBackFwd.h"
#include "browser/NBatchBrowser.h"
#include "browser/NBrowseBrowser.h"
#include "browser/NColumnFit.h"
#include "browser/NConnectFailure.h"
#include "browser/NFavorButton.h"
#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"
#include "browser/RzPathbar.h"
#include "engine/ftp/ROzoClient.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/KtProgressBar.h"
#include "services/NPrefs.h"

namespace {
// The tag is stored as a dynamic property, which OpensMenu reads back at click time. Without a
// focus policy a click leaves the keyboard focus in the list, and the preview and the Focused
// signal depend on that focus.
QToolButton* MakeButton(QWidget* parent, QStyle::StandardPixmap icon, int tag, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    button->setProperty("tag", tag);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// One maker serves all views. It is empty until SetButtonMenuMaker is called, and calling an empty
// std::function throws, so callers test it first.
NBrowserView::ButtonMenuMaker& MenuMaker()
{
    static NBrowserView::ButtonMenuMaker maker;
    return maker;
}
} // namespace

// The maker is looked up when a menu is asked for, not when a button is built, so views made
// earlier use the new one too.
void NBrowserView::SetButtonMenuMaker(ButtonMenuMaker maker)
{
    MenuMaker() = std::move(maker);
}

NBrowserView::NBrowserView(int side, NPaneDelegate* document, QWidget* parent)
    : NBrowserView(side, document, std::make_unique<NFileBrowser>(), parent)
{
}

// Side 1 gives this view the left pane's tags, for example 5 for the pane and 3 for the
// address-book button. The widgets are hidden rather than left out, so the pane can still write to
// its status controls.
NBrowserView* NBrowserView::InitAsBBWithTarget(NPaneDelegate* document, QWidget* parent)
{
    auto* view = new NBrowserView(1, document, std::make_unique<NBrowseBrowser>(), parent);
    for (QWidget* w : {static_cast<QWidget*>(view->iStatus1), static_cast<QWidget*>(view->iStatus2),
                       static_cast<QWidget*>(view->iStatus4), static_cast<QWidget*>(view->iFavor)})
        w->hide();
    return view;
}

// The pane is moved into iFBrowser before the body runs, because BuildBatchView passes it on to
// the batch pane. The body then goes in a fixed order: widgets, layouts, batch view, pane setup,
// signals.
NBrowserView::NBrowserView(int side, NPaneDelegate* document, std::unique_ptr<NFileBrowser> made,
                           QWidget* parent)
    : QWidget(parent), iSide(side), iFBrowser(std::move(made))
{
    const int tag = PaneTag();
    iBack = MakeButton(this, QStyle::SP_ArrowBack, NBackFwd::kBackTag, tr("Back"));
    iFwd = MakeButton(this, QStyle::SP_ArrowForward, NBackFwd::kForwardTag, tr("Forward"));
    iUp = MakeButton(this, QStyle::SP_FileDialogToParent, tag, tr("Enclosing folder"));
    iPath = new RzPathbar(this);
    iPath->setTag(side == 1 ? 16 : 17);
    iBrowser2 = new NTypeHeadOutline(this);
    iStatus1 = new NClickableTextField(this);
    iStatus2 = new QLabel(this);
    iStatus3 = new QLabel(this);
    iStatus4 = new NJustClickableTextField(this);
    iProgressBox = new QWidget(this);
    iMainProgress = new NMainProgress(iProgressBox);
    iNewStopBtn = MakeButton(this, QStyle::SP_BrowserStop, tag, tr("Stop"));
    iNewStopBtn->hide();
    // The placard and the progress and address texts take what they need
    // while there is room; the first status text takes the rest.
    for (QLabel* field : {iStatus1, iStatus2, iStatus3, iStatus4}) {
        field->setMinimumWidth(0);
        field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Must follow the loop, which would set it back to Preferred. Ignored drops the text's own
    // width from the layout, so a long message cannot widen the pane; the stretch of 1 given below
    // hands it the spare room.
    iStatus1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    iStatus3->hide();
    auto* progressRow = new QHBoxLayout(iProgressBox);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(4);
    progressRow->addWidget(iStatus3);
    progressRow->addWidget(iMainProgress, 0, Qt::AlignVCenter);
    iProgressBox->hide();
    iBackFwd = new NBackFwd(this);

    auto* top = new QHBoxLayout();
    iTopRow = top;
    top->setContentsMargins(2, 2, 2, 2);
    top->setSpacing(1);
    top->addWidget(iBack);
    top->addWidget(iFwd);
    top->addWidget(iUp);
    iDrive = new QToolButton(this);
    iDrive->setAutoRaise(true);
    iDrive->setFocusPolicy(Qt::NoFocus);
    iDrive->setToolTip(tr("Drive"));
    iDrive->hide();
    top->addWidget(iDrive);
    top->addWidget(iPath, 1);
    iAB = MakeButton(this, QStyle::SP_DirHomeIcon, side == 1 ? 3 : 8,
                     QString::fromStdString(PLocalization::LookupUTF8("ABConnect")));
    iAB->setObjectName(QStringLiteral("ABButton"));
    OpensMenu(iAB);
    top->addWidget(iAB);
    iFavor = new NFavorButton(this);
    iFavor->setFocusPolicy(Qt::NoFocus);
    // Tag 2 or 7 is fixed here, while the maker and the current pane are read each time the menu
    // is requested. Without a maker there is no menu.
    iFavor->SetListMenu([this, tag = side == 1 ? 2 : 7]() -> std::unique_ptr<QMenu> {
        return MenuMaker() ? MenuMaker()(tag, FBrowser()) : nullptr;
    });
    top->addWidget(iFavor);
    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(6, 1, 6, 2);
    bottom->setSpacing(6);
    bottom->addWidget(iStatus2);
    bottom->addWidget(iStatus1, 1);
    bottom->addWidget(iProgressBox);
    bottom->addWidget(iNewStopBtn);
    bottom->addWidget(iStatus4);
    // The file view (top bar and list) or the batch view above the status bar.
    iFileView = new QWidget(this);
    auto* fileColumn = new QVBoxLayout(iFileView);
    fileColumn->setContentsMargins(0, 0, 0, 0);
    fileColumn->setSpacing(0);
    fileColumn->addLayout(top);
    // Placed inside the file view, between top bar and list, so it disappears with them in batch
    // mode.
    iFailure = new NConnectFailure(iFileView);
    fileColumn->addWidget(iFailure);
    fileColumn->addWidget(iBrowser2, 1);
    // The batch pane has its own placard and second status text in the same bar. Both pairs keep
    // their places, from left to right 2b, 2, 1, progress, stop, 4, 4b, and ShowBatchStatus shows
    // one pair at a time.
    iStatus2b = new QLabel(this);
    iStatus4b = new NJustClickableTextField(this);
    iStatus2b->hide();
    iStatus4b->hide();
    bottom->insertWidget(0, iStatus2b);
    bottom->addWidget(iStatus4b);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The file view and the batch view have the same stretch, and a hidden widget takes no room in
    // a layout, so the visible one fills the space above the status bar.
    column->addWidget(iFileView, 1);
    BuildBatchView(document);
    column->addWidget(iBatchViewW, 1);
    column->addLayout(bottom);

    NFileBrowser* pane = iFBrowser.get();
    pane->iLeftSide = side == 1;
    pane->iBrowserTab = this;
    iFavor->SetBrowser(pane);
    pane->iPathSelector = iPath;
    pane->iBackFwd = iBackFwd;
    pane->SetupBrowser(iBrowser2, document, true);
    pane->SetStatusControls(iStatus1, iStatus2, iMainProgress, iStatus3, iStatus4, iNewStopBtn);
    iBrowser2->SetPane(pane);
    NColumnFit::Attach(iBrowser2);
    iBackFwd->SetDelegate(pane);
    iBackFwd->setIBack(iBack);
    iBackFwd->setIFwd(iFwd);
    pane->SetNewColumnsViewAndFit(false);
    // Rows alternate in colour when no preferences object exists yet.
    iBrowser2->setAlternatingRowColors(NPrefs::Shared() ? NPrefs::Shared()->Alternating() : true);
    iBrowser2->SetGridMask(NTypeHeadOutline::GridMaskFromDefaults());

    // The delegate is fetched at the moment of use and tested, since the destructor sets it to
    // null; the lambdas below follow the same rule.
    iFailure->onTryAgain = [this] {
        if (NPaneDelegate* doc = iFBrowser->Delegate()) doc->RetryConnection(iFBrowser.get());
    };
    iFailure->onClose = [this] {
        if (NPaneDelegate* doc = iFBrowser->Delegate()) doc->CloseTabOf(iFBrowser.get());
    };
    connect(pane, &NFileBrowser::FolderChanged, this, &NBrowserView::FolderChanged);
    connect(pane, &NFileBrowser::TypeChanged, this, [this] { FolderChanged(); });
    connect(pane, &NFileBrowser::BusyChanged, this, [this](bool busy) { iTabIsBusy = busy; });
    // The chosen path only goes to the document. The bar and the history are brought up to date
    // later, by FolderChanged.
    connect(iPath, &RzPathbar::PathChosen, this, [this, tag](const QString& path) {
        if (NPaneDelegate* doc = iFBrowser->Delegate()) doc->ChangeDirByCombo(tag, path.toStdString());
    });
    connect(iUp, &QToolButton::clicked, this, [this, tag] {
        if (NPaneDelegate* doc = iFBrowser->Delegate()) doc->GoFolderUp(tag);
    });
    connect(iBrowser2, &NTypeHeadOutline::FocusChanged, this, [this](bool focused) {
        iPath->setIHasFocus(focused);
        if (focused) emit Focused(this);
    });
    // A Qt view has no selection model before it has a model, and gets a new one whenever its
    // model is replaced. These connections therefore come after the pane setup and would be lost
    // if the list were given another model later.
    connect(iBrowser2->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { iFBrowser->SetPlacardInfo(); });
    // The preview follows the selection of the pane that has the focus, and
    // the pane that takes the focus.
    connect(iBrowser2->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (iBrowser2->hasFocus()) iFBrowser->FillPreviewInfo();
    });
    connect(iBrowser2, &NTypeHeadOutline::FocusChanged, this, [this](bool focused) {
        if (focused) iFBrowser->FillPreviewInfo();
    });
    // The item count follows the rows too: a new listing changes it without
    // a change of selection.
    QAbstractItemModel* rows = iBrowser2->model();
    const auto count = [this] { iFBrowser->SetPlacardInfo(); };
    // A reset alone would not do: the model also reports changes in place, as removed, inserted or
    // moved rows.
    connect(rows, &QAbstractItemModel::modelReset, this, count);
    connect(rows, &QAbstractItemModel::layoutChanged, this, count);
    connect(rows, &QAbstractItemModel::rowsInserted, this, count);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, count);
}

// The batch pane goes first because it was given a pointer to the file pane. Each delegate is
// cleared before its pane is destroyed, so the pane's teardown has no document to call.
NBrowserView::~NBrowserView()
{
    // The panes go before the widgets they point at.
    iBatchPane->SetDelegate(nullptr);
    iBatchPane.reset();
    iFBrowser->SetDelegate(nullptr);
    iFBrowser.reset();
}

// Needs iFBrowser, the shared status controls and iStatus2b and iStatus4b to exist already, as the
// batch pane receives them all here. The view starts hidden, matching iBatch being false.
void NBrowserView::BuildBatchView(NPaneDelegate* document)
{
    iBatchViewW = new QWidget(this);
    iBatchViewW->setObjectName(QStringLiteral("batchView"));
    auto* split = new QSplitter(Qt::Vertical, iBatchViewW);
    iBatchList = new NBatchList(split);
    iLogTable = new QTreeView(split);
    iLogTable->setObjectName(QStringLiteral("batchLog"));
    split->addWidget(iBatchList);
    split->addWidget(iLogTable);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto* batchColumn = new QVBoxLayout(iBatchViewW);
    batchColumn->setContentsMargins(0, 0, 0, 0);
    batchColumn->setSpacing(0);
    // The batch view's connection button: leave the batch view, or another bookmark.
    auto* batchTop = new QHBoxLayout();
    batchTop->setContentsMargins(2, 2, 2, 2);
    batchTop->addStretch(1);
    // Tags 20 and 21 differ from the file view's 3 and 8, so the menu maker can tell which of the
    // two buttons was clicked.
    iAB2 = MakeButton(iBatchViewW, QStyle::SP_DirHomeIcon, iSide == 1 ? 20 : 21,
                      QString::fromStdString(PLocalization::LookupUTF8("ABConnect")));
    iAB2->setObjectName(QStringLiteral("ABButton2"));
    OpensMenu(iAB2);
    batchTop->addWidget(iAB2);
    batchColumn->addLayout(batchTop);
    batchColumn->addWidget(split, 1);
    iBatchViewW->hide();

    iBatchPane = std::make_unique<NBatchBrowser>();
    NBatchBrowser* batch = iBatchPane.get();
    batch->iLeftSide = iSide == 1;
    batch->SetupBrowser(iBatchList, iLogTable, document, this, iFBrowser.get());
    batch->SetStatusControls(iStatus1, iStatus2b, iMainProgress, iStatus3, iStatus4b, iNewStopBtn);
    // The view starts in file mode, so the shared stop button is not the batch pane's until
    // SwitchToBatchBrowser moves this flag.
    batch->iStopBtnTarget = false;
    batch->SetBrowserTab(this);
    iBatchList->setAlternatingRowColors(NPrefs::Shared() ? NPrefs::Shared()->Alternating() : true);
    connect(iBatchList, &NTypeHeadOutline::FocusChanged, this, [this](bool focused) {
        if (focused) emit Focused(this);
    });
}

// The menu is made anew for each click and destroyed when exec returns, so nothing may keep a
// pointer to it. No maker, or a maker that returns null, means the click does nothing.
void NBrowserView::OpensMenu(QToolButton* button)
{
    connect(button, &QToolButton::clicked, this, [this, button] {
        if (!MenuMaker()) return;
        // FBrowser() is asked at click time, so in batch mode the maker gets the batch pane.
        const std::unique_ptr<QMenu> menu = MenuMaker()(button->property("tag").toInt(), FBrowser());
        if (menu) menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    });
}

// This and the next two accessors change their answer together when iBatch flips. A pointer
// obtained before a mode switch therefore no longer names the current pane, though it stays valid
// as long as the view lives.
NFileBrowser* NBrowserView::FBrowser() const
{
    return iBatch ? static_cast<NFileBrowser*>(iBatchPane.get()) : iFBrowser.get();
}

NTypeHeadOutline* NBrowserView::Browser() const
{
    return iBatch ? static_cast<NTypeHeadOutline*>(iBatchList) : iBrowser2;
}

QWidget* NBrowserView::View() const
{
    return iBatch ? iBatchViewW : iFileView;
}

void NBrowserView::RefreshActiveBrowser()
{
    emit ActiveBrowserChanged(this);
}

// Meant for switching off, where the group is not read. With on true, the empty group replaces the
// batch pane's folder, servers and object string.
void NBrowserView::SwitchToBatchBrowser(bool on)
{
    SwitchToBatchBrowser(on, NBatchGroup{});
}

// Switching on while already in batch mode skips the handover and only passes on the new group;
// switching off in file mode does nothing.
void NBrowserView::SwitchToBatchBrowser(bool on, const NBatchGroup& group)
{
    NBatchBrowser* batch = iBatchPane.get();
    NFileBrowser* files = iFBrowser.get();
    if (on) {
        if (!iBatch) {
            // Read before hiding, because Qt takes the focus away from a widget that is hidden.
            const bool focused = iBrowser2->hasFocus();
            // iStatus1 is shared, so the file pane's text is kept here and put back on the way
            // out.
            iFileStatusText = iStatus1->text();
            iFileView->hide();
            iBatchViewW->show();
            // The opposite pane now pairs with the batch pane.
            batch->iOppositeBrowser = files->iOppositeBrowser;
            // The link between opposite panes runs both ways, so the other side must be pointed at
            // the batch pane as well. There may be no opposite pane.
            if (files->iOppositeBrowser != nullptr) files->iOppositeBrowser->iOppositeBrowser = batch;
            // The zero timer emits the signal from the event loop, after this method has finished,
            // so listeners that call FBrowser() or Browser() see the new mode. With this as
            // context, it is dropped if the view is destroyed first.
            QTimer::singleShot(0, this, [this] { RefreshActiveBrowser(); });
            ShowBatchStatus(true);
            files->iStopBtnTarget = false;
            batch->iStopBtnTarget = true;
            // Set before the focus moves: the focus change can emit Focused at once, and its
            // listeners must already find the batch pane current.
            iBatch = true;
            if (focused) iBatchList->setFocus();
        }
        batch->SetSaveFolder(group.saveFolder);
        batch->SetServers(group.servers);
        batch->setIABObjectString(group.objectString);
        return;
    }
    if (!iBatch) return;
    const bool focused = iBatchList->hasFocus();
    iBatchViewW->hide();
    iFileView->show();
    // Undoes the redirection made on entry; the file pane's own link was not touched by the
    // switch.
    if (batch->iOppositeBrowser != nullptr) batch->iOppositeBrowser->iOppositeBrowser = files;
    batch->setIABObjectString(QString());
    batch->BrowserRemoteDisconnected();
    QTimer::singleShot(0, this, [this] { RefreshActiveBrowser(); });
    ShowBatchStatus(false);
    batch->iStopBtnTarget = false;
    files->iStopBtnTarget = true;
    iBatch = false;
    // Restored after the batch pane has been disconnected, so a text that it left in the shared
    // field is replaced.
    iStatus1->setText(iFileStatusText);
    if (focused) iBrowser2->setFocus();
}

void NBrowserView::ShowBatchStatus(bool batch)
{
    iStatus2->setVisible(!batch);
    iStatus4->setVisible(!batch);
    iStatus2b->setVisible(batch);
    iStatus4b->setVisible(batch);
}

void NBrowserView::SetPathSelector(bool show)
{
    iPath->setVisible(show);
}

// Works on the file pane even in batch mode, so the hidden path bar is right when the file view
// returns. A pane that is neither remote nor local leaves the bar and the history as they are.
void NBrowserView::FolderChanged()
{
    NFileBrowser* pane = iFBrowser.get();
    if (pane->Type() == BT_REMOTE) {
        if (!pane->iRemotePath.empty()) {
            // Without a client or connection info, path type and protocol fall back to 0.
            const int type = pane->Ftp() ? pane->Ftp()->iPathType : 0;
            const int protocol = pane->ConnectInfo() ? pane->ConnectInfo()->iProtocol : 0;
            const QString path = QString::fromStdString(pane->iRemotePath);
            // A remote path enters the history only if the bar reports true for it; a local path
            // is added unconditionally.
            if (iPath->SetRemotePath(path, type, protocol)) iBackFwd->AddPath(path);
        } else if (pane->ConnectInfo() != nullptr) {
            // Not in a folder yet: the bar names the server.
            iPath->setPathComponentCells(
                {{NFileBrowser::ServerTitle(*pane->ConnectInfo()), QIcon(), QString(), false, {}, {}}});
        }
    } else if (pane->Type() == BT_LOCAL) {
        const QString path = QString::fromStdString(pane->iCurrentPathString().value_or(std::string()));
        iPath->SetLocalPath(path);
        iBackFwd->AddPath(path);
    }
    // A remote pane can go up from "/pub" but not from "/" or from an empty path, which means no
    // folder yet. Other panes only need to have a current path.
    iUp->setEnabled(pane->Type() == BT_REMOTE ? pane->iRemotePath != "/" && !pane->iRemotePath.empty()
                                              : pane->iCurrentPathString().has_value());
}

// "C" shows as "C:"; an empty letter clears, disables and hides the button.
void NBrowserView::SetDosDrive(const QString& letter)
{
    iDrive->setText(letter.isEmpty() ? QString() : letter + QLatin1Char(':'));
    iDrive->setEnabled(!letter.isEmpty());
    iDrive->setVisible(!letter.isEmpty());
}

// The button exists only while shown. Clearing the pointer after the delete lets a later call make
// a new one, and asking twice for the same state changes nothing.
void NBrowserView::SetZipUploadButton(bool shown)
{
    if (!shown) {
        delete iZipUploadBtn;
        iZipUploadBtn = nullptr;
        return;
    }
    if (iZipUploadBtn != nullptr) return;
    iZipUploadBtn = new QToolButton(this);
    iZipUploadBtn->setAutoRaise(true);
    iZipUploadBtn->setFocusPolicy(Qt::NoFocus);
    iZipUploadBtn->setObjectName(QStringLiteral("upload0b"));
    iZipUploadBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    iZipUploadBtn->setToolTip(QString::fromStdString(PLocalization::LookupUTF8("UploadZip3")));
    // The position is looked up from the up button: back is 0, forward 1, up 2, so the new button
    // goes in at 3 and pushes the drive button to 4.
    iTopRow->insertWidget(iTopRow->indexOf(iUp) + 1, iZipUploadBtn);
    connect(iZipUploadBtn, &QToolButton::clicked, this, [this] {
        if (NPaneDelegate* document = iFBrowser->Delegate()) document->UploadZipFile(iFBrowser.get());
    });
}

// Any name counts as a transfer, even "pauseIco", and an unknown one gets the down arrow.
// localVolume matters only for an empty name: true gives the drive icon, false an empty icon.
void NBrowserView::SetTransferIcon(const QString& name, bool localVolume)
{
    pIconName = name;
    iInTransfer = !name.isEmpty();
    // SP_CustomBase serves as the mark for no icon; it is not one of the style's own pixmaps.
    QStyle::StandardPixmap image = QStyle::SP_CustomBase;
    if (name == QLatin1String("connectIco"))
        image = QStyle::SP_DriveNetIcon;
    else if (name == QLatin1String("listIco"))
        image = QStyle::SP_FileDialogListView;
    else if (name == QLatin1String("pauseIco"))
        image = QStyle::SP_MediaPause;
    else if (!name.isEmpty())
        image = QStyle::SP_ArrowDown;
    else if (localVolume)
        image = QStyle::SP_DriveHDIcon;
    pIcon = image == QStyle::SP_CustomBase ? QIcon() : style()->standardIcon(image);
    update();
}
