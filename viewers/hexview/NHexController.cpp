/*
 * Holds what the representers share: the bytes, the selection, the scroll position, the font and
 * the edit mode. Setters store the new value before they call notify with the bits that changed,
 * so representers read current state. Edits pass through replaceRange, which puts the old and new
 * bytes in a command, and applyReplace swaps the bytes and resets the selection. iSelection must
 * keep at least one range, because its front is read as the caret without a check.
 */
#include "NHexController.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "NHexBytes.h"
#include "NHexEditCommand.h"
#include "NRepresenter.h"

NHexController::NHexController()
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    iBytes = NHexBytes::FromBytes({});
}

NHexController::~NHexController()
{
    // The representers are not owned here and may live on, so they must lose their pointer to this
    // controller.
    for (NRepresenter* r : iRepresenters)
        r->setController(nullptr);
}

void NHexController::setByteArray(std::shared_ptr<CByteArray> bytes)
{
    // A null array becomes an empty one, so iBytes can be dereferenced later without a check.
    iBytes = bytes ? std::move(bytes) : NHexBytes::FromBytes({});
    iSelection = {HFRange{}};
    iAnchor = 0;
    iFirstLine = 0;
    iUnreadable = 0;
    iLastTyped = UINT64_MAX;
    notify(kHexChangeContentValue | kHexChangeContentLength | kHexChangeSelection |
           kHexChangeDisplayedLineRange);
}

uint64_t NHexController::contentsLength() const
{
    return NHexBytes::Length(*iBytes);
}

uint64_t NHexController::copyBytes(uint8_t* dst, HFRange range)
{
    const uint64_t missing = NHexBytes::Copy(*iBytes, dst, range);
    // Painting calls this, and a notice leads to another paint; telling only of a changed count
    // keeps the same read from repainting endlessly.
    if (missing != iUnreadable) {
        iUnreadable = missing;
        notify(kHexChangeUnreadable);
    }
    return range.length - missing;
}

void NHexController::addRepresenter(NRepresenter* representer)
{
    if (!representer ||
        std::find(iRepresenters.begin(), iRepresenters.end(), representer) != iRepresenters.end())
        return;
    iRepresenters.push_back(representer);
    representer->setController(this);
    representer->controllerDidChange(~0u);
}

void NHexController::removeRepresenter(NRepresenter* representer)
{
    auto it = std::find(iRepresenters.begin(), iRepresenters.end(), representer);
    if (it == iRepresenters.end()) return;
    iRepresenters.erase(it);
    representer->setController(nullptr);
}

void NHexController::notify(uint32_t bits)
{
    // A representer may add or remove others while it is told.
    const std::vector<NRepresenter*> list = iRepresenters;
    // The second lookup skips one removed earlier in this round, which may be destroyed by now; it
    // compares pointers only. One added meanwhile was already told by addRepresenter.
    for (NRepresenter* r : list)
        if (std::find(iRepresenters.begin(), iRepresenters.end(), r) != iRepresenters.end())
            r->controllerDidChange(bits);
}

void NHexController::setFlag(bool& flag, bool on)
{
    if (flag == on) return;
    flag = on;
    notify(kHexChangeDisplayFlags);
}

// Selection.

void NHexController::setSelectedRanges(std::vector<HFRange> ranges)
{
    const uint64_t length = contentsLength();
    for (HFRange& r : ranges) {
        // Clamping the location first keeps length - r.location from wrapping: with 100 bytes,
        // {90, 20} becomes {90, 10} and {120, 5} becomes {100, 0}.
        r.location = std::min(r.location, length);
        r.length = std::min(r.length, length - r.location);
    }
    if (ranges.empty()) ranges.push_back(HFRange{});
    std::sort(ranges.begin(), ranges.end(),
              [](const HFRange& a, const HFRange& b) { return a.location < b.location; });
    iSelection = std::move(ranges);
    iAnchor = iSelection.front().location;
    iLastTyped = UINT64_MAX;
    notify(kHexChangeSelection);
}

uint64_t NHexController::caretLocation() const
{
    return iSelection.front().location;
}

HFRange NHexController::selectionUnion() const
{
    const uint64_t start = iSelection.front().location;
    uint64_t end = start;
    for (const HFRange& r : iSelection)
        end = std::max(end, r.End());
    return {start, end - start};
}

