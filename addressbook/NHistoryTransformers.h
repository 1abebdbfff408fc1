#pragma once
// What the history log window shows of a record, and its searches: the
// command names, the status text and colour, the file name of a record and
// the three searches (by command, by status, over every column). A typed
// text is always a value compared with, never query syntax.
#include <QColor>
#include <QString>

#include <string>
#include <vector>

#include "addressbook/NNewHistoryLog.h"

namespace NHistoryTransformers {

// NDateTransformer: medium date and time; empty for no date.
QString DateText(double secondsSince1970);
// NCommandTransformer: "GET", "PUT", …; empty for other codes.
QString CommandName(int command);
// NStatusTransformer: the number, "-" for 0.
QString StatusText(int status);
// NFileNameTransformer: the last path component of the part before " --> ".
QString FileNameText(const std::string& name);

// The command codes whose names contain the typed text (case ignored).
std::vector<int> CommandsMatching(const QString& typed);
enum class ESearch { All = 0, Command = 1, Status = 2 };
bool Matches(const NLog& log, ESearch kind, const QString& typed);

// The colour of the status column of a row that is not selected.
QColor StatusColour(int status, const std::string& description);

} // namespace NHistoryTransformers
