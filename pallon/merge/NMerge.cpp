/*
 * Carries out marked copy and delete actions from a window-modal sheet. Start builds the rows and
 * opens the dialog; Merge hands the pending rows to MergeThread, which works through ExecuteItem
 * and NMergeFiles and posts results under iPostMutex. On the main thread a timer calls Flush to
 * show them, and a queued MergeThreadFinished joins the thread and decides what the two buttons do
 * next. Entries moved aside gather in one holding folder, which DisposeTempDir sends to the Trash
 * after a finished run or when the sheet ends.
 */
#include "NMerge.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPainter>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTimer>

#include <sys/stat.h>

#include <cstdlib>

#include "NItem.h"
#include "PLDefaults.h"
#include "PLStrings.h"
#include "PallonModule.h"
#include "desktop/PLFileManager.h"
#include "desktop/PLTrash.h"
#include "merge/NMergeFiles.h"
#include "ui_Merge.h"

namespace {

const QString kKeepReplaced = QStringLiteral("overwrittenToTrash");
constexpr int kFolderLengthRole = Qt::UserRole + 1;
enum Column { kLeft = 0, kAction = 1, kRight = 2 };

QString LastComponent(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the whole path is taken. "/a/b" gives "b"; "/a/"
    // would give nothing, so the path comes back as it is.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? path : name;
}

// Where holding folders are made: the cache folder, private to the user.
// Removes the folder and the folders below it that hold nothing else.
void RemoveEmptyFolders(const QString& path)
{
    // Works from the inside out, as rmdir refuses a folder that still holds something: a file in
    // sub/x keeps x, sub and the top folder in place. Links to folders are not entered.
    QDir folder(path);
    for (const QString& name :
         folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
        RemoveEmptyFolders(folder.filePath(name));
    folder.rmdir(path);
}

QString CacheFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

// Paints a name with its folder part in the dimmer text colour.
class NameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int folder = index.data(kFolderLengthRole).toInt();
        if (folder <= 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With the text taken out the style draws only the background and icon; otherwise the name
        // would be painted twice.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QRect rect =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(2, 0, -2, 0);
        const QFontMetrics metrics(opt.font);
        const QString shown = metrics.elidedText(text, Qt::ElideMiddle, rect.width());
        painter->save();
        painter->setFont(opt.font);
        // The folder length counts characters of the full text, so it fits only when nothing was
        // elided. With "sub/a.txt" and a length of 4, "sub/" is drawn dimmed and "a.txt" starts
        // where it ends. A shortened name gets one colour.
        if (shown == text) {
            const QString head = text.left(folder);
            painter->setPen(opt.palette.color(QPalette::PlaceholderText));
            painter->drawText(rect, Qt::AlignVCenter | Qt::AlignLeft, head);
            rect.setLeft(rect.left() + metrics.horizontalAdvance(head));
            painter->setPen(opt.palette.color(QPalette::Text));
            painter->drawText(rect, Qt::AlignVCenter | Qt::AlignLeft, text.mid(folder));
        } else {
            painter->setPen(opt.palette.color(QPalette::Text));
            painter->drawText(rect, Qt::AlignVCenter | Qt::AlignLeft, shown);
        }
        painter->restore();
    }
};

} // namespace

