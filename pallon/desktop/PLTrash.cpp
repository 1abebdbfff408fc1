#include "PLTrash.h"

bool PLTrash::MoveToTrash(const QString&, QString*, QString* error)
{
    if (error) *error = QStringLiteral("not built yet");
    return false;
}
