/*
 * Turns a local or remote path into a row of clickable folder buttons and a pop-up list of the
 * same folders. SetLocalPath and SetRemotePath build cells root first, and setPathComponentCells
 * stores them reversed, fills the combo box and has Rebuild make buttons for a possibly shortened
 * tail. Button clicks and pop-up choices both end in ChangePathByMenu, which reports the folder
 * through PathChosen. Indexes count from the deepest folder, so shortening at the root end leaves
 * them valid. A local folder shown is also held open by a descriptor, through which UpdateUrlPath
 * finds it after a move.
 */
#include "browser/RzPathbar.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>

#include "ProtocolTable.h"
#include "services/NAppHelp.h"
#include "browser/NFileBrowser.h"

#include <fcntl.h>
#include <unistd.h>

namespace {
// The slash added to the base keeps siblings out: "/home/anna" is not under "/home/ann".
bool UnderOrAt(const QString& path, const QString& base)
{
    return path == base || path.startsWith(base + QLatin1Char('/'));
}
} // namespace

RzPathbar::RzPathbar(QWidget* parent)
    : QWidget(parent), iCombo(new QComboBox(this)), iLayout(new QHBoxLayout())
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(2, 0, 2, 0);
    outer->setSpacing(2);
    iLayout->setContentsMargins(0, 0, 0, 0);
    iLayout->setSpacing(0);
    outer->addLayout(iLayout, 1);
    outer->addWidget(iCombo);
    iCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    iCombo->hide(); // the path is shown by the components; the pop-up keeps the menu
    // QComboBox sends activated for a user's choice alone, so filling the combo or calling
    // setCurrentIndex does not come back here.
    connect(iCombo, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { ChangePathByMenu(index); });
    setFocusPolicy(Qt::NoFocus);
    // Must follow the hide() above: with default style 2 this makes the combo visible again.
    setPathStyle(sDefaultStyle);
}

RzPathbar::~RzPathbar()
{
    if (iRefFd >= 0) ::close(iRefFd);
}

// The descriptor stays with the directory itself, so its link under /proc/self/fd names the
// present path even after a rename. When that differs from iRefPath, SetLocalPath redraws the bar
// and swaps the descriptor. A folder shown through a symbolic link therefore changes to its
// resolved path.
QString RzPathbar::UpdateUrlPath()
{
    if (iRefFd < 0) return QString();
    const std::string link = "/proc/self/fd/" + std::to_string(iRefFd);
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    // readlink adds no terminating null and cuts long targets silently, so a completely filled
    // buffer counts as a failure.
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target)) return QString();
    const QString present = QFile::decodeName(QByteArray(target, static_cast<int>(length)));
    // Linux appends " (deleted)" to the link target once the directory has been removed.
    if (present.isEmpty() || present.endsWith(QLatin1String(" (deleted)")) || !QFileInfo(present).isDir())
        return QString();
    if (present != iRefPath) SetLocalPath(present);
    return present;
}

