// The status bar of a pane: the placard, the first and second status texts,
// the progress bar that the pane's own commands share with the transfer
// queue and the stop button.
#include <QLabel>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

#include "browser/NBrowserView.h"
#include "browser/NClickableTextField.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/NPaneDelegate.h"
#include "browser/NPaneProgressState.h"
#include "browser/NTypeHeadOutline.h"
#include "engine/FileInfoClass.h"
#include "engine/ftp/ROzoClient.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PDelayedCalls.h"
#include "transfers/NStatusRecords.h"
#include "browser/NPaneTabs.h"
#include "platform/ui/KtProgressBar.h"
#include "NFormat.h"

using tarvo::foundation::UserDefaults;

// Both are static, so one theme holds for all panes. Theme() takes the override first, then asks
// the source, and gives 0 when neither is set.
std::optional<int> NFileBrowser::sThemeOverride;
std::function<int()> NFileBrowser::sThemeSource;

namespace {

// A localised format: its conversions (%@, %d, %lu, %qu, %s and the like)
// take the arguments in order.
QString Format(const QString& pattern, const QStringList& args)
{
    static const QRegularExpression conversion(QStringLiteral("%(@|l{0,2}[dui]|q[du]|s)"));
    QString out;
    qsizetype from = 0;
    int next = 0;
    auto it = conversion.globalMatch(pattern);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += pattern.mid(from, match.capturedStart() - from);
        // Conversions beyond the last argument stay as written, and surplus arguments are dropped:
        // "%@ of %@" with only "3" gives "3 of %@".
        out += next < args.size() ? args[next++] : match.captured();
        from = match.capturedEnd();
    }
    return out + pattern.mid(from);
}

void SetClickable(QLabel* field, bool clickable)
{
    // qobject_cast gives null for a null field and for a plain QLabel, so callers may pass either.
    if (auto* status = qobject_cast<NClickableTextField*>(field)) status->SetClickable(clickable);
}

// The key for the delayed hiding of the progress box. RunProgressStep schedules under it and the
// transfer start and finish cancel under it, so they must share it.
constexpr const char* kTurnOff = "TurnOffProgressWithDelay";

} // namespace

int NFileBrowser::Theme()
{
    if (sThemeOverride) return *sThemeOverride;
    return sThemeSource ? sThemeSource() : 0;
}

// ---- wiring and plain actions ----

void NFileBrowser::SetStatusControls(QLabel* status, QLabel* placard, NMainProgress* progress,
                                     QLabel* progStatus, QLabel* status4, QToolButton* stopBtn)
{
    iStatus = status;
    iPlacard = placard;
    iProgress = progress;
    iProgStatus = progStatus;
    iStatus4 = status4;
    iStopBtn = stopBtn;
    if (iProgress != nullptr) {
        iProgress->setIFat(false);
        iProgress->setIOutline(true);
        iProgress->setIColorC(QColor::fromRgbF(0.11f, 0.52f, 0.96f, 1.0f));
    }
    if (iStopBtn != nullptr)
        connect(iStopBtn, &QToolButton::clicked, this, [this] {
            // The target is tested at each click, not when connecting, so it may be set or cleared
            // later.
            if (iStopBtnTarget) StopBtnAction();
        });
    SetClickable(iStatus4, false);
    if (iBrowser2 != nullptr) SetNewColumnsViewAndFit(true);
}

QWidget* NFileBrowser::ProgressBox() const
{
    // The box is the widget around the bar; hiding it also hides whatever else is laid out inside.
    return iProgress != nullptr ? iProgress->parentWidget() : nullptr;
}

void NFileBrowser::setIStopBtnEnabled(bool flag)
{
    // The flag is kept even when the pane has no button.
    iStopBtnShown = flag;
    if (iStopBtn != nullptr) iStopBtn->setVisible(flag);
}

void NFileBrowser::TurnOffProgressWithDelay()
{
    if (QWidget* box = ProgressBox()) box->hide();
    setIStopBtnEnabled(false);
}

void NFileBrowser::ClearTimeStrings()
{
    for (QLabel* field : {iRateStat, iTimeStat, iLeftStat})
        if (field != nullptr) field->clear();
}

