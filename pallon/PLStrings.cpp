/*
 * Reads the string table from a Qt resource once, at the first lookup, and fills the places in its
 * texts with arguments. When the resource can't be opened the table stays empty, and every key
 * answers itself.
 */
#include "PLStrings.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace {

QHash<QString, QString> LoadTable()
{
    QHash<QString, QString> table;
    QFile file(QStringLiteral(":/pallon/Localizable.strings"));
    if (!file.open(QIODevice::ReadOnly)) return table;
    // An entry must stand on one line and end in ";"; other lines are skipped. An escaped quote
    // does not end the text.
    static const QRegularExpression line(
        QStringLiteral(R"re(^\s*"((?:[^"\\]|\\.)*)"\s*=\s*"((?:[^"\\]|\\.)*)"\s*;)re"));
    const auto unescape = [](QString text) {
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        text.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        return text;
    };
    for (const QString& row : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const auto match = line.match(row);
        if (match.hasMatch()) table.insert(unescape(match.captured(1)), unescape(match.captured(2)));
    }
    return table;
}

} // namespace

QString PLLocalized(const QString& key)
{
    static const QHash<QString, QString> table = LoadTable();
    return table.value(key, key);
}

QString PLFormat(const QString& key, const QStringList& args)
{
    static const QRegularExpression place(QStringLiteral("%(@|ld|lu|d)"));
    const QString format = PLLocalized(key);
    QString out;
    qsizetype from = 0;
    int next = 0;
    for (auto it = place.globalMatch(format); it.hasNext();) {
        const auto match = it.next();
        out += format.mid(from, match.capturedStart() - from);
        // Arguments are not searched for places: "%@ of %d" with "a%d" and "3" gives "a%d of 3". A
        // missing argument leaves its place empty, and spare ones are ignored.
        out += next < args.size() ? args[next++] : QString();
        from = match.capturedEnd();
    }
    return out + format.mid(from);
}
