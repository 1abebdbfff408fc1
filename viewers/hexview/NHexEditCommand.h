#pragma once
// One undoable edit of a controller's bytes: a range replaced by other
// bytes. The replaced bytes are kept as a byte array sharing their slices,
// so undoing a large delete costs no copy. Typing one byte after another
// coalesces into one step.
#include <QPointer>
#include <QUndoCommand>

#include <memory>
#include <vector>

#include "HFTypes.h"

class CByteArray;
class CFileReference;
struct CByteRange;
class NHexController;

class NHexEditCommand : public QUndoCommand {
public:
    NHexEditCommand(NHexController* controller, HFRange range, std::shared_ptr<CByteArray> removed,
                    std::shared_ptr<CByteArray> inserted, std::vector<HFRange> selectionBefore,
                    std::vector<HFRange> selectionAfter, bool coalesce);

    void redo() override;
    void undo() override;
    int id() const override { return iCoalesce ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override;
    // The step's bytes let go of those ranges of the file (read to memory).
    bool ClearDependenciesOnRangesOfFile(const std::vector<CByteRange>& ranges,
                                         const CFileReference& file) const;

private:
    QPointer<NHexController> iController;
    uint64_t iLocation;
    std::shared_ptr<CByteArray> iRemoved;
    std::shared_ptr<CByteArray> iInserted;
    std::vector<HFRange> iSelectionBefore;
    std::vector<HFRange> iSelectionAfter;
    bool iCoalesce;
};