// The rows of the sheet: one per NMergeItem; columns left, action, right.
class NMerge::Table : public QAbstractTableModel {
public:
    Table(NMerge* merge) : QAbstractTableModel(merge), iMerge(merge) {}
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(iMerge->iMergeItems.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= iMerge->iMergeItems.size()) return {};
        const NMergeItem& row = *iMerge->iMergeItems[size_t(index.row())];
        if (index.column() == kAction) {
            if (role == Qt::DecorationRole) return row.iActionImg;
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
            return {};
        }
        const bool left = index.column() == kLeft;
        // An empty optional leaves the cell without text or icon and with a folder length of 0,
        // which sends NameDelegate to its plain painting.
        const std::optional<PLMergeName>& name = left ? row.iANameL : row.iANameR;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return name ? name->PlainText() : QString();
        case Qt::DecorationRole:
            return name ? (left ? row.iImageL : row.iImageR) : QIcon();
        case kFolderLengthRole:
            return name ? name->FolderLength() : 0;
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        if (section == kAction) return PLLocalized(QStringLiteral("action"));
        if (!iMerge->iPLModule) return {};
        return LastComponent(section == kLeft ? iMerge->iPLModule->iLeftPathValue
                                              : iMerge->iPLModule->iRightPathValue);
    }
    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled; }
    void RowChanged(int row) { emit dataChanged(index(row, kAction), index(row, kAction)); }

private:
    NMerge* iMerge;
};

// The dialog is the parent and owns this object, so the deleteLater in SheetEnded removes both.
NMerge::NMerge(QDialog* window) : QObject(window), iWindow(window), iUi(std::make_unique<Ui::Merge>()) {}

// What SetUp relies on is put in place before it: the rows for the model, iWillOverwrite for the
// check box, the module for the headings and the widgets from setupUi. open() returns at once,
// while the sheet is still showing.
NMerge* NMerge::Start(const std::vector<NItem*>& nodes, PallonModule* module)
{
    QWidget* parent = module && module->iDelegate ? module->iDelegate->Window() : nullptr;
    auto* window = new QDialog(parent);
    auto* merge = new NMerge(window);
    for (NItem* node : nodes) {
        merge->iMergeItems.push_back(NMergeItem::MergeItemWithNItem(node, module));
        const int action = node->iCopyTo;
        // A copy replaces something only when the receiving side has an entry: right to left with
        // ITEM_RIGHT_ONLY finds nothing on the left. One overwriting row sets the flag for the
        // whole sheet.
        if ((action == COPY_RIGHT_TO_LEFT && node->iState != ITEM_RIGHT_ONLY) ||
            (action == COPY_LEFT_TO_RIGHT && node->iState != ITEM_LEFT_ONLY))
            merge->iWillOverwrite = true;
        if (action == DELETE_RIGHT || action == DELETE_LEFT) merge->iWillRemove = true;
    }
    merge->iPLModule = module;
    merge->iUi->setupUi(window);
    merge->SetUp();
    window->setWindowModality(Qt::WindowModal);
    window->open();
    return merge;
}

NMerge::~NMerge()
{
    StopThread();
}

// Blocks until the row in progress is finished, as MergeThread looks at iCancelled only between
// rows. Destroying a std::thread that is still joinable would end the program, so the destructor
// depends on this join.
void NMerge::StopThread()
{
    iCancelled = true;
    if (iThread.joinable()) iThread.join();
}

