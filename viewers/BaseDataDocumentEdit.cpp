// The hex document's Edit menu: undo, redo and the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <vector>

#include "BaseDataDocument.h"
#include "hexview/NHexController.h"

namespace {

// Beeps and returns false, so a command can refuse with a single return statement.
bool Refuse()
{
    QApplication::beep();
    return false;
}

} // namespace

const char* const BaseDataDocument::kBytesMimeType = "application/octet-stream";

bool BaseDataDocument::undo()
{
    if (!iUndo.canUndo()) return Refuse();
    iUndo.undo();
    return true;
}

bool BaseDataDocument::redo()
{
    if (!iUndo.canRedo()) return Refuse();
    iUndo.redo();
    return true;
}

bool BaseDataDocument::copy()
{
    const HFRange range = iController->selectionUnion();
    // A union of several ranges would include the gaps between them, so just one range is
    // accepted. The size limit is checked before the buffer is allocated.
    if (iController->selectedRanges().size() != 1 || range.length == 0 || range.length > kMaxClipboardBytes)
        return Refuse();
    QByteArray bytes(static_cast<qsizetype>(range.length), '\0');
    iController->copyBytes(reinterpret_cast<uint8_t*>(bytes.data()), range);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kBytesMimeType), bytes);
    // Other programs get hex text: the bytes 0A FF become "0a ff".
    data->setText(QString::fromLatin1(bytes.toHex(' ')));
    QApplication::clipboard()->setMimeData(data);
    return true;
}

bool BaseDataDocument::cut()
{
    // Checked before copying, so a refused cut leaves the clipboard as it was.
    if (iController->editMode() == kHexReadOnlyMode) return Refuse();
    return copy() && iController->deleteSelection();
}

bool BaseDataDocument::paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data == nullptr) return Refuse();
    const QString type = QString::fromLatin1(kBytesMimeType);
    // Raw bytes are preferred. Plain text is inserted as its UTF-8 bytes, so hex digits are not
    // turned back into the bytes they name.
    const QByteArray bytes = data->hasFormat(type) ? data->data(type) : data->text().toUtf8();
    if (bytes.isEmpty() || !iController->insertData(bytes.toStdString())) return Refuse();
    return true;
}

void BaseDataDocument::selectAll()
{
    iController->selectAll();
}
