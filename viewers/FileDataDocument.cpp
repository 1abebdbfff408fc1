/*
 * Turns a path into an open hex document. MakeDocument checks the path with OpensAsHexDocument,
 * then readFromURL loads the bytes, gives them to the controller and settles the edit mode. A
 * failure yields null and, where an error pointer was passed, a message.
 */
#include "FileDataDocument.h"

#include <QFile>
#include <QFileInfo>

#include "UserDefaults.h"
#include "hexview/NHexBytes.h"
#include "hexview/NHexController.h"

bool FileDataDocument::readFromURL(const QString& path, QString* error)
{
    Q_ASSERT(!path.isEmpty() && !path.contains(QStringLiteral("://")));
    if (path.isEmpty() || path.contains(QStringLiteral("://"))) {
        qWarning("readFromURL: not a file path");
        if (error) *error = QStringLiteral("Not a file path.");
        return false;
    }
    std::string reason;
    bool needsPrivileges = false;
    auto bytes = NHexBytes::FromFile(QFile::encodeName(path).toStdString(), &reason, &needsPrivileges);
    if (!bytes) {
        if (error) *error = QString::fromStdString(reason);
        return false;
    }
    controller()->setByteArray(std::move(bytes));
    SetFilePath(path);
    noteFileRead();
    const int64_t mode = tarvo::foundation::UserDefaults::Standard().Integer("DefaultEditMode");
    // The stored mode is clamped to the range from insert to read-only, so a number outside it
    // becomes the nearer end.
    controller()->setEditMode(needsPrivileges
                                  ? kHexReadOnlyMode
                                  : int(std::clamp<int64_t>(mode, kHexInsertMode, kHexReadOnlyMode)));
    return true;
}

bool FileDataDocument::OpensAsHexDocument(const QString& path)
{
    // A path that does not exist passes here, as isDir is false for it. The suffix test is
    // case-sensitive, so "a.ENC" passes too.
    const QFileInfo info(path);
    if (info.isDir()) return false;
    return !path.endsWith(QStringLiteral(".enc"));
}

MyDocument* FileDataDocument::MakeDocument(const QString& path, QString* error)
{
    if (!OpensAsHexDocument(path)) {
        if (error) *error = QStringLiteral("\"%1\" does not open as a hex document.").arg(path);
        return nullptr;
    }
    auto* document = new FileDataDocument;
    if (!document->readFromURL(path, error)) {
        delete document;
        return nullptr;
    }
    return document;
}