void NMerge::SetUp()
{
    // A second pass would connect the buttons again and make each click act twice.
    if (!iFirstTime) return;
    iFirstTime = false;
    iTableView = iUi->iTableView;
    iProgress = iUi->iProgress;
    iMoveToTrashBtn = iUi->iMoveToTrashBtn;
    iCancelBtn = iUi->iCancelBtn;
    iMergeBtn = iUi->iMergeBtn;
    iStatusImg = iUi->iStatusImg;
    iStatus = iUi->iStatus;

    // The run's progress reaches the sheet at most this often.
    iTick.setInterval(50);
    connect(&iTick, &QTimer::timeout, this, [this] { Flush(); });
    iTable = new Table(this);
    iTableView->setModel(iTable);
    auto* names = new NameDelegate(iTableView);
    iTableView->setItemDelegateForColumn(kLeft, names);
    iTableView->setItemDelegateForColumn(kRight, names);
    iTableView->setIconSize(QSize(16, 16));
    iTableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    iTableView->verticalHeader()->setDefaultSectionSize(20);
    QHeaderView* header = iTableView->horizontalHeader();
    header->setSectionResizeMode(kLeft, QHeaderView::Stretch);
    // Fixed: sizing to contents would ask every row at each result.
    header->setSectionResizeMode(kAction, QHeaderView::Fixed);
    // Room for the heading plus 20 pixels, but at least 56: a heading 30 pixels wide gives 50 and
    // so 56, one of 60 gives 80.
    header->resizeSection(
        kAction,
        qMax(56, header->fontMetrics().horizontalAdvance(PLLocalized(QStringLiteral("action"))) + 20));
    header->setSectionResizeMode(kRight, QHeaderView::Stretch);

    iMoveToTrashBtn->setVisible(iWillOverwrite);
    iMoveToTrashBtn->setText(PLLocalized(QStringLiteral("moveToTrash")));
    // Set before the connection below, so that showing the stored choice does not write it back.
    iMoveToTrashBtn->setChecked(PLDefaults::Shared().Bool(kKeepReplaced));
    connect(iMoveToTrashBtn, &QCheckBox::toggled, this,
            [](bool on) { PLDefaults::Shared().SetBool(kKeepReplaced, on); });
    iMergeBtn->setText(PLLocalized(QStringLiteral("execute")));
    iCancelBtn->setText(PLLocalized(QStringLiteral("cancel")));
    iProgress->setRange(0, 1);
    iProgress->setVisible(false);
    iStatusImg->setVisible(false);

    // What the button does is looked up at the click: MergeThreadFinished changes iMergeAction
    // together with the label, and the connection stays. iCancelBtn works alike through
    // iCancelAction.
    connect(iMergeBtn, &QPushButton::clicked, this, [this] {
        if (iMergeAction == MergeAction::Close)
            CloseAndRecompare();
        else
            Merge();
    });
    connect(iCancelBtn, &QPushButton::clicked, this, [this] {
        if (iCancelAction == CancelAction::ShowTrash)
            ShowTrash();
        else
            Cancel();
    });
    // Escape and the window's close end the sheet too; only Cancel and Close decide the code.
    connect(iWindow, &QDialog::finished, this, [this](int code) { SheetEnded(code); });
}

// Starts the first run or one that goes on after a failure. Running() holds from the thread's
// creation until its join; assigning to a std::thread that is still joinable would end the
// program, hence the check at the top.
void NMerge::Merge()
{
    if (Running()) return;
    iMergeBtn->setEnabled(false);
    iMergeBtn->setText(PLLocalized(QStringLiteral("execute")));
    iMoveToTrashBtn->setVisible(false);
    iStatusImg->setToolTip(QString());
    iStatusImg->setVisible(false);
    iProgress->setRange(0, 0);
    iProgress->setVisible(true);
    iStatus->clear();
    iStatus->setVisible(true);
    iCancelBtn->setText(PLLocalized(QStringLiteral("abort")));
    iCancelBtn->setEnabled(true);
    iCancelBtn->setVisible(true);
    iCancelAction = CancelAction::Cancel;
    iError.clear();
    iCancelled = false;
    iKeepReplaced = PLDefaults::Shared().Bool(kKeepReplaced);
    // Rows still at -1 have not been tried. They are collected here because iStatus is written on
    // the main thread. After row 2 of rows 0 to 4 fails it stands at 0, so the next run takes rows
    // 3 and 4.
    std::vector<int> pending;
    for (size_t i = 0; i < iMergeItems.size(); ++i)
        if (iMergeItems[i]->iStatus == -1) pending.push_back(int(i));
    const bool holding = (iWillOverwrite && iKeepReplaced) || iWillRemove;
    iTick.start();
    iThread = std::thread([this, pending = std::move(pending), cache = holding ? CacheFolder() : QString()] {
        MergeThread(pending, cache);
    });
}

