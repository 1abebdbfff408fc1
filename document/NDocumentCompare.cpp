// The connection window's compare command opens a comparison window.
#include "NDocument.h"
#include "compare/NFileCompare.h"

void NDocument::CompareFiles(const QString& left, const QString& right)
{
    if (NFileCompare* window = NFileCompare::Create()) window->SetLeftPath(left, right);
}