void NFileBrowser::SetAbortMode(const QString& key)
{
    ClearTimeStrings();
    SetStatusText(QString::fromStdString(PLocalization::LookupUTF8(key.toUtf8().constData())));
    if (iBrowserTab != nullptr) iBrowserTab->SetProgressValue(-1);
    SetTransferIcon("pauseIco");
}

void NFileBrowser::RememberTransferIcon()
{
    pTransImage = iBrowserTab != nullptr ? iBrowserTab->pIconName : QString();
}

void NFileBrowser::SetTransferIcon(const char* image)
{
    if (iBrowserTab == nullptr) return;
    QString name = image != nullptr ? QString::fromUtf8(image) : QString();
    // A null image ends the busy mark. Only a local pane with a current path then passes true; the
    // volume list has no path and passes false.
    const bool local = image == nullptr && iType == BT_LOCAL && iCurrentPathString().has_value();
    iBrowserTab->SetTransferIcon(name, local);
    if (iTabs != nullptr) iTabs->SetBusyTab(image != nullptr, this);
}

void NFileBrowser::SetTabTitle(const QString& title)
{
    if (iTabs != nullptr) iTabs->SetTitleForTabWithBrowser(this, title);
}

QString NFileBrowser::ServerTitle(const CServerInfo& server)
{
    // The short name wins, then the full name, then the address. The title is empty when all three
    // are.
    QString title = QString::fromStdString(PStringToUTF8(server.iShortName.Get()));
    if (title.isEmpty()) title = QString::fromStdString(PStringToUTF8(server.iName.Get()));
    if (title.isEmpty()) title = QString::fromUtf8(server.iAddr.Value != nullptr ? server.iAddr.Value : "");
    return title;
}

void NFileBrowser::StopBtnAction()
{
    if (iDelegate == nullptr) return;
    // A remote or batch pane stops its queue tasks or its connection, depending on who holds the
    // progress bar, and leaves the button showing. A local archive job in such a pane falls
    // through to the local stop, which hides the button at once.
    if ((iType == BT_REMOTE || iType == BT_BATCH) && !iLocalZipInProgress) {
        if (iProgressState == NPaneProgressState::kQueue)
            iDelegate->StopTasks(this);
        else
            iDelegate->StopFtp(this);
        return;
    }
    iDelegate->StopLocal(this);
    setIStopBtnEnabled(false);
}

// ---- status texts ----

void NFileBrowser::SetStatusText(const QString& text)
{
    if (iStatus != nullptr) iStatus->setText(text);
    // The signal goes out even without a label, so listeners still get the text.
    emit StatusChanged(text);
}

QString NFileBrowser::Status() const
{
    return iStatus != nullptr ? iStatus->text() : QString();
}

// Fills the placard from the selected rows: their count, the number of rows and the total of their
// record sizes. A single selected volume shows its free space and capacity instead.
void NFileBrowser::SetPlacardInfo()
{
    if (iPlacard == nullptr) return;
    if (iCanCrash) {
        iPlacard->clear();
        return;
    }
    uint64_t total = 0;
    bool upDir = false;
    FileInfoClass* last = nullptr;
    const std::vector<int64_t> indexes = SelectedRowIndexes();
    for (int64_t index : indexes) {
        NFileBrowserRow* row = RowAtIndex(index);
        FileInfoClass* record = row != nullptr ? row->iItemID() : nullptr;
        if (record == nullptr) continue;
        total += record->iSize;
        // The row that leads up is not counted as an item: ".." selected with two files gives a
        // count of 2. It also never becomes the record tested for a volume.
        if (row->iName == QLatin1String(".."))
            upDir = true;
        else
            last = record;
    }
    const size_t selected = indexes.size() - (upDir ? 1 : 0);
    const bool theme1 = Theme() == 1;
    // The two volume texts share the placard and the fourth label; theme 1 swaps their places.
    if (indexes.size() == 1 && last != nullptr && (last->iAttrib & WENX_ATTR_VOLUME) != 0) {
        const QStorageInfo volume(QString::fromUtf8(last->iPath.Value != nullptr ? last->iPath.Value : "/"));
        // QStorageInfo reports -1 for a volume it can't read. Clamping to 0 keeps the unsigned
        // cast from making that an enormous size.
        const QString free = ConvertSize(static_cast<uint64_t>(std::max<qint64>(0, volume.bytesAvailable())));
        const QString capacity = ConvertSize(static_cast<uint64_t>(std::max<qint64>(0, volume.bytesTotal())));
        const QString freeText = theme1 ? L("FreeSpace") + ' ' + free : Format(L("FreeStr"), {free});
        const QString capacityText = L("Capacity") + ' ' + capacity;
        iPlacard->setText(theme1 ? freeText : capacityText);
        if (iStatus4 != nullptr) iStatus4->setText(theme1 ? capacityText : freeText);
        return;
    }
    const int64_t rows = NumberOfRows();
    if (rows <= 0) {
        iPlacard->clear();
        return;
    }
    const QString size = ConvertSize(total);
    const QString count = QString::number(selected);
    const QString all = QString::number(rows);
    // Theme 1 puts the size in the fourth label. Otherwise the placard holds everything, and a
    // total of 0 picks the format without a size.
    if (theme1) {
        iPlacard->setText(count + ' ' + L("OfStr") + ' ' + all);
        if (iStatus4 != nullptr) iStatus4->setText(size);
    } else if (total > 0) {
        iPlacard->setText(Format(L("OfStr3"), {count, all, size}));
    } else {
        iPlacard->setText(Format(L("OfStr2"), {count, all}));
    }
}

