#pragma once
// CBrowserFinder: the wildcard matcher of selecting rows by pattern. A
// pattern is an anchored glob in which "*" stands for any run of characters
// (the empty one too); the pieces between the stars must appear in the name
// in order, without overlapping, case ignored. A pattern without "*" matches
// the whole name only; the empty pattern matches every name.
#include <QString>
#include <QStringList>

class CBrowserFinder {
public:
    // Stores the pattern and cuts it into its pieces; always true.
    bool SetPattern(const QString& pattern);
    bool MatchesPattern(const QString& name) const;

private:
    QString iPattern;
    QStringList iPieces; // the pattern cut at every "*", empty pieces included
    bool iLeadingStar = false;
    bool iTrailingStar = false;
};
