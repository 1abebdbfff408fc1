// The hex document's find banner (find, replace, replace-all) and its jump
// and move-selection banners.
#include "BaseDataDocument.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include "CByteCount.h"
#include "CFindReplace.h"
#include "HFFindReplaceOperationView.h"
#include "HFTextField.h"
#include "hexview/NHexController.h"

namespace {

void Beep()
{
    QApplication::beep();
}

// Converts the hex view's ranges to the type that MovingRangesIsValid takes, in the same order.
std::vector<CByteRange> ByteRanges(const std::vector<HFRange>& ranges)
{
    std::vector<CByteRange> out;
    for (const HFRange& r : ranges)
        out.push_back({r.location, r.length});
    return out;
}

} // namespace

// Looks only at the view now in the banner; an operation whose view is off screen does not count
// here.
bool BaseDataDocument::BannerRunsOperation() const
{
    return iOperationView && iOperationView->operationIsRunning();
}

// Returns null until the find view has been created, so callers need no separate check for that
// view.
HFTextField* BaseDataDocument::FindField(const char* name) const
{
    return iFindReplaceView ? iFindReplaceView->viewNamed<HFTextField>(QString::fromLatin1(name)) : nullptr;
}

// If the find view is already in the banner, it just gets the focus. If another view is there, it
// is slid out first, unless it is the save view. Otherwise the find view is created if needed and
// slid in.
void BaseDataDocument::showFindPanel()
{
    if (iOperationView && iOperationView == iFindReplaceView) {
        HFTextField* search = FindField("searchField");
        saveFirstResponderIfNotInBannerAndThenSetItTo(search);
        search->selectAll();
        return;
    }
    if (iOperationView) {
        if (canSwitchToNewBanner())
            hideBannerFirstThenDo([this] { showFindPanel(); });
        else
            Beep();
        return;
    }
    // Built once and then reused, so the signals are connected a single time and the fields keep
    // their text between showings.
    if (!iFindReplaceView) {
        iFindReplaceView = static_cast<HFFindReplaceOperationView*>(
            newOperationViewForNibName(QStringLiteral("FindReplaceBanner"), QStringLiteral("Finding")));
        for (HFTextField* field : {iFindReplaceView->findField(), iFindReplaceView->replaceField()})
            connect(field, &QLineEdit::returnPressed, this, [this] { findNext(); });
        // These numbers must match the cases in performFindReplaceActionFromSelectedSegment.
        const std::pair<const char*, int> segments[] = {{"replaceAllButton", 0},
                                                        {"replaceButton", 1},
                                                        {"replaceAndFindButton", 2},
                                                        {"findPreviousButton", 3},
                                                        {"findNextButton", 4}};
        for (const auto& [name, segment] : segments)
            connect(iFindReplaceView->viewNamed<QAbstractButton>(QString::fromLatin1(name)),
                    &QAbstractButton::clicked, this,
                    [this, segment = segment] { performFindReplaceActionFromSelectedSegment(segment); });
    }
    // Runs when the slide in ends, after the first step has already given the field the focus. The
    // field is looked up again in case the view is gone by then.
    iCommandToRunAfterBannerPrepared = [this] {
        if (HFTextField* search = FindField("searchField")) search->selectAll();
    };
    prepareBannerWithView(iFindReplaceView, FindField("searchField"));
}

// Works as a toggle: whichever view the banner holds, it is hidden, and the find view is shown
// only when no banner is up.
void BaseDataDocument::performHFFindPanelAction()
{
    if (iBannerIsShown)
        hideBannerFirstThenDo(nullptr);
    else
        showFindPanel();
}

void BaseDataDocument::findWithBeep(bool forwards)
{
    if (BannerRunsOperation()) {
        Beep();
        return;
    }
    findNextBySearchingForwards(forwards);
}

// Starts a search from the current selection and returns; the result arrives in the second
// function given to startOperation. An empty or absent needle ends the call without a beep.
void BaseDataDocument::findNextBySearchingForwards(bool forwards)
{
    // The find view is asked as well, since its search can still be running while it is not in the
    // banner.
    if (BannerRunsOperation() || (iFindReplaceView && iFindReplaceView->operationIsRunning())) {
        Beep();
        return;
    }
    HFTextField* search = FindField("searchField");
    std::shared_ptr<CByteArray> needle = search ? search->byteArray() : nullptr;
    if (!needle || needle->Length() == 0) return;
    std::shared_ptr<CByteArray> haystack = byteArray();
    const uint64_t length = haystack->Length();
    const HFRange selection = iController->selectionUnion();
    const CFindRanges ranges = FindRanges(selection.location, selection.End(), length, forwards);
    // Both arrays stay locked against changes from here until the result handler, as the search
    // reads them meanwhile. The shared pointers captured below keep them alive for that time.
    needle->IncrementChangeLock();
    haystack->IncrementChangeLock();
    iFindReplaceView->startOperation(
        [needle, haystack, ranges, forwards](CProgressTracker& tracker) -> QVariant {
            std::optional<uint64_t> found = FindBytesInRanges(*needle, *haystack, ranges, forwards, tracker);
            // An invalid QVariant stands for a search that gave no answer, and the handler then
            // stays silent. A search that ran without a match gives kNotFound, which beeps.
            return found ? QVariant::fromValue<qulonglong>(*found) : QVariant();
        },
        [this, needle, haystack](const QVariant& result) {
            // Unlocking comes before the early returns, so that each lock taken above is released
            // whatever the result.
            needle->DecrementChangeLock();
            haystack->DecrementChangeLock();
            if (!result.isValid()) return;
            const uint64_t found = result.toULongLong();
            if (found == CByteArray::kNotFound) {
                Beep();
                return;
            }
            // The match becomes the selection, which is where the next search starts from: a find
            // of 3 bytes at offset 16 selects 16 to 19, end excluded.
            iController->setSelectedRanges({HFRange{found, needle->Length()}});
            iController->maximizeVisibilityOfContentsRange({found, needle->Length()});
            iController->pulseSelection();
            restoreFirstResponderToSavedResponder();
        });
}