// Reads iLocalPane, iPullsDown and iStyle as they are now; setILocal and setPullsDown merely store
// their flags, so they must be called before the path is set.
void RzPathbar::setPathComponentCells(const std::vector<RzPathbarComponentCell>& cells)
{
    iMenuCells.assign(cells.rbegin(), cells.rend());
    // A clicked index belongs to the old entries and would point at another folder in the new
    // ones.
    iClicked = -1;
    iCombo->clear();
    for (const RzPathbarComponentCell& cell : iMenuCells) {
        iCombo->addItem(cell.image1, cell.title, cell.object);
        if (cell.color.isValid()) iCombo->setItemData(iCombo->count() - 1, cell.color, Qt::ForegroundRole);
    }
    std::vector<RzPathbarComponentCell> shown = cells;
    // Without pull-down just the deepest cell is shown; the pop-up still holds the full list.
    if (!iPullsDown && !shown.empty()) {
        shown.erase(shown.begin(), shown.end() - 1);
    } else if (iLocalPane) {
        const RzPathbarComponentCell* last = shown.empty() ? nullptr : &shown.back();
        const QString home = QDir::homePath();
        // With home "/home/ann", the cells computer, "/", "home", "ann", "docs" lose the first
        // three and show "ann", "docs". Elsewhere just the computer item goes, so "/usr/lib" shows
        // "/", "usr", "lib". "/media" itself has three cells and takes the second branch.
        if (shown.size() >= 4 && last->hasPath &&
            (UnderOrAt(last->path, home) || UnderOrAt(last->path, QStringLiteral("/media"))))
            shown.erase(shown.begin(), shown.begin() + 3);
        else if (shown.size() >= 2)
            shown.erase(shown.begin());
    }
    iRefPath.clear();
    if (!shown.empty() && shown.back().hasPath) iRefPath = shown.back().path;
    if (iRefFd >= 0) ::close(iRefFd);
    // O_PATH needs no read permission on the folder, and O_CLOEXEC keeps the descriptor out of
    // started programs. A remote pane holds none, since its path could name an unrelated local
    // folder. A failed open leaves -1, which UpdateUrlPath answers with an empty string.
    iRefFd = iLocalPane && !iRefPath.isEmpty()
                 ? ::open(QFile::encodeName(iRefPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                 : -1;
    Rebuild(shown);
}

void RzPathbar::Rebuild(const std::vector<RzPathbarComponentCell>& shown)
{
    // takeAt passes ownership of the item but not of its widget, so both are deleted; the trailing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = iLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    iShown.clear();
    for (size_t i = 0; i < shown.size(); ++i) {
        const RzPathbarComponentCell& cell = shown[i];
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setText(i + 1 < shown.size() ? cell.title + QStringLiteral(" \u203a") : cell.title);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFocusPolicy(Qt::NoFocus);
        if (cell.color.isValid()) {
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, cell.color);
            button->setPalette(palette);
        }
        if (i + 1 == shown.size()) {
            QFont font = button->font();
            font.setBold(iFocus);
            button->setFont(font);
        }
        // With three buttons shown, the first gets 2 and the last 0, whatever was cut off at the
        // root end.
        const int menuIndex = static_cast<int>(shown.size() - 1 - i); // the menu is deepest first
        connect(button, &QToolButton::clicked, this, [this, menuIndex] { ChangePathByMenu(menuIndex); });
        iLayout->addWidget(button);
        if (iStyle == 2) button->hide();
        iShown.append(cell.title);
    }
    // Keeps the buttons at the left; setIHasFocus relies on this stretch being the last layout
    // item.
    iLayout->addStretch(1);
}

std::vector<RzPathbarComponentCell> RzPathbar::RealPathComponentCells() const
{
    return std::vector<RzPathbarComponentCell>(iMenuCells.rbegin(), iMenuCells.rend());
}

QStringList RzPathbar::ShownTitles() const
{
    return iShown;
}

// "/home/ann" gives the computer item, "/", "/home" and "/home/ann"; repeated slashes collapse
// because empty parts are skipped. The computer item has no path, so choosing it emits an empty
// one.
void RzPathbar::SetLocalPath(const QString& input)
{
    std::vector<RzPathbarComponentCell> cells{ComputerCell()};
    QString path = input;
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    if (!path.isEmpty()) {
        QString accumulated;
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString root = QStringLiteral("/");
        cells.push_back(RzPathbarComponentCell{root,
                                               QFileIconProvider().icon(QFileIconProvider::Drive),
                                               root,
                                               true,
                                               QVariant::fromValue(NSpec{root, {}}),
                                               {}});
        for (const QString& part : parts) {
            accumulated += QLatin1Char('/') + part;
            cells.push_back(RzPathbarComponentCell{part,
                                                   NFileBrowser::FolderIcon(),
                                                   accumulated,
                                                   true,
                                                   QVariant::fromValue(NSpec{accumulated, {}}),
                                                   {}});
        }
    }
    setPathComponentCells(cells);
}

bool RzPathbar::SetRemotePath(const QString& path, int pathType, int protocol)
{
    // Replaces the buttons alone; iMenuCells and the combo keep their entries, and false tells the
    // caller that the given path was not taken.
    if (CapabilitiesOf(protocol).videos && iCombo->count() > 1) {
        const QString title = iCombo->currentText();
        Rebuild({RzPathbarComponentCell{
            title, iCombo->itemIcon(iCombo->currentIndex()), title, true, title, {}}});
        return false;
    }
    if (path.isEmpty()) return true;
    int type = pathType;
    if (type == 3 && path.startsWith(QLatin1Char('/'))) type = 1;
    // A guess: any slash means Unix, otherwise the path is split at backslashes.
    if (type == 0) type = path.contains(QLatin1Char('/')) ? 1 : 2;
    std::vector<RzPathbarComponentCell> entries;
    const QIcon folder = NFileBrowser::FolderIcon();
    if (type == 3) {
        const int open = path.indexOf(QLatin1Char('['));
        const int close = path.indexOf(QLatin1Char(']'));
        // Without a well-formed bracket pair the bar stays as it was, though the answer is true.
        if (open < 0 || close < open) return true;
        const QString prefix = path.left(open + 1);
        QString accumulated = prefix;
        const QStringList parts =
            path.mid(open + 1, close - open - 1).split(QLatin1Char('.'), Qt::SkipEmptyParts);
        for (int i = 0; i < parts.size(); ++i) {
            accumulated += parts[i];
            // "DISK:[A.B]" gives "DISK:[A]" and "DISK:[A.B]": the bracket closes a copy, while the
            // accumulated text goes on with a dot.
            const QString closed = accumulated + QLatin1Char(']');
            entries.push_back(RzPathbarComponentCell{parts[i], folder, closed, true, closed, {}});
            accumulated += QLatin1Char('.');
        }
    } else {
        const QChar separator = type == 1 ? QLatin1Char('/') : QLatin1Char('\\');
        QStringList parts = path.split(separator, Qt::SkipEmptyParts);
        // The drive keeps its backslash, so "C:\data\x" gives "C:\", "C:\data\" and "C:\data\x";
        // paths above the deepest end in the separator.
        if (type == 2 && !parts.isEmpty() && parts[0].size() >= 2 && parts[0][1] == QLatin1Char(':'))
            parts[0] += QLatin1Char('\\');
        QString accumulated = path.startsWith(separator) ? QString(separator) : QString();
        for (int i = 0; i < parts.size(); ++i) {
            accumulated += parts[i];
            if (i + 1 < parts.size() && !accumulated.endsWith(separator)) accumulated += separator;
            entries.push_back(RzPathbarComponentCell{parts[i], folder, accumulated, true, accumulated, {}});
        }
        // Splitting drops the leading separator, so the root is put back as its own entry. The
        // title test skips this when the first part still begins with that character, as "/x" does
        // when split at backslashes.
        if ((path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))) &&
            (entries.empty() || !entries.front().title.startsWith(path[0])))
            entries.insert(
                entries.begin(),
                RzPathbarComponentCell{
                    QStringLiteral("/"), folder, QStringLiteral("/"), true, QStringLiteral("/"), {}});
    }
    // A path that yields no parts, such as "[]", becomes one entry holding the whole text.
    if (entries.empty()) entries.push_back(RzPathbarComponentCell{path, folder, path, true, path, {}});
    setPathComponentCells(entries);
    return true;
}