// Writes iTempDir and iError without a lock, because the main-thread methods here read them only
// after the join. iKept and the posted values are shared during the run and need iPostMutex.
void NMerge::MergeThread(const std::vector<int>& pending, const QString& cacheFolder)
{
    NMergeFiles fm;
    int failed = -1;
    // One holding folder for the sheet: a later run keeps using it.
    if (!cacheFolder.isEmpty() && iTempDir.isEmpty()) {
        QByteArray name = QFile::encodeName(cacheFolder + QStringLiteral("/merge-XXXXXX"));
        if (::mkdtemp(name.data())) {
            iTempDir = QFile::decodeName(name);
        } else {
            fm.iError = QStringLiteral("%1: %2").arg(QFile::decodeName(name),
                                                     QString::fromLocal8Bit(strerror(errno)));
            if (!pending.empty()) failed = pending.front();
            // The failure is charged to the first pending row: row 4 posts -5. With nothing
            // pending, failed stays -1 and 0 is posted, which UpdateItem ignores.
            const int v = -(failed + 1);
            PostRow(v);
        }
    }
    for (const int index : pending) {
        if (failed >= 0 || iCancelled) break;
        const bool ok = ExecuteItem(*iMergeItems[size_t(index)], fm);
        if (!ok) failed = index;
        const int v = ok ? index + 1 : -(index + 1);
        PostRow(v);
    }
    if (failed >= 0) iError = fm.iError;
    // Queued, so that it runs in the main thread's event loop, where the widgets may be touched
    // and this thread can be joined.
    QMetaObject::invokeMethod(
        this, [this, failed] { MergeThreadFinished(failed); }, Qt::QueuedConnection);
}

void NMerge::PostStatus(const QString& text)
{
    const std::lock_guard<std::mutex> lock(iPostMutex);
    iPostedStatus = text;
}

void NMerge::PostRow(int v)
{
    const std::lock_guard<std::mutex> lock(iPostMutex);
    iPostedRows.push_back(v);
}

// Swaps the posted values out under the lock and touches the widgets after releasing it, so that
// drawing does not hold up the merge thread. Row results queue up, but of several status texts
// posted between two ticks only the last is shown.
void NMerge::Flush()
{
    std::vector<int> rows;
    QString status;
    {
        const std::lock_guard<std::mutex> lock(iPostMutex);
        rows.swap(iPostedRows);
        status.swap(iPostedStatus);
    }
    if (!status.isEmpty() && !iCancelled) iStatus->setText(status);
    for (const int v : rows)
        UpdateItem(v);
}

bool NMerge::ExecuteItem(const NMergeItem& item, NMergeFiles& fm)
{
    const auto plain = [](const std::optional<PLMergeName>& name) {
        return name ? name->PlainText() : QString();
    };
    QString source, target, rel;
    switch (item.iAction) {
    case COPY_LEFT_TO_RIGHT:
        source = item.iPathL, target = item.iPathR, rel = plain(item.iANameL);
        break;
    case COPY_RIGHT_TO_LEFT:
        source = item.iPathR, target = item.iPathL, rel = plain(item.iANameR);
        break;
    case DELETE_RIGHT:
        source = item.iPathR, rel = plain(item.iANameR);
        break;
    case DELETE_LEFT:
        source = item.iPathL, rel = plain(item.iANameL);
        break;
    default:
        fm.iError = QStringLiteral("No merge action");
        return false;
    }
    if (source.isEmpty()) {
        fm.iError = QStringLiteral("No path");
        return false;
    }
    PostStatus(LastComponent(source));
    // The entry keeps its relative path, so sub/a.txt lands in sub/a.txt under iTempDir and equal
    // names from different folders do not collide. An empty keepAt means that nothing is held.
    const QString keepAt =
        iTempDir.isEmpty() || rel.isEmpty() ? QString() : iTempDir + QLatin1Char('/') + rel;
    if (item.iAction == COPY_LEFT_TO_RIGHT || item.iAction == COPY_RIGHT_TO_LEFT) {
        if (target.isEmpty()) {
            fm.iError = QStringLiteral("No target path");
            return false;
        }
        const bool copied = fm.CopyOver(source, target, keepAt);
        // Noted even when the copy failed, because CopyOver may have moved the old target aside
        // before that; NoteKept checks whether something lies at keepAt.
        NoteKept(keepAt, target);
        return copied;
    }
    // An entry that is already gone counts as deleted.
    if (!NMergeFiles::Exists(source)) return true;
    if (!keepAt.isEmpty()) {
        const bool moved =
            fm.MakePath(keepAt.left(keepAt.lastIndexOf(QLatin1Char('/')))) && fm.Move(source, keepAt);
        NoteKept(keepAt, source);
        return moved;
    }
    QString error;
    if (PLTrash::MoveToTrash(source, nullptr, &error)) return true;
    fm.iError = error;
    return false;
}