void NHexController::moveCaretTo(uint64_t location, bool extend)
{
    location = std::min(location, contentsLength());
    const uint64_t anchor = iAnchor;
    if (extend) {
        // The anchor stays put and the selection may lie on either side of it: anchor 10 and
        // location 4 give {4, 6}.
        const uint64_t start = std::min(anchor, location);
        iSelection = {HFRange{start, std::max(anchor, location) - start}};
    } else {
        iSelection = {HFRange{location, 0}};
        iAnchor = location;
    }
    iLastTyped = UINT64_MAX;
    // The moved end is shown, not the selection's start, which may be the anchor.
    maximizeVisibilityOfContentsRange({location, 0});
    notify(kHexChangeSelection);
}

void NHexController::selectAll()
{
    setSelectedRanges({HFRange{0, contentsLength()}});
}

// Font and geometry.

void NHexController::setFont(const QFont& font)
{
    iFont = font;
    const QFontMetricsF metrics(font);
    iLineHeight = std::ceil(metrics.height());
    iCharWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    notify(kHexChangeFont);
}

void NHexController::setBytesPerLine(uint64_t count)
{
    count = std::max<uint64_t>(count, 1);
    if (count == iBytesPerLine) return;
    // Keep the first byte shown on the first line.
    const uint64_t firstByte = iFirstLine * iBytesPerLine;
    iBytesPerLine = count;
    iFirstLine = firstByte / count;
    notify(kHexChangeBytesPerLine | kHexChangeDisplayedLineRange);
}

void NHexController::setBytesPerColumn(uint64_t count)
{
    if (count == iBytesPerColumn) return;
    iBytesPerColumn = count;
    notify(kHexChangeBytesPerColumn);
}

uint64_t NHexController::totalLineCount() const
{
    // The extra line gives the caret after the last byte a place when the last line is full: 32
    // bytes at 16 per line make 3 lines.
    return contentsLength() / iBytesPerLine + 1;
}

void NHexController::setFirstVisibleLine(uint64_t line)
{
    const uint64_t total = totalLineCount();
    const uint64_t shown = static_cast<uint64_t>(std::max(1.0, std::floor(iVisibleLines)));
    // Only whole lines count, so the last line can be scrolled fully into view: 100 lines with
    // 24.5 visible stop at 76.
    const uint64_t last = total > shown ? total - shown : 0;
    line = std::min(line, last);
    if (line == iFirstLine) return;
    iFirstLine = line;
    notify(kHexChangeDisplayedLineRange);
}

void NHexController::setVisibleLineCount(double lines)
{
    lines = std::max(lines, 1.0);
    if (lines == iVisibleLines) return;
    iVisibleLines = lines;
    notify(kHexChangeDisplayedLineRange);
    // A taller view may leave the first line too far down; setting it again clamps it.
    setFirstVisibleLine(iFirstLine);
}

void NHexController::scrollByLines(int64_t lines)
{
    // Going above the top is caught first because the line is unsigned. Smaller negative steps
    // work through wraparound: 10 plus -3 is 7.
    if (lines < 0 && static_cast<uint64_t>(-lines) > iFirstLine)
        setFirstVisibleLine(0);
    else
        setFirstVisibleLine(iFirstLine + lines);
}

void NHexController::maximizeVisibilityOfContentsRange(HFRange range)
{
    const uint64_t line = range.location / iBytesPerLine;
    const uint64_t shown = static_cast<uint64_t>(std::max(1.0, std::floor(iVisibleLines)));
    if (line < iFirstLine)
        setFirstVisibleLine(line);
    else if (line >= iFirstLine + shown)
        setFirstVisibleLine(line - shown + 1);
}

void NHexController::setEditMode(int mode)
{
    Q_ASSERT(mode >= kHexInsertMode && mode <= kHexReadOnlyMode);
    if (mode < kHexInsertMode || mode > kHexReadOnlyMode) {
        qWarning("setEditMode: no edit mode %d", mode);
        return;
    }
    if (mode == iEditMode) return;
    iEditMode = mode;
    iLastTyped = UINT64_MAX;
    notify(kHexChangeEditMode);
}

// Edits.

std::shared_ptr<CByteArray> NHexController::BytesOf(const std::string& bytes)
{
    return NHexBytes::FromBytes(bytes);
}

