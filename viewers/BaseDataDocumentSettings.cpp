// The hex document's view settings (font, text encoding, edit mode, byte
// grouping, line numbers, display switches), most remembered for new
// documents, and its bookmarks.
#include "BaseDataDocument.h"

#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QFontInfo>

#include <algorithm>
#include <set>

#include "CByteArray.h"
#include "UserDefaults.h"
#include "hexview/NHexController.h"
#include "hexview/NLineCountingRepresenter.h"
#include "hexview/NStringEncodingTextRepresenter.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

// Font.

void BaseDataDocument::setFont(const QFont& font, bool registeringUndo)
{
    (void)registeringUndo; // a font change is never undone
    // Painting is held back so that the new font at the old window width is never drawn. It must
    // be switched on again on the way out, or the window would stay frozen.
    QWidget* window = iWindow;
    if (window) window->setUpdatesEnabled(false);
    // Read before the font changes, since a larger font may fit fewer bytes. The window is then
    // resized to hold the same count as before.
    const uint64_t bytesPerLine = iController->bytesPerLine();
    iCurrentlySettingFont = true;
    iController->setFont(font);
    relayoutAndResizeWindowForBytesPerLine(bytesPerLine);
    iCurrentlySettingFont = false;
    if (window) {
        window->setUpdatesEnabled(true);
        window->update();
    }
    UserDefaults& defaults = UserDefaults::Standard();
    defaults.Set("DefaultFontSize", PropertyValue::Real(font.pointSizeF()));
    // The family the font resolved to: a generic name is no family here.
    defaults.SetString("DefaultFontName", QFontInfo(font).family().toStdString());
}

void BaseDataDocument::setFontSizeFromMenuItem(int pointSize)
{
    QFont font = iController->font();
    font.setPointSizeF(pointSize);
    setFont(font, true);
}

void BaseDataDocument::increaseFontSize()
{
    QFont font = iController->font();
    font.setPointSizeF(font.pointSizeF() + 1);
    setFont(font, true);
}

void BaseDataDocument::decreaseFontSize()
{
    QFont font = iController->font();
    // Qt takes only sizes above zero, so 1 is not lowered to 0. A font set in pixels reports a
    // point size of -1 and is left alone here as well.
    if (font.pointSizeF() <= 1) return;
    font.setPointSizeF(font.pointSizeF() - 1);
    setFont(font, true);
}

void BaseDataDocument::showFontPanel()
{
    // Opened without blocking, so the dialog has to free itself on closing. fontSelected comes
    // only when the user accepts, and a cancelled panel changes nothing.
    auto* panel = new QFontDialog(iController->font(), iWindow);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setObjectName(QStringLiteral("HexFontPanel"));
    panel->setOption(QFontDialog::MonospacedFonts);
    connect(panel, &QFontDialog::fontSelected, this, [this](const QFont& font) { changeFont(font); });
    panel->open();
}

void BaseDataDocument::changeFont(const QFont& font)
{
    setFont(font, true);
}

// Text encoding.

uint32_t BaseDataDocument::stringEncoding() const
{
    return iAsciiRepresenter->encoding();
}

void BaseDataDocument::setStringEncoding(uint32_t encoding)
{
    // The new encoding may need another column width, so the window is fitted again for the same
    // bytes per line. Unlike the font, the encoding is not written to the defaults here.
    iAsciiRepresenter->setEncoding(encoding);
    if (iWindow) relayoutAndResizeWindowForBytesPerLine(iController->bytesPerLine());
    emit didChangeStringEncoding();
}

void BaseDataDocument::setStringEncodingFromMenuItem(uint32_t encoding)
{
    setStringEncoding(encoding);
}

// Edit mode, grouping, line numbers.

void BaseDataDocument::setInsertMode()
{
    // The three mode commands share toggleOverwriteMode, which checks the tag and refreshes the
    // title that names the mode.
    toggleOverwriteMode(kHexInsertMode);
}

