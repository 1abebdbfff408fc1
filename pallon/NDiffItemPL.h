// One row of a two-file comparison: left text, marker type, right text.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include "PallonExport.h"

class PALLON_EXPORT NDiffItemPL {
public:
    enum Type { Common = 0, LeftOnly = 1, RightOnly = 2, Changed = 3 };

    // A row from one line of `diff -y -W200` output, newline included. The
    // halves are cut by display column, as diff pads them, and decoded as
    // UTF-8 with replacement.
    static std::unique_ptr<NDiffItemPL> InitWithString(const QByteArray& line);
    static std::unique_ptr<NDiffItemPL> InitWithMessage(const QString& message);

    QString iLeft;
    std::optional<QString> iRight;
    int iType = Common;
};