bool NHexController::insertData(const std::string& bytes, bool coalesce)
{
    if (iEditMode == kHexReadOnlyMode || bytes.empty()) return false;
    HFRange target = selectionUnion();
    if (iEditMode == kHexOverwriteMode) {
        // Overwriting never changes the length.
        const uint64_t length = contentsLength();
        if (target.location >= length) return false;
        // Overwriting goes by the size of the data, not of the selection. Data that would run past
        // the end is refused whole: 3 bytes at 98 of 100 have room for only 2.
        target.length = std::min<uint64_t>(bytes.size(), length - target.location);
        if (target.length < bytes.size()) return false;
    }
    if (!replaceRange(target, BytesOf(bytes), coalesce)) return false;
    // Set after the edit, because applyReplace clears it.
    iLastTyped = target.location + bytes.size() - 1;
    return true;
}

bool NHexController::rewriteLastTyped(uint8_t value)
{
    if (iLastTyped == UINT64_MAX || iLastTyped >= contentsLength()) return false;
    const uint64_t at = iLastTyped;
    // The edit resets both the selection and iLastTyped, so copies are taken first and put back;
    // replacing one byte by one leaves the offsets valid.
    const std::vector<HFRange> keep = iSelection;
    if (!replaceRange({at, 1}, BytesOf(std::string(1, static_cast<char>(value))), true)) return false;
    iSelection = keep;
    iLastTyped = at;
    notify(kHexChangeSelection);
    return true;
}

bool NHexController::deleteSelection()
{
    // Overwrite mode keeps the length fixed, so deleting is refused there as well as in read-only
    // mode.
    if (iEditMode != kHexInsertMode) return false;
    const HFRange range = selectionUnion();
    if (range.length == 0) return false;
    return replaceRange(range, BytesOf({}));
}

bool NHexController::deleteBackward()
{
    if (iEditMode != kHexInsertMode) return false;
    if (selectionUnion().length > 0) return deleteSelection();
    const uint64_t caret = caretLocation();
    if (caret == 0) return false;
    return replaceRange({caret - 1, 1}, BytesOf({}), true);
}

bool NHexController::deleteForward()
{
    if (iEditMode != kHexInsertMode) return false;
    if (selectionUnion().length > 0) return deleteSelection();
    const uint64_t caret = caretLocation();
    if (caret >= contentsLength()) return false;
    return replaceRange({caret, 1}, BytesOf({}), true);
}

bool NHexController::replaceRange(HFRange range, std::shared_ptr<CByteArray> with, bool coalesce)
{
    if (iEditMode == kHexReadOnlyMode || !with) return false;
    const uint64_t length = contentsLength();
    if (range.location > length || range.length > length - range.location) return false;
    // Measured before with is moved into the command; the caret goes right after the new bytes.
    const uint64_t newLength = NHexBytes::Length(*with);
    const std::vector<HFRange> after{HFRange{range.location + newLength, 0}};
    auto* command = new NHexEditCommand(this, range, NHexBytes::Sub(*iBytes, range), std::move(with),
                                        iSelection, after, coalesce);
    // The undo stack owns a pushed command; without a stack the edit runs once and cannot be
    // undone.
    if (iUndo)
        iUndo->push(command); // runs redo
    else {
        command->redo();
        delete command;
    }
    return true;
}

void NHexController::applyReplace(HFRange range, const std::shared_ptr<CByteArray>& with,
                                  const std::vector<HFRange>& selection)
{
    const uint64_t before = contentsLength();
    NHexBytes::Replace(*iBytes, range, *with);
    uint32_t bits = kHexChangeContentValue | kHexChangeSelection;
    if (contentsLength() != before) bits |= kHexChangeContentLength;
    iSelection = selection;
    iAnchor = iSelection.front().location;
    iLastTyped = UINT64_MAX;
    // Representers are told only once bytes, selection and anchor agree. Scrolling comes last and
    // is clamped against the new length.
    notify(bits);
    maximizeVisibilityOfContentsRange(iSelection.front());
}

void NHexController::pulseSelection()
{
    if (!iPulseTimer) {
        iPulseTimer = new QTimer(this);
        iPulseTimer->setInterval(1000 / 60);
        connect(iPulseTimer, &QTimer::timeout, this, [this] {
            // Computed from the clock, so late ticks do not stretch the fade, which falls evenly
            // from 1 to 0. At 0 the timer stops, and the last notice draws the plain selection.
            iPulse = std::max(0.0, 1.0 - iPulseClock.elapsed() / (1000.0 * kPulseSeconds));
            if (iPulse == 0) iPulseTimer->stop();
            notify(kHexChangeSelection);
        });
    }
    iPulse = 1;
    iPulseClock.start();
    iPulseTimer->start();
    notify(kHexChangeSelection);
}