void NMerge::NoteKept(const QString& keptAt, const QString& place)
{
    if (keptAt.isEmpty() || !NMergeFiles::Exists(keptAt)) return;
    const std::lock_guard<std::mutex> lock(iPostMutex);
    iKept.emplace_back(keptAt, place);
}

void NMerge::UpdateItem(int v)
{
    // The offset of 1 gives row 0 a sign too: 3 is row 2 done, -1 is row 0 failed, and 0 gives row
    // -1 and is dropped.
    const int row = (v < 0 ? -v : v) - 1;
    if (row < 0 || size_t(row) >= iMergeItems.size() || !iPLModule) return;
    NMergeItem& item = *iMergeItems[size_t(row)];
    item.iStatus = v > 0 ? 1 : 0;
    item.iActionImg = iPLModule->ImageNamed(v > 0 ? QStringLiteral("ok16") : QStringLiteral("error16"));
    iTable->RowChanged(row);
}

void NMerge::SetStatusImage(const QString& name, const QString& tip)
{
    const QPixmap image = iPLModule ? iPLModule->ImageNamed(name) : QPixmap();
    iStatusImg->setPixmap(image);
    iStatusImg->setToolTip(tip);
    iStatusImg->setVisible(true);
}

void NMerge::MergeThreadFinished(int failed)
{
    const bool cancelled = iCancelled;
    // SheetEnded may have joined the thread before this queued call arrives, hence the check.
    // After the join no more results can be posted, so the Flush below picks up whatever came
    // after the last tick.
    if (iThread.joinable()) iThread.join();
    iTick.stop();
    Flush();
    iProgress->setRange(0, 1);
    iProgress->setVisible(false);
    // The holding folder stays after a failure, since a later run goes on filling it; SheetEnded
    // disposes of it if none follows.
    if (failed >= 0) {
        iStatus->setText(PLFormat(QStringLiteral("copyErr"), {iMergeItems[size_t(failed)]->iName}));
        SetStatusImage(QStringLiteral("error16"), iError);
        iMergeBtn->setText(PLLocalized(QStringLiteral("continue")));
        iMergeBtn->setEnabled(true);
        iMergeAction = MergeAction::Merge;
        iCancelBtn->setText(PLLocalized(QStringLiteral("cancel")));
        iCancelBtn->setEnabled(true);
        iCancelAction = CancelAction::Cancel;
        return;
    }
    iStatus->setText(PLLocalized(cancelled ? QStringLiteral("procAbort") : QStringLiteral("mergeCompleted")));
    SetStatusImage(cancelled ? QStringLiteral("cancel16") : QStringLiteral("ok16"), QString());
    iMergeBtn->setText(PLLocalized(QStringLiteral("close")));
    iMergeBtn->setEnabled(true);
    iMergeAction = MergeAction::Close;
    iCancelBtn->setVisible(false);
    if (!iWillRemove && !iKeepReplaced) return;
    DisposeTempDir();
    if (iTrash.isEmpty()) return;
    iCancelBtn->setText(PLLocalized(QStringLiteral("showTrashed")));
    iCancelBtn->setEnabled(true);
    iCancelBtn->setVisible(true);
    iCancelAction = CancelAction::ShowTrash;
}