void BaseDataDocument::setOverwriteMode()
{
    toggleOverwriteMode(kHexOverwriteMode);
}

void BaseDataDocument::setReadOnlyMode()
{
    toggleOverwriteMode(kHexReadOnlyMode);
}

void BaseDataDocument::modifyByteGrouping(int bytesPerColumn)
{
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    const auto b = uint64_t(std::max(0, bytesPerColumn));
    iController->setBytesPerColumn(b);
    UserDefaults::Standard().SetInteger("BytesPerColumn", int64_t(b));
    uint64_t perLine = iController->bytesPerLine();
    // A line should hold whole columns. With groups of 4 and 18 bytes per line, 18 - 2 gives 16;
    // with groups of 32 and 16 per line the rounding gives 0, and max raises it to one full group
    // of 32. A count of 0 skips the step, which would divide by zero.
    if (b > 0) perLine = std::max(b, perLine - perLine % b);
    relayoutAndResizeWindowForBytesPerLine(perLine);
}

void BaseDataDocument::setLineNumberFormat(int format)
{
    // Debug builds stop on an unknown format; release builds ignore it and leave the stored value
    // alone.
    Q_ASSERT(format == 0 || format == 1);
    if (format != 0 && format != 1) return;
    iLineCountingRepresenter->setLineNumberFormat(format);
    saveLineNumberFormat();
}

void BaseDataDocument::saveLineNumberFormat()
{
    // Reads the format back from the representer, so what is stored is what is in use.
    UserDefaults::Standard().SetInteger("LineNumberFormat", iLineCountingRepresenter->lineNumberFormat());
}

// Display switches: each flips the controller's flag and stores the new value.

void BaseDataDocument::setAntialiasFromMenuItem()
{
    const bool on = !iController->shouldAntialias();
    iController->setShouldAntialias(on);
    UserDefaults::Standard().SetBool("AntialiasText", on);
}

void BaseDataDocument::setShowCalloutsFromMenuItem()
{
    const bool on = !iController->shouldShowCallouts();
    iController->setShouldShowCallouts(on);
    UserDefaults::Standard().SetBool("ShowCallouts", on);
}

void BaseDataDocument::setShowNullBytesFromMenuItem()
{
    // The flag is the reverse of the method's name: true hides null bytes, and the stored key has
    // the same sense.
    const bool on = !iController->shouldHideNullBytes();
    iController->setShouldHideNullBytes(on);
    UserDefaults::Standard().SetBool("HideNullBytes", on);
}

void BaseDataDocument::setColorBytesFromMenuItem()
{
    const bool on = !iController->shouldColorBytes();
    iController->setShouldColorBytes(on);
    UserDefaults::Standard().SetBool("ColorBytes", on);
}

void BaseDataDocument::setLiveReloadFromMenuItem()
{
    const bool on = !iController->shouldLiveReload();
    iController->setShouldLiveReload(on);
    UserDefaults::Standard().SetBool("LiveReload", on);
    // The controller's flag is flipped first, then handed to the document, whose own copy decides
    // whether pollLiveReload acts. Switching it on also checks the file at once.
    setShouldLiveReload(iController->shouldLiveReload());
}

bool BaseDataDocument::insertData(const std::string& bytes)
{
    return iController->insertData(bytes, false);
}

// Bookmarks: numbered byte ranges kept as attributes of the bytes.

uint64_t BaseDataDocument::selectedBookmark() const
{
    // Only the first selected range counts. A bare caret stands for the byte after it, so a caret
    // at the end of the contents has no bookmark.
    const std::vector<HFRange>& ranges = iController->selectedRanges();
    if (ranges.empty()) return kNoBookmark;
    HFRange range = ranges.front();
    if (range.length == 0) {
        if (range.location >= iController->contentsLength()) return kNoBookmark;
        range.length = 1;
    }
    const std::set<uint64_t> marks =
        byteArray()->Attributes().BookmarksInRange({range.location, range.length});
    // Where bookmarks overlap the highest number wins: with 2 and 5 on the same byte the result is
    // 5.
    return marks.empty() ? kNoBookmark : *marks.rbegin();
}