void RzPathbar::ChangePathByMenu(int index)
{
    if (index < 0 || iMenuCells.empty()) return;
    if (index >= static_cast<int>(iMenuCells.size())) index = static_cast<int>(iMenuCells.size()) - 1;
    iCombo->setCurrentIndex(index);
    iClicked = index;
    const RzPathbarComponentCell& cell = iMenuCells[static_cast<size_t>(index)];
    const QString path = cell.hasPath ? cell.path : QString();
    // Deferred until the click has been handled, because a receiver that sets a new path makes
    // Rebuild delete the very button that was clicked. The path is captured by value since
    // iMenuCells may have been replaced by then.
    QTimer::singleShot(0, this, [this, path] { emit PathChosen(path); });
}

// Hides the non-virtual QWidget::setEnabled, so a call through a QWidget pointer does not set the
// combo's own flag.
void RzPathbar::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    iCombo->setEnabled(enabled);
}

void RzPathbar::setIHasFocus(bool focus)
{
    if (iFocus == focus) return;
    iFocus = focus;
    // The stretch is counted too: three buttons make four items, and the last button is item 2.
    // Later buttons get their weight from iFocus in Rebuild.
    if (iLayout->count() > 1) {
        // The last component is shown in bold while the pane has the focus.
        if (auto* button = qobject_cast<QToolButton*>(iLayout->itemAt(iLayout->count() - 2)->widget())) {
            QFont font = button->font();
            font.setBold(focus);
            button->setFont(font);
        }
    }
}
