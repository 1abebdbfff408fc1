/*
 * Turns the raw fields of a history record into the text and colour a table shows, and decides
 * whether a record passes a search. The functions keep nothing between calls; they share one
 * constant table of commands, read from code to name for display and from typed text to codes for
 * searching. Matches trims the typed text, gets its codes from CommandsMatching and combines them
 * with number and text comparisons.
 */
#include "addressbook/NHistoryTransformers.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Names must stay in upper case, because CommandsMatching raises the typed text to upper case and
// then compares exactly.
struct Command {
    const char* name;
    int code;
};
// The order in which a search tries the names.
constexpr Command kCommands[] = {{"GET", 10},      {"PUT", 11},    {"MKDIR", 12},
                                 {"REMOVE", 13},   {"RENAME", 14}, {"CONNECT", 1},
                                 {"RECONNECT", 2}, {"LOGIN", 3},   {"CWD", 7}};

} // namespace

QString NHistoryTransformers::DateText(double seconds)
{
    if (seconds <= 0) return {};
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000)), QLocale::ShortFormat);
}

QString NHistoryTransformers::CommandName(int command)
{
    for (const Command& c : kCommands)
        if (c.code == command) return QString::fromLatin1(c.name);
    return {};
}

QString NHistoryTransformers::StatusText(int status)
{
    return status == 0 ? QStringLiteral("-") : QString::number(status);
}

QString NHistoryTransformers::FileNameText(const std::string& name)
{
    QString part = QString::fromStdString(name);
    const int arrow = part.indexOf(QLatin1String(" --> "));
    if (arrow >= 0) part = part.left(arrow);
    // Trailing slashes go first, so "/a/b/ --> /c" becomes "/a/b" and then "b"; the size test
    // keeps a lone "/" as it is.
    while (part.size() > 1 && part.endsWith('/'))
        part.chop(1);
    const int slash = part.lastIndexOf('/');
    return slash >= 0 && part.size() > 1 ? part.mid(slash + 1) : part;
}

std::vector<int> NHistoryTransformers::CommandsMatching(const QString& typed)
{
    std::vector<int> codes;
    const QString upper = typed.toUpper();
    // Typing "re" gives 13, 14 and 2, in table order; an empty text is contained in every name and
    // gives all the codes.
    for (const Command& c : kCommands)
        if (QString::fromLatin1(c.name).contains(upper)) codes.push_back(c.code);
    return codes;
}

bool NHistoryTransformers::Matches(const NLog& log, ESearch kind, const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty()) return true;
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    const std::vector<int> commands = CommandsMatching(text);
    const bool byCommand = std::find(commands.begin(), commands.end(), log.cmd) != commands.end();
    switch (kind) {
    case ESearch::Command:
        return byCommand;
    case ESearch::Status:
        return isNumber && log.status == number;
    case ESearch::All:
    default:
        // A typed 0 is not compared with the status here, while the Status search does find
        // records whose status is 0.
        return (isNumber && number != 0 && log.status == number) || byCommand ||
               QString::fromStdString(log.name).contains(text, Qt::CaseInsensitive) ||
               QString::fromStdString(log.cmd_description).contains(text, Qt::CaseInsensitive);
    }
}

QColor NHistoryTransformers::StatusColour(int status, const std::string& description)
{
    const QColor green = QColor::fromRgbF(0.24f, 0.5f, 0.0f);
    if (status == 226) {
        // "… 1000 B of 2000 B …": a transfer whose byte count differs from the size is red.
        const QString answer = QString::fromStdString(description);
        // "1000 B of 2000 B" splits into "1000 " and "2000 B"; 1000 differs from 2000, so the row
        // is red. When either side yields no number, it stays green.
        const QStringList parts = answer.split(QLatin1String("B of "));
        if (parts.size() >= 2) {
            static const QRegularExpression edges(QStringLiteral("^\\D+|\\D+$"));
            static const QRegularExpression leading(QStringLiteral("^\\s*(\\d+)"));
            QString first = parts[0];
            first.remove(edges);
            const auto m = leading.match(parts[1]);
            bool ok1 = false;
            const qlonglong done = first.trimmed().toLongLong(&ok1);
            if (ok1 && m.hasMatch() && done != m.captured(1).toLongLong()) return Qt::red;
        }
        return green;
    }
    if (status == 0) return Qt::black;
    // The higher limit is tested first, since 550 would pass the 300 test as well.
    if (status >= 400) return Qt::red;
    if (status >= 300) return QColor(255, 128, 0);
    return green;
}
