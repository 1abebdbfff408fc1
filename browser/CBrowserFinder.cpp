#include "browser/CBrowserFinder.h"

bool CBrowserFinder::SetPattern(const QString& pattern)
{
    iPattern = pattern;
    iPieces = pattern.isEmpty() ? QStringList() : pattern.split(QLatin1Char('*'));
    iLeadingStar = pattern.startsWith(QLatin1Char('*'));
    iTrailingStar = pattern.endsWith(QLatin1Char('*'));
    return true;
}

bool CBrowserFinder::MatchesPattern(const QString& name) const
{
    if (iPieces.isEmpty()) return true;
    if (name.isEmpty()) return false;
    if (iPieces.size() == 1) return name.compare(iPattern, Qt::CaseInsensitive) == 0;
    // The first piece holds the start and the last piece the end, unless a
    // star stands there (then the piece is empty); the two may not overlap.
    const QString& head = iPieces.front();
    const QString& tail = iPieces.back();
    if (head.size() + tail.size() > name.size()) return false;
    if (!iLeadingStar && !name.startsWith(head, Qt::CaseInsensitive)) return false;
    if (!iTrailingStar && !name.endsWith(tail, Qt::CaseInsensitive)) return false;
    // The middle pieces, each as early as it fits, between head and tail.
    qsizetype from = head.size();
    const qsizetype end = name.size() - tail.size();
    for (qsizetype i = 1; i + 1 < iPieces.size(); ++i) {
        const QString& piece = iPieces.at(i);
        if (piece.isEmpty()) continue;
        const qsizetype at = name.indexOf(piece, from, Qt::CaseInsensitive);
        if (at < 0 || at + piece.size() > end) return false;
        from = at + piece.size();
    }
    return true;
}