void NFileBrowser::SetPlacardInfo2(bool flag)
{
    SetPlacardInfo2(flag, Ftp());
}

void NFileBrowser::SetPlacardInfo2(bool flag, const ROzoClient* client)
{
    if (iStatus4 == nullptr) return;
    // A local folder shows its free space whatever the flag says. Past this block only a remote
    // pane with the flag set and a client changes the label.
    if (iType == BT_LOCAL && iCurrentPathString()) {
        const QStorageInfo volume(QString::fromStdString(*iCurrentPathString()));
        const auto free = static_cast<uint64_t>(std::max<qint64>(0, volume.bytesAvailable()));
        iStatus4->setText(Format(L("FreeStr"), {ConvertSize(free)}));
        iStatus4->setToolTip(QString());
        return;
    }
    if (iType != BT_REMOTE || !flag || client == nullptr) return;
    iStatus4->setToolTip(QString());
    QString text = QString::fromUtf8(client->iHostAddressText);
    if (text.isEmpty() && client->iServerInfo != nullptr && client->iServerInfo->iAddr.Value != nullptr) {
        const QString address = QString::fromUtf8(client->iServerInfo->iAddr.Value);
        // QUrl reads a bare "example.org/pub" as a path with no host, so a scheme is put in front;
        // the host is then "example.org". If no host comes out, the address is shown whole.
        const QUrl url(address.contains(QLatin1String("://")) ? address : QStringLiteral("ftp://") + address);
        text = url.isValid() && !url.host().isEmpty() ? url.host() : address;
    }
    iStatus4->setText(text);
}

// Hands the visible status label to the queue. iStatus is turned to a hidden copy with the same
// text, so the pane's own messages go on being stored there without overwriting the queue's. A
// second call returns early; otherwise the copy would be taken for the original.
void NFileBrowser::SetOrigStatus()
{
    if (iOrigStatus != nullptr || iStatus == nullptr) return;
    iOrigStatus = iStatus;
    iDetachedStatus = std::make_unique<QLabel>();
    iDetachedStatus->setGeometry(iOrigStatus->geometry());
    iDetachedStatus->setText(iOrigStatus->text());
    iStatus = iDetachedStatus.get();
    if (iProgStatus != nullptr) iProgStatus->show();
    SetClickable(iOrigStatus, true);
}

void NFileBrowser::SetStatus()
{
    if (iOrigStatus == nullptr) return;
    // iStatus must point at the visible label again before the copy is destroyed, or it would
    // dangle. The copy's text is lost and the label starts empty.
    iStatus = iOrigStatus;
    iOrigStatus = nullptr;
    iDetachedStatus.reset();
    SetClickable(iStatus, false);
    iStatus->clear();
    if (iProgStatus != nullptr) iProgStatus->hide();
}

// ---- progress ----