// Replaces the span from the start of the first selected range to the end of the last. An empty
// replacement is passed on; only an absent one beeps here.
void BaseDataDocument::replace()
{
    if (BannerRunsOperation()) {
        Beep();
        return;
    }
    HFTextField* field = FindField("replaceField");
    std::shared_ptr<CByteArray> replacement = field ? field->byteArray() : nullptr;
    if (!replacement) {
        Beep();
        return;
    }
    if (!iController->replaceRange(iController->selectionUnion(), replacement)) Beep();
}

void BaseDataDocument::replaceAndFind()
{
    if (BannerRunsOperation()) {
        Beep();
        return;
    }
    // The order matters, because findNext starts from the selection that replace leaves. The
    // search runs even if the replacement was refused.
    replace();
    findNext();
}

void BaseDataDocument::replaceAll()
{
    HFTextField* search = FindField("searchField");
    std::shared_ptr<CByteArray> needle = search ? search->byteArray() : nullptr;
    HFTextField* field = FindField("replaceField");
    std::shared_ptr<CByteArray> replacement = field ? field->byteArray() : nullptr;
    // A needle that is not null also proves that iFindReplaceView exists, because FindField
    // returns null without it; the startOperation call below relies on this.
    if (BannerRunsOperation() || !needle || needle->Length() == 0 || !replacement) {
        Beep();
        return;
    }
    std::shared_ptr<CByteArray> haystack = byteArray();
    // The replacement is locked too, since all three arrays are read while the operation runs.
    for (CByteArray* array : {needle.get(), haystack.get(), replacement.get()})
        array->IncrementChangeLock();
    iFindReplaceView->startOperation(
        [needle, haystack, replacement](CProgressTracker& tracker) -> QVariant {
            // The result is a separate array, so the document is untouched until the handler puts
            // it in, and no result means no change.
            std::shared_ptr<CByteArray> result = ReplaceAllBytes(*needle, *haystack, *replacement, tracker);
            return result ? QVariant::fromValue(result) : QVariant();
        },
        [this, needle, haystack, replacement](const QVariant& result) {
            // The locks are released before the result is checked and before replaceRange changes
            // the contents.
            for (CByteArray* array : {needle.get(), haystack.get(), replacement.get()})
                array->DecrementChangeLock();
            if (!result.isValid()) return;
            auto copy = result.value<std::shared_ptr<CByteArray>>();
            // The whole old length is replaced in one call, rather than one call for each match.
            if (!iController->replaceRange({0, haystack->Length()}, copy)) Beep();
        });
}

// Maps the numbers that showFindPanel ties to the buttons onto the commands. An unknown number
// asserts in debug builds and is logged otherwise.
void BaseDataDocument::performFindReplaceActionFromSelectedSegment(int segment)
{
    switch (segment) {
    case 0:
        replaceAll();
        break;
    case 1:
        replace();
        break;
    case 2:
        replaceAndFind();
        break;
    case 3:
        findPrevious();
        break;
    case 4:
        findNext();
        break;
    default:
        Q_ASSERT(false);
        qWarning("performFindReplaceActionFromSelectedSegment: no segment %d", segment);
    }
}

// Jump and move selection.

void BaseDataDocument::moveSelectionForwards()
{
    if (!canSwitchToNewBanner()) {
        Beep();
        return;
    }
    // Another view is slid out first and this method is called again, by then with an empty
    // banner. If the move view is already up, it stays and only its checkbox and focus change.
    if (iOperationView && iOperationView != iMoveSelectionByView) {
        hideBannerFirstThenDo([this] { moveSelectionForwards(); });
        return;
    }
    showNavigationBannerSettingExtendSelectionCheckboxTo(false);
}

void BaseDataDocument::extendSelectionForwards()
{
    if (!canSwitchToNewBanner()) {
        Beep();
        return;
    }
    // The same path as in moveSelectionForwards, but the repeated call must be this method, so
    // that the checkbox ends up ticked.
    if (iOperationView && iOperationView != iMoveSelectionByView) {
        hideBannerFirstThenDo([this] { extendSelectionForwards(); });
        return;
    }
    showNavigationBannerSettingExtendSelectionCheckboxTo(true);
}

