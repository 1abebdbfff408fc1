#pragma once
// The hex view's controller: the byte array shown, the selection and caret,
// the font, the line geometry (bytes per line and per column, the first line
// shown), the edit mode with its undo stack, colour ranges and display
// flags. Its representers draw the strips; each change reaches them as
// change bits through controllerDidChange.
#include <QFont>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QPointer>
#include <QUndoStack>

#include <memory>
#include <string>
#include <vector>

#include "HFTypes.h"

class CByteArray;
class NRepresenter;

class NHexController : public QObject {
    Q_OBJECT
public:
    NHexController();
    ~NHexController() override;

    // Bytes.
    std::shared_ptr<CByteArray> byteArray() const { return iBytes; }
    void setByteArray(std::shared_ptr<CByteArray> bytes);
    uint64_t contentsLength() const;
    // Copies the bytes of the range into dst and answers how many could be
    // read; the rest (a file that shrank on disk) is unreadable and zeroed.
    uint64_t copyBytes(uint8_t* dst, HFRange range);
    // Bytes of the range that the last reads found unreadable.
    uint64_t unreadableByteCount() const { return iUnreadable; }

    // Representers, in the order they were added.
    void addRepresenter(NRepresenter* representer);
    void removeRepresenter(NRepresenter* representer);
    const std::vector<NRepresenter*>& representers() const { return iRepresenters; }

    // Selection: ranges sorted by location; a single empty range is the caret.
    const std::vector<HFRange>& selectedRanges() const { return iSelection; }
    void setSelectedRanges(std::vector<HFRange> ranges);
    uint64_t caretLocation() const;
    // The fixed end of a selection grown from the keyboard or the mouse.
    uint64_t selectionAnchor() const { return iAnchor; }
    HFRange selectionUnion() const;
    // Moves the caret (extend: grow the selection from its anchor) and
    // scrolls it into view.
    void moveCaretTo(uint64_t location, bool extend);
    void selectAll();

    // Font and the metrics of one character cell.
    const QFont& font() const { return iFont; }
    void setFont(const QFont& font);
    double lineHeight() const { return iLineHeight; }
    double charWidth() const { return iCharWidth; }

    // Line geometry.
    uint64_t bytesPerLine() const { return iBytesPerLine; }
    void setBytesPerLine(uint64_t count);
    uint64_t bytesPerColumn() const { return iBytesPerColumn; }
    void setBytesPerColumn(uint64_t count);
    // Lines of the document (the caret may stand on a line after the last byte).
    uint64_t totalLineCount() const;
    uint64_t firstVisibleLine() const { return iFirstLine; }
    void setFirstVisibleLine(uint64_t line);
    double visibleLineCount() const { return iVisibleLines; }
    void setVisibleLineCount(double lines);
    void scrollByLines(int64_t lines);
    // Scrolls as little as possible so that the range's first byte shows.
    void maximizeVisibilityOfContentsRange(HFRange range);

    // Edit mode 0 insert, 1 overwrite, 2 read-only.
    int editMode() const { return iEditMode; }
    void setEditMode(int mode);
    QUndoStack* undoManager() const { return iUndo; }
    void setUndoManager(QUndoStack* undo) { iUndo = undo; }

    // Edits through the undo stack; false (nothing changed) when the edit
    // mode refuses it. Typing: insert mode puts the bytes in place of the
    // selection; overwrite mode writes over the bytes after the caret.
    bool insertData(const std::string& bytes, bool coalesce = false);
    // Replaces the last byte written by insertData (the second nibble of a
    // hex digit pair).
    bool rewriteLastTyped(uint8_t value);
    bool deleteSelection();
    bool deleteBackward();
    bool deleteForward();
    // Any edit: the range's bytes become the given ones (one undo step).
    bool replaceRange(HFRange range, std::shared_ptr<CByteArray> with, bool coalesce = false);
    // Applies an edit without undo registration (the undo commands use it).
    void applyReplace(HFRange range, const std::shared_ptr<CByteArray>& with,
                      const std::vector<HFRange>& selection);

    // Colour ranges; call colorRangesDidChange after changing the list.
    std::vector<NColorRange>& colorRanges() { return iColorRanges; }
    void colorRangesDidChange() { notify(kHexChangeColorRanges); }

    // Display flags.
    bool shouldAntialias() const { return iAntialias; }
    void setShouldAntialias(bool on) { setFlag(iAntialias, on); }
    bool shouldColorBytes() const { return iColorBytes; }
    void setShouldColorBytes(bool on) { setFlag(iColorBytes, on); }
    bool shouldShowCallouts() const { return iShowCallouts; }
    void setShouldShowCallouts(bool on) { setFlag(iShowCallouts, on); }
    bool shouldHideNullBytes() const { return iHideNullBytes; }
    void setShouldHideNullBytes(bool on) { setFlag(iHideNullBytes, on); }
    bool shouldLiveReload() const { return iLiveReload; }
    void setShouldLiveReload(bool on) { iLiveReload = on; }

    // Sends the change bits to every representer.
    void notify(uint32_t bits);

    // A brief flash of the selection (after a find or a jump): its strength
    // falls from 1 to 0 over kPulseSeconds, redrawn at 60 frames a second.
    static constexpr double kPulseSeconds = 0.4;
    void pulseSelection();
    double selectionPulse() const { return iPulse; }

private:
    void setFlag(bool& flag, bool on);
    static std::shared_ptr<CByteArray> BytesOf(const std::string& bytes);

    std::shared_ptr<CByteArray> iBytes;
    std::vector<NRepresenter*> iRepresenters;
    std::vector<HFRange> iSelection{HFRange{}};
    uint64_t iAnchor = 0;
    QFont iFont;
    double iLineHeight = 14;
    double iCharWidth = 7;
    uint64_t iBytesPerLine = 16;
    uint64_t iBytesPerColumn = 4;
    uint64_t iFirstLine = 0;
    double iVisibleLines = 1;
    int iEditMode = kHexInsertMode;
    QPointer<QUndoStack> iUndo;
    std::vector<NColorRange> iColorRanges;
    uint64_t iUnreadable = 0;
    uint64_t iLastTyped = UINT64_MAX;
    bool iAntialias = true;
    bool iColorBytes = false;
    bool iShowCallouts = true;
    bool iHideNullBytes = false;
    bool iLiveReload = false;
    double iPulse = 0;
    QTimer* iPulseTimer = nullptr;
    QElapsedTimer iPulseClock;
};