void NMerge::DisposeTempDir()
{
    // SheetEnded calls this again after a completed run; the flag then ends it here. A failure
    // below takes the flag back, so that the later call tries once more.
    if (iTempDisposed || iTempDir.isEmpty()) return;
    QDir folder(iTempDir);
    if (!folder.exists()) return;
    iTempDisposed = true;
    if (folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        folder.rmdir(iTempDir);
        return;
    }
    // Each entry goes to the Trash as coming from the place it was moved
    // from, so that restoring it puts it back there.
    std::vector<std::pair<QString, QString>> kept;
    {
        const std::lock_guard<std::mutex> lock(iPostMutex);
        kept.swap(iKept);
    }
    QString error;
    for (size_t i = 0; i < kept.size() && error.isEmpty(); ++i) {
        const auto& [keptAt, place] = kept[i];
        QString uri;
        if (!NMergeFiles::Exists(keptAt)) continue;
        if (PLTrash::MoveToTrashFrom(keptAt, place, &uri, &error)) {
            iTrash = uri.isEmpty() ? QStringLiteral("trash:///") : uri;
        } else {
            // The rest wait for a later try.
            const size_t from = NMergeFiles::Exists(keptAt) ? i : i + 1;
            const std::lock_guard<std::mutex> lock(iPostMutex);
            // Puts back what did not get through: if b of a, b, c fails and still lies there, b
            // and c return; if b has left, only c does.
            iKept.insert(iKept.begin(), kept.begin() + ptrdiff_t(from), kept.end());
        }
    }
    // Moving the entries out leaves their parent folders behind. If the holding folder survives
    // this step, something is still in it.
    RemoveEmptyFolders(iTempDir);
    if (error.isEmpty() && folder.exists()) {
        // Entries no run recorded go as the folder they lie in.
        QString uri;
        if (PLTrash::MoveToTrash(iTempDir, &uri, &error))
            iTrash = uri.isEmpty() ? QStringLiteral("trash:///") : uri;
    }
    if (error.isEmpty()) return;
    // What is left stays in the cache folder; say where.
    iTempDisposed = false;
    SetStatusImage(QStringLiteral("error16"), error + QStringLiteral(" (") + iTempDir + QLatin1Char(')'));
}

// During a run this only asks for the stop: the row in progress is completed first, and
// MergeThreadFinished sets the buttons afterwards. With no run it ends the sheet.
void NMerge::Cancel()
{
    if (Running()) {
        iCancelled = true;
        iCancelBtn->setEnabled(false);
        iProgress->setRange(0, 1);
        iStatus->setText(PLLocalized(QStringLiteral("aborting")));
        SetStatusImage(QStringLiteral("cancel16"), QString());
        return;
    }
    iWindow->done(kEndCancel);
}

void NMerge::CloseAndRecompare()
{
    iWindow->done(kEndRecompare);
}

void NMerge::ShowTrash()
{
    // iTrash only tells here that something arrived; what opens is the top of the Trash, not the
    // item.
    if (!iTrash.isEmpty()) PLFileManager::ShowFolders({QStringLiteral("trash:///")});
}

// Reached through the dialog's finished signal. The thread must be joined before DisposeTempDir
// reads what it wrote, and the window goes by deleteLater because this runs inside its own signal.
void NMerge::SheetEnded(int code)
{
    StopThread();
    // What a failed run moved aside is not left hidden in the cache folder.
    DisposeTempDir();
    QPointer<PallonModule> module = iPLModule;
    // The comparison starts from the event loop, after this handler has returned, and is dropped
    // if the module is gone by then. Escape ends the dialog with code 0 and compares nothing.
    if (code == kEndRecompare && module)
        QTimer::singleShot(0, module, [module] {
            if (module) module->Compare(0);
        });
    iWindow->deleteLater();
}