void NFileBrowser::RunProgressStep(uint32_t actions, bool restoreIndeterminate, bool animate)
{
    using P = NPaneProgressState;
    // Carries out the action bits chosen by NPaneProgressState. The bits are tested in a fixed
    // order, whatever their values, so later actions build on the label and bar left by earlier
    // ones.
    NMainProgress* bar = iProgress;
    const auto has = [actions](uint32_t action) { return (actions & action) != 0; };
    // Saves the queue's text while the pane's own command takes the label; kRestoreQueue puts it
    // back.
    if (has(P::kKeepQueueText) && OnScreenStatus() != nullptr)
        iOrigStatusValueWhenAnimated = OnScreenStatus()->text();
    if (has(P::kResetBar)) {
        if (bar != nullptr) {
            bar->setIndeterminate(false);
            bar->setDoubleValue(0);
            bar->show();
        }
        iOrigStatusValueWhenAnimated.clear();
        iProgressValueWhenAnimated = 0;
    }
    if (has(P::kSetOrigStatus)) SetOrigStatus();
    if (has(P::kClearTexts)) {
        if (iProgStatus != nullptr) iProgStatus->clear();
        iTransRate.clear();
        iTmLeftStr.clear();
        iOrigStatusString.reset();
    }
    if (has(P::kSetStatus)) SetStatus();
    if (has(P::kRestoreQueue)) {
        // The label must belong to the queue again before the saved text is written.
        // SetBrowserProgress kept that text and the bar value current in the meantime.
        SetOrigStatus();
        if (OnScreenStatus() != nullptr) OnScreenStatus()->setText(iOrigStatusValueWhenAnimated);
        iOrigStatusValueWhenAnimated.clear();
        if (bar != nullptr) {
            bar->AcceptNextValue();
            bar->setIndeterminate(restoreIndeterminate);
            bar->setDoubleValue(iProgressValueWhenAnimated);
            // A delayed switch to stripes left over from before would otherwise override the value
            // just restored.
            bar->RemoveDelayedIndeterminate();
        }
    }
    if (has(P::kAnimateBar) && bar != nullptr) bar->setIndeterminate(animate);
    // The label can be clicked only while the bar is not animated.
    if (has(P::kClickable)) SetClickable(OnScreenStatus(), !animate);
    if (has(P::kHideProgressText) && iProgStatus != nullptr) iProgStatus->hide();
    if (has(P::kHideStop)) setIStopBtnEnabled(false);
    if (has(P::kRemoveDelayed) && bar != nullptr) bar->RemoveDelayedIndeterminate();
    if (has(P::kDeterminate) && bar != nullptr) bar->setIndeterminate(false);
    if (has(P::kFullThenOff)) {
        if (bar != nullptr) bar->setDoubleValue(1.0);
        // The full bar stays visible for half a second before the box and the stop button go.
        PDelayedCalls::Perform(this, kTurnOff, 0.5, [this] { TurnOffProgressWithDelay(); });
    }
    // Only the box is hidden here; the stop button has its own bit, kHideStop.
    if (has(P::kHideNow) && ProgressBox() != nullptr) ProgressBox()->hide();
}

void NFileBrowser::TransferStartedFromTM(bool fromQueue, bool animate)
{
    setIStopBtnEnabled(true);
    if (QWidget* box = ProgressBox()) box->show();
    // A hide still pending from the previous transfer would otherwise fire within half a second
    // and remove the box and button of this one.
    PDelayedCalls::Cancel(this, kTurnOff);
    // Read before RunProgressStep changes the bar, because the next state may need to know whether
    // it was striped.
    const bool striped = iProgress != nullptr && iProgress->isIndeterminate();
    const NPaneProgressState::Step step =
        NPaneProgressState::Start(iProgressState, fromQueue, animate, striped);
    iProgressState = step.state;
    RunProgressStep(step.actions, step.indeterminate, animate);
}

void NFileBrowser::TransferFinishedFromTM(bool fromQueue, const NStatusForObject* values)
{
    PDelayedCalls::Cancel(this, kTurnOff);
    // Complete means no active items and all bytes moved: 0 active with 500 of 500 is complete,
    // 300 of 500 is not. Without a record the transfer counts as incomplete.
    const bool complete =
        values != nullptr && values->iValues[NStatusForObject::kActiveItems] == 0 &&
        values->iValues[NStatusForObject::kTransferred] == values->iValues[NStatusForObject::kTotalBytes];
    const bool striped = iProgress != nullptr && iProgress->isIndeterminate();
    const NPaneProgressState::Step step =
        NPaneProgressState::Finish(iProgressState, fromQueue, complete, striped);
    iProgressState = step.state;
    RunProgressStep(step.actions, step.indeterminate, false);
}