bool BaseDataDocument::canSetBookmark() const
{
    const std::vector<HFRange>& ranges = iController->selectedRanges();
    // A caret needs a byte after it, so an empty document can take no bookmark.
    return !ranges.empty() &&
           (ranges.front().length > 0 || ranges.front().location < iController->contentsLength());
}

void BaseDataDocument::setBookmark()
{
    if (!canSetBookmark()) {
        QApplication::beep();
        return;
    }
    CByteArray& bytes = *byteArray();
    const std::set<uint64_t> used = bytes.Attributes().BookmarksInRange({0, bytes.Length()});
    uint64_t number = 1;
    // Finds the lowest free number: with 1, 2 and 4 in use the new bookmark is 3. The search ends
    // at kLastBookmarkNumber, whether or not that one is free.
    while (used.count(number) && number < kLastBookmarkNumber)
        ++number;
    HFRange range = iController->selectedRanges().front();
    // canSetBookmark has made sure that a caret here has a byte after it, so the widened range
    // stays inside the contents.
    if (range.length == 0) range.length = 1;
    bytes.Attributes().SetRangeOfBookmark(number, {range.location, range.length});
    // The attributes were changed directly on the byte array, so the controller has to be told.
    // Nothing is pushed on iUndo here.
    iController->notify(kHexChangeContentValue);
}

void BaseDataDocument::deleteBookmark()
{
    const uint64_t number = selectedBookmark();
    if (number == kNoBookmark) return;
    // Giving a bookmark the not-found range removes it; jumpToBookmarkIndex tests for that same
    // value.
    byteArray()->Attributes().SetRangeOfBookmark(number, CByteRange::NotFound());
    iController->notify(kHexChangeContentValue);
}

void BaseDataDocument::jumpToBookmarkIndex(uint64_t number, bool selecting)
{
    if (!iController) return;
    // Looked up by number at the time of the jump, so a menu item made earlier leads to the
    // bookmark's present range, and does nothing if the bookmark has been deleted.
    const CByteRange range = byteArray()->Attributes().RangeOfBookmark(number);
    if (range.IsNotFound()) return;
    iController->maximizeVisibilityOfContentsRange({range.location, range.length});
    if (selecting) iController->setSelectedRanges({HFRange{range.location, range.length}});
}

QList<QAction*> BaseDataDocument::copyBookmarksMenuItems(QObject* parent)
{
    QList<QAction*> items;
    const CByteArray& bytes = *byteArray();
    // The numbers come from an ordered set, so the menu rises by bookmark number, with the select
    // and scroll items of each one side by side.
    for (uint64_t number : bytes.Attributes().BookmarksInRange({0, bytes.Length()})) {
        // Bookmarks 1 to 10 take the digit keys 1 to 9 and 0.
        const int key = number <= 10 ? Qt::Key_0 + int(number % 10) : 0;
        auto* select = new QAction(QStringLiteral("Select Bookmark %1").arg(number), parent);
        auto* scroll = new QAction(QStringLiteral("Scroll to Bookmark %1").arg(number), parent);
        select->setData(QVariant::fromValue<qulonglong>(number));
        scroll->setData(QVariant::fromValue<qulonglong>(number));
        scroll->setProperty("alternate", true);
        if (key) {
            select->setShortcut(QKeySequence(Qt::CTRL | key));
            scroll->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | key));
        }
        // The lambda keeps the number by value, and naming this as the receiver ends the
        // connection when the document is destroyed, even if the parent keeps the items longer.
        connect(select, &QAction::triggered, this, [this, number] { jumpToBookmarkIndex(number, true); });
        connect(scroll, &QAction::triggered, this, [this, number] { jumpToBookmarkIndex(number, false); });
        items << select << scroll;
    }
    return items;
}
