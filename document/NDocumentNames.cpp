// Names between a pane and its server: the pane shows Unicode, the server
// speaks its record's encoding. The pane's client holds the converters
// (ROzoClient::SetServerInfo makes them from the record); a pane without
// them reads and writes UTF-8, the records' default.
#include "NDocument.h"

#include <vector>

#include "TextConversion.h"

namespace {

CTextConverter* ReaderOf(const NDocumentPane* brws)
{
    CTextConverter* own = brws->iFtp ? brws->iFtp->iNames.Reader() : nullptr;
    return own != nullptr ? own : GetUTF8ReaderConverter();
}

CTextConverter* WriterOf(const NDocumentPane* brws)
{
    CTextConverter* own = brws->iFtp ? brws->iFtp->iNames.Writer() : nullptr;
    return own != nullptr ? own : GetUTF8WriterConverter();
}

} // namespace

QString NDocument::DisplayFromServer(const NDocumentPane* brws, const char* text) const
{
    CString out;
    if (!ConvertTextToCString(text != nullptr ? text : "", out, ReaderOf(brws), brws->iConnectInfo.iPercent))
        return QString();
    return QString::fromStdU16String(out.Text());
}

std::string NDocument::ServerFromDisplay(const NDocumentPane* brws, const QString& text) const
{
    // A name the server's encoding cannot hold goes as UTF-8.
    std::vector<char> out(4096);
    const PStringRef string = PStringCreate(text.toStdU16String());
    if (ConvertCFStringToText(string, out.data(), out.size(), WriterOf(brws))) return out.data();
    return text.toStdString();
}

std::string NDocument::ServerPathOf(const NDocumentPane* brws, const SPaneItem& row) const
{
    const int slash = row.relativePath.lastIndexOf('/');
    const QString name = slash < 0 ? row.relativePath : row.relativePath.mid(slash + 1);
    const std::string parent =
        slash < 0 ? std::string() : ServerFromDisplay(brws, row.relativePath.left(slash + 1));
    // The server's own bytes of the name reach the server unchanged, even
    // those that are not in the record's encoding and only read as Latin-1.
    const char* own = row.entry ? row.entry->iName.Value : nullptr;
    if (own != nullptr && *own != '\0' && DisplayFromServer(brws, own) == name) return parent + own;
    return parent + ServerFromDisplay(brws, name);
}
