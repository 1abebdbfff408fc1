/*
 * Builds the short texts and small lookups of an information window: words are localised by key,
 * and byte counts go through the shared formatters before they are joined.
 */
#include "GetInfoTexts.h"

#include <QFile>

#include "CString.h"
#include "NFormat.h"
#include "OverwriteQuestion.h"
#include "ProtocolTable.h"
#include "QuestionRules.h"

namespace getinfo {

QString Format(const char* key, const QString& a, const QString& b)
{
    return QString::fromStdString(
        FormatWithArguments(L(key).toStdString(), a.toStdString(), b.toStdString()));
}

QString KindText(const char* key)
{
    QString text = L(key);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

QString FullCount(uint64_t bytes)
{
    const CString text = FormatByteCount(bytes);
    return QString::fromStdString(PStringToUTF8(text.Get()));
}

QString FullAndShort(uint64_t bytes)
{
    // Both arguments go in with one call, so a percent sign in the first cannot be taken for the
    // second's place.
    return QStringLiteral("%1 (%2)").arg(FullCount(bytes), ConvertSize(bytes));
}

QString FilesAndFolders(uint32_t files, uint32_t folders)
{
    // Exactly one takes the singular key, so 1 and 0 give File and FoldMany.
    return QStringLiteral("%1 %2, %3 %4")
        .arg(files)
        .arg(L(files == 1 ? "File" : "FileMany"))
        .arg(folders)
        .arg(L(folders == 1 ? "Folder" : "FoldMany"));
}

struct stat StatOf(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || lstat(QFile::encodeName(path).constData(), &st) != 0) st = {};
    return st;
}

bool ShowsPermissions(int32_t protocol)
{
    const EPermissions permissions = CapabilitiesOf(protocol).permissions;
    return permissions == EPermissions::Posix || permissions == EPermissions::Grants;
}

} // namespace getinfo