// The checkbox is set at each call, so the command chosen last decides, not the state left from
// the previous showing.
void BaseDataDocument::showNavigationBannerSettingExtendSelectionCheckboxTo(bool extend)
{
    if (!iMoveSelectionByView) {
        iMoveSelectionByView = newOperationViewForNibName(QStringLiteral("MoveSelectionByBanner"),
                                                          QStringLiteral("Moving Selection"));
        connect(iMoveSelectionByView->viewNamed<QLineEdit>(QStringLiteral("moveSelectionByTextField")),
                &QLineEdit::returnPressed, this, [this] { moveSelectionByAction(); });
    }
    auto* field = iMoveSelectionByView->viewNamed<QLineEdit>(QStringLiteral("moveSelectionByTextField"));
    iMoveSelectionByView->viewNamed<QCheckBox>(QStringLiteral("extendSelectionByCheckbox"))
        ->setChecked(extend);
    if (iOperationView == iMoveSelectionByView)
        saveFirstResponderIfNotInBannerAndThenSetItTo(field);
    else
        prepareBannerWithView(iMoveSelectionByView, field);
}

void BaseDataDocument::jumpToOffset()
{
    if (!canSwitchToNewBanner()) {
        Beep();
        return;
    }
    // A view already in the banner, the jump view included, is slid out and nothing follows, so a
    // second call closes the jump banner.
    if (iOperationView) {
        hideBannerFirstThenDo(nullptr);
        return;
    }
    if (!iJumpToOffsetView) {
        iJumpToOffsetView = newOperationViewForNibName(QStringLiteral("JumpToOffsetBanner"),
                                                       QStringLiteral("Jumping to Offset"));
        // The move view has a field of the same name; the lookup goes through this view, so the
        // two do not mix.
        connect(iJumpToOffsetView->viewNamed<QLineEdit>(QStringLiteral("moveSelectionByTextField")),
                &QLineEdit::returnPressed, this, [this] { moveSelectionToAction(); });
    }
    prepareBannerWithView(iJumpToOffsetView,
                          iJumpToOffsetView->viewNamed(QStringLiteral("moveSelectionByTextField")));
}

void BaseDataDocument::moveSelectionToAction()
{
    if (!iJumpToOffsetView) return;
    const QString text =
        iJumpToOffsetView->viewNamed<QLineEdit>(QStringLiteral("moveSelectionByTextField"))->text();
    uint64_t count = 0;
    bool negative = false;
    const uint64_t length = iController->contentsLength();
    // A count equal to the length is accepted and puts the caret after the last byte.
    if (!ParseByteCount(text.toStdString(), &count, &negative) || count > length) {
        Beep();
        return;
    }
    // A negative count is measured back from the end: with 100 bytes, 10 negative gives offset 90.
    // The check above keeps this from wrapping below 0.
    const uint64_t offset = negative ? length - count : count;
    iController->setSelectedRanges({HFRange{offset, 0}});
    iController->maximizeVisibilityOfContentsRange({offset, 0});
    iController->pulseSelection();
    restoreFirstResponderToSavedResponder();
}

void BaseDataDocument::moveSelectionByAction()
{
    if (!iMoveSelectionByView) return;
    const QString text =
        iMoveSelectionByView->viewNamed<QLineEdit>(QStringLiteral("moveSelectionByTextField"))->text();
    uint64_t count = 0;
    bool negative = false;
    const std::vector<HFRange> ranges = iController->selectedRanges();
    // The check must come before the arithmetic below, which is unsigned: a range at 4 moved back
    // by 10 would wrap to a huge offset.
    if (!ParseByteCount(text.toStdString(), &count, &negative) ||
        !MovingRangesIsValid(ByteRanges(ranges), count, negative, iController->contentsLength())) {
        Beep();
        return;
    }
    const bool extend =
        iMoveSelectionByView->viewNamed<QCheckBox>(QStringLiteral("extendSelectionByCheckbox"))->isChecked();
    std::vector<HFRange> moved = ranges;
    // Without extending, each range moves by the count and keeps its length.
    if (!extend) {
        for (HFRange& range : moved)
            range.location = negative ? range.location - count : range.location + count;
    } else if (negative) {
        // The start moves back and the length grows by the same count, so the end stays put: start
        // 20, length 5, extended back by 8 becomes start 12, length 13, still ending at 25.
        moved.front().location -= count;
        moved.front().length += count;
    } else {
        // Going forwards, only the last range grows at its end: start 20, length 5, extended by 8
        // becomes length 13.
        moved.back().length += count;
    }
    iController->setSelectedRanges(moved);
    // With several ranges, the first one is brought into view.
    iController->maximizeVisibilityOfContentsRange(moved.front());
    iController->pulseSelection();
    restoreFirstResponderToSavedResponder();
}
