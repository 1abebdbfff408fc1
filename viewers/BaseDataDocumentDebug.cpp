// The hex document's debug commands (shown when "HFDebugMenu" is on): the
// byte array's slices logged, random bytes inserted, random edits applied.
#include "BaseDataDocument.h"

#include <QInputDialog>
#include <QMenu>

#include <cmath>
#include <cstdlib>

#include "CByteArray.h"
#include "CByteCount.h"
#include "CRandomDataSlice.h"
#include "hexview/NHexController.h"

// When set, this stands in for the input dialog. It must set ok to true, since ok starts as false
// and the answer is dropped otherwise.
std::function<QString(const QString& message, bool* ok)> BaseDataDocument::sPromptForValue;

// Returns a null string when the prompt is cancelled, which _tweakByteArray reads as 0 tweaks.
QString BaseDataDocument::PromptForValue(const QString& message)
{
    bool ok = false;
    QString answer = sPromptForValue ? sPromptForValue(message, &ok)
                                     : QInputDialog::getText(nullptr, QString(), message, QLineEdit::Normal,
                                                             QString(), &ok);
    return ok ? answer : QString();
}

// The document is looked up when an action is triggered, not when the menu is built, so one menu
// can serve whichever document is current. A null document means that nothing happens.
void BaseDataDocument::installDebuggingMenuItems(QMenu* menu,
                                                 const std::function<BaseDataDocument*()>& current)
{
    menu->addSeparator();
    QAction* show = menu->addAction(QStringLiteral("Show ByteArray"));
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    show->setObjectName(QStringLiteral("HexShowByteArrayAction"));
    QAction* tweak = menu->addAction(QStringLiteral("Randomly Tweak ByteArray"));
    tweak->setObjectName(QStringLiteral("HexTweakByteArrayAction"));
    QAction* random = menu->addAction(QStringLiteral("Random ByteArray"));
    random->setObjectName(QStringLiteral("HexRandomByteArrayAction"));
    const std::pair<QAction*, void (BaseDataDocument::*)()> commands[] = {
        {show, &BaseDataDocument::_showByteArray},
        {tweak, &BaseDataDocument::_tweakByteArray},
        {random, &BaseDataDocument::_randomByteArray},
    };
    for (const auto& [action, command] : commands)
        QObject::connect(action, &QAction::triggered, menu, [current, command = command] {
            if (BaseDataDocument* doc = current()) (doc->*command)();
        });
}

void BaseDataDocument::_showByteArray()
{
    qInfo("%s", byteArray()->Description().c_str());
}

void BaseDataDocument::_randomByteArray()
{
    uint64_t length = 0;
    // An answer that does not parse counts as 0, and the selection is still replaced, by a slice
    // of no bytes.
    if (!ParseByteCount(PromptForValue(tr("How long?")).toStdString(), &length)) length = 0;
    // random() yields 31 bits, so shifting one result by 31 and adding another below it makes a
    // 62-bit value.
    auto bytes = std::make_shared<CByteArray>(
        std::make_shared<CRandomDataSlice>(uint64_t(::random()) << 31 | uint64_t(::random()), length));
    iController->replaceRange(iController->selectionUnion(), bytes);
}

// The edits are made on a copy, and the controller gets the outcome as one replacement of the
// whole contents.
void BaseDataDocument::_tweakByteArray()
{
    const long tweaks = PromptForValue(tr("How many tweaks?")).toLong();
    CByteArray copy = *byteArray();
    for (long i = 0; i < tweaks; ++i) {
        const uint64_t length = copy.Length();
        if (::random() % 2 == 1) {
            // Empty data has nothing to delete, and a modulo by 0 must be avoided. The skipped
            // round still counts as a tweak.
            if (length == 0) continue;
            // x < length here, and at + x stays within the data.
            const auto x = uint64_t(std::sqrt(double(uint64_t(::random()) % length)));
            const uint64_t at = uint64_t(::random()) % (length - x) + 1;
            copy.DeleteBytes({std::min(at, length - x), x});
        } else {
            const uint64_t count = uint64_t(::random()) % 1000 + 1;
            // The modulus length + 1 allows an insertion at the very end and also works for empty
            // data.
            const uint64_t at = uint64_t(::random()) % (length + 1);
            copy.InsertByteSlice(std::make_shared<CRandomDataSlice>(uint64_t(::random()), count), {at, 0});
        }
    }
    iController->replaceRange({0, iController->contentsLength()}, std::make_shared<CByteArray>(copy));
}
