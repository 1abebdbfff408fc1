/*
 * Swaps a run of bytes at one location for another, and back, through the controller's
 * applyReplace, which registers no undo step of its own. Redo and undo mirror each other: each
 * spans the length of the bytes now in place and puts in the other array with its selection.
 * mergeWith folds adjacent edits into this command and leaves iSelectionBefore alone, so one undo
 * returns to the state before the first of them.
 */
#include "NHexEditCommand.h"

#include "CByteArray.h"
#include "NHexBytes.h"
#include "NHexController.h"

NHexEditCommand::NHexEditCommand(NHexController* controller, HFRange range,
                                 std::shared_ptr<CByteArray> removed, std::shared_ptr<CByteArray> inserted,
                                 std::vector<HFRange> selectionBefore, std::vector<HFRange> selectionAfter,
                                 bool coalesce)
    : iController(controller), iLocation(range.location), iRemoved(std::move(removed)),
      iInserted(std::move(inserted)), iSelectionBefore(std::move(selectionBefore)),
      iSelectionAfter(std::move(selectionAfter)), iCoalesce(coalesce)
{
    setText(QStringLiteral("Typing"));
}

void NHexEditCommand::redo()
{
    if (!iController) return;
    iController->applyReplace({iLocation, NHexBytes::Length(*iRemoved)}, iInserted, iSelectionAfter);
}

void NHexEditCommand::undo()
{
    if (!iController) return;
    iController->applyReplace({iLocation, NHexBytes::Length(*iInserted)}, iRemoved, iSelectionBefore);
}

// QUndoStack asks this after the new command's redo has run, and only when both ids are equal and
// not -1. On true it drops that command, so its whole effect must be held here.
bool NHexEditCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = dynamic_cast<const NHexEditCommand*>(other);
    if (!next || !next->iCoalesce || next->iController != iController) return false;
    const uint64_t insertedLength = NHexBytes::Length(*iInserted);
    const uint64_t nextRemoved = NHexBytes::Length(*next->iRemoved);
    const uint64_t nextInserted = NHexBytes::Length(*next->iInserted);
    // The same byte written again (a hex digit pair): keep the newest bytes.
    if (next->iLocation == iLocation + insertedLength - 1 && insertedLength > 0 && nextRemoved == 1 &&
        nextInserted == 1) {
        // iRemoved stays as it is: the byte replaced here was this command's own, not earlier
        // document content.
        auto merged = NHexBytes::Sub(*iInserted, {0, insertedLength});
        NHexBytes::Replace(*merged, {insertedLength - 1, 1}, *next->iInserted);
        iInserted = merged;
        iSelectionAfter = next->iSelectionAfter;
        return true;
    }
    // Typing on: the next edit starts where this one's bytes end.
    if (next->iLocation == iLocation + insertedLength) {
        // Forward deletes land here too, as nothing was inserted: two one-byte deletes at 10
        // become one removal of 2 bytes at 10.
        auto removed = NHexBytes::Sub(*iRemoved, {0, NHexBytes::Length(*iRemoved)});
        NHexBytes::Replace(*removed, {NHexBytes::Length(*removed), 0}, *next->iRemoved);
        auto inserted = NHexBytes::Sub(*iInserted, {0, insertedLength});
        NHexBytes::Replace(*inserted, {insertedLength, 0}, *next->iInserted);
        iRemoved = removed;
        iInserted = inserted;
        iSelectionAfter = next->iSelectionAfter;
        return true;
    }
    // Deleting backwards: the next edit removes the byte before this one.
    if (insertedLength == 0 && nextInserted == 0 && next->iLocation + nextRemoved == iLocation) {
        // The newer bytes go first: a delete at 9 after one at 10 leaves location 9 with both
        // bytes in document order.
        auto removed = NHexBytes::Sub(*next->iRemoved, {0, nextRemoved});
        NHexBytes::Replace(*removed, {nextRemoved, 0}, *iRemoved);
        iRemoved = removed;
        iLocation = next->iLocation;
        iSelectionAfter = next->iSelectionAfter;
        return true;
    }
    return false;
}

// Stops at the first array that fails, so the inserted bytes are not tried once the removed ones
// return false.
bool NHexEditCommand::ClearDependenciesOnRangesOfFile(const std::vector<CByteRange>& ranges,
                                                      const CFileReference& file) const
{
    return (!iRemoved || iRemoved->ClearDependenciesOnRangesOfFile(ranges, file)) &&
           (!iInserted || iInserted->ClearDependenciesOnRangesOfFile(ranges, file));
}