namespace {

// The queue's text for the pane: the transfer's name, or its counts and bytes.
QString QueueText(const NStatusForObject& record)
{
    if (NClickableTextField::SecondVersion()) return record.iName;
    return ConvertBytesStatus(record.iValues.data(), nullptr, true);
}

} // namespace

void NFileBrowser::SetBrowserProgress(const NStatusForObject* record, bool waiting)
{
    if (record == nullptr) return;
    using S = NStatusForObject;
    const auto& v = record->iValues;
    // An empty total gives 0 instead of a division by zero; 250 of 1000 bytes gives 0.25.
    const double fraction =
        v[S::kTotalBytes] > 0 ? static_cast<double>(v[S::kBytesDone]) / v[S::kTotalBytes] : 0;
    const bool allWait = v[S::kActiveItems] == v[S::kWaitingRows];
    // While the pane's own command holds the bar, the queue's progress is only remembered, and
    // RunProgressStep shows it once the bar returns to the queue.
    if (NPaneProgressState::PaneShows(iProgressState)) {
        iProgressValueWhenAnimated = fraction;
        if (allWait)
            iOrigStatusValueWhenAnimated = L("TransWait");
        else if (!iOrigStatusString)
            iOrigStatusValueWhenAnimated = QueueText(*record);
        return;
    }
    if (v[S::kActiveItems] > 0) {
        // The first record with active items moves the pane into the queue state; later ones only
        // refresh the text.
        if (iProgressState != NPaneProgressState::kQueue) TransferStartedFromTM(true, false);
        ShowQueueStatus(*record);
    } else {
        if (OnScreenStatus() != nullptr) OnScreenStatus()->clear();
        // The record goes along so that the finish can tell a completed queue from a stopped one.
        if (iProgressState == NPaneProgressState::kQueue) TransferFinishedFromTM(true, record);
    }
    if (iProgress == nullptr) return;
    iProgress->setDoubleValue(fraction);
    // A waiting queue turns the bar striped only after one second. The two tests keep repeated
    // reports from restarting that delay, and a report that isn't waiting ends the stripes at
    // once.
    if (!waiting)
        iProgress->setIndeterminate(false);
    else if (!iProgress->isIndeterminate() && !iProgress->DelayedIndeterminatePending())
        iProgress->SetDelayedIndeterminate(1.0);
}

void NFileBrowser::SetCopyProgress(double fraction)
{
    if (iProgress == nullptr) return;
    // A pending switch to stripes would otherwise cover the fraction a moment later.
    iProgress->RemoveDelayedIndeterminate();
    iProgress->setIndeterminate(false);
    iProgress->setDoubleValue(fraction);
}

void NFileBrowser::ShowQueueStatus(const NStatusForObject& record)
{
    using S = NStatusForObject;
    const auto& v = record.iValues;
    QLabel* field = OnScreenStatus();
    // When all active rows wait, only the waiting text is set; the rate and time left keep their
    // last values.
    if (v[S::kActiveItems] == v[S::kWaitingRows]) {
        if (field != nullptr) field->setText(L("TransWait"));
        return;
    }
    if (!iOrigStatusString && field != nullptr) field->setText(QueueText(record));
    // The cap keeps the 32-bit cast from wrapping: 5000000000 bytes per second would otherwise
    // show as 705032704. A rate of 0 leaves the previous text standing.
    if (v[S::kBytesPerSecond] > 0)
        iTransRate =
            ConvertTransRate(static_cast<uint32_t>(std::min<uint64_t>(v[S::kBytesPerSecond], 0xFFFFFFFDu)));
    if (v[S::kSecondsLeft] > 0) {
        // The time text holds up to 65535 s; a longer wait shows that much.
        const uint64_t seconds = static_cast<uint32_t>(v[S::kSecondsLeft] + v[S::kEstimated]);
        // Without the cap, the 16-bit cast would turn 70000 s into 4464 s.
        iTmLeftStr = ConvertTimeLeft(static_cast<uint16_t>(std::min<uint64_t>(seconds, 65535)));
    }
    // The dash appears only when there is a rate to put before it; otherwise the time stands
    // alone.
    if (iProgStatus != nullptr)
        iProgStatus->setText(!iTransRate.isEmpty() ? iTransRate + QStringLiteral(" - ") + iTmLeftStr
                                                   : iTmLeftStr);
}
