#pragma once
// CByteArray: an editable sequence of bytes made of shared, immutable slices
// (parts of files, bytes in memory), kept in a balanced tree that counts the
// bytes below each node: finding an offset, inserting and deleting take
// O(log n) in the number of slices, and copying an array or a part of it
// shares the tree. Offsets are 64-bit; nothing is read from a file until it
// is asked for.
//
// Threads: an array is edited on one thread; while its change lock is raised
// it refuses edits, and then any thread may read it (copy bytes, search,
// write it to a file).
#include "CByteRangeAttributeArray.h"
#include "CByteSlice.h"
#include "CFileError.h"
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

class CProgressTracker;
struct CPieceNode;

class CByteArray {
public:
    // Adjacent memory slices no longer than this together are merged into one
    // on insertion, so that typing adds one slice, not one per byte.
    static constexpr uint64_t kCoalesceLimit = 4096;

    CByteArray();
    explicit CByteArray(CSliceRef slice);
    // Copies share the slices and take the attributes; the change lock is the
    // original's own.
    CByteArray(const CByteArray& other);
    CByteArray& operator=(const CByteArray& other);
    ~CByteArray();

    uint64_t Length() const;
    // Copies the bytes of range to dst. Bytes that cannot be read are 0 and
    // their ranges (offsets in the array, in order) are appended to
    // unreadable when it is given. False, copying nothing, when range does
    // not fit in the array.
    bool CopyBytes(uint8_t* dst, CByteRange range, std::vector<CByteRange>* unreadable = nullptr) const;
    std::vector<uint8_t> BytesInRange(CByteRange range, std::vector<CByteRange>* unreadable = nullptr) const;

    // Edits put new bytes in place of range (an empty range inserts). Each
    // answers false and changes nothing while the change lock is raised or
    // when range does not fit.
    bool InsertByteSlice(CSliceRef slice, CByteRange range);
    bool InsertBytes(const uint8_t* bytes, size_t length, CByteRange range);
    // Inserts the bytes of array together with its attributes.
    bool InsertByteArray(const CByteArray& array, CByteRange range);
    bool DeleteBytes(CByteRange range);

    // The bytes of range with their attributes; an empty array when range
    // does not fit.
    CByteArray SubArray(CByteRange range) const;

    // The slices in order with the offset at which each starts; fn answers
    // false to stop.
    void ForEachSlice(const std::function<bool(const CByteSlice& slice, uint64_t offset)>& fn) const;
    uint64_t SliceCount() const;
    // One line per slice, for debugging: its offset, length and source.
    std::string Description() const;

    // The change lock: a counter; edits are refused while it is above 0.
    void IncrementChangeLock() { ++iChangeLock; }
    void DecrementChangeLock();
    bool ChangesLocked() const { return iChangeLock.load() > 0; }

    CByteRangeAttributeArray& Attributes() { return iAttributes; }
    const CByteRangeAttributeArray& Attributes() const { return iAttributes; }

    // The offset of the first (forwards) or last match of needle that lies
    // wholly within range; kNotFound for none, for an empty needle, or when
    // the tracker's cancel flag is set. The tracker, when given, gets the
    // bytes searched as progress.
    uint64_t IndexOfBytes(const CByteArray& needle, CByteRange range, bool forwards,
                          CProgressTracker* tracker = nullptr) const;
    static constexpr uint64_t kNotFound = CByteRange::kNotFound;
    // True when every byte of range lies in a hole of the file it is read
    // from (a run of zeros that a sparse file does not store).
    bool IsInFileHoles(CByteRange range) const;

    // Dependencies on files. A file is named by device and inode.
    // True when some slice reads bytes of the file within fileRanges.
    bool DependsOnFile(const CFileReference& file, const std::vector<CByteRange>& fileRanges) const;
    // Reads every byte that some slice takes from the file within fileRanges
    // into memory, so that the file may then be overwritten there. False,
    // changing nothing, when those bytes cannot all be read. Allowed while the
    // change lock is raised: the bytes stay the same.
    bool ClearDependenciesOnRangesOfFile(const std::vector<CByteRange>& fileRanges,
                                         const CFileReference& file);
    // The ranges of the file at path that WriteToFile(path) changes under
    // its inode: none when the write replaces the file; written in place (a
    // folder that refuses new files), the bytes not already there at their
    // own offset and a cut-off tail.
    std::vector<CByteRange> RangesModifiedByWritingToFile(const std::string& path) const;

    // Writes the bytes to path: into a new file in its folder (file bytes
    // copied file to file, mode and owner kept, synced) that then takes the
    // name; through a link, its target. A cancel or a failure leaves the old
    // file as it was. Where the folder refuses a new file, the file is
    // written in place (only the bytes not already there), which needs every
    // reader of the changed ranges cleared first (EBUSY otherwise). The
    // tracker gets the bytes written as progress; a cancel stops the write
    // with ECANCELED. Unreadable source bytes fail the write (EIO).
    bool WriteToFile(const std::string& path, CProgressTracker* tracker = nullptr,
                     CFileError* error = nullptr) const;

private:
    using NodeRef = std::shared_ptr<const CPieceNode>;
    explicit CByteArray(NodeRef root);
    bool CanEdit(CByteRange range) const;
    void Replace(CByteRange range, NodeRef inserted, bool coalesce);

    // Atomic: a reader on another thread may hold a locked array while its
    // dependencies on a file are cleared (the same bytes, a new tree).
    NodeRef Root() const { return iRoot.load(); }
    std::atomic<NodeRef> iRoot;
    CByteRangeAttributeArray iAttributes;
    std::atomic<int> iChangeLock{0};
};
