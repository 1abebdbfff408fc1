#pragma once
// A file manager on the session bus for tests: it owns
// org.freedesktop.FileManager1 on a connection of its own, as a separate
// program would, and records each call. Opening files and folders through
// the desktop is recorded too (UrlRecorder).
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <vector>

struct FileManagerCall {
    QString method;
    QStringList uris;
    QString startupId;
    bool operator==(const FileManagerCall&) const = default;
};

class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    FileManagerStandIn();
    ~FileManagerStandIn() override;
    // False when there is no session bus or the name is taken.
    bool Registered() const { return iRegistered; }
    std::vector<FileManagerCall> iCalls;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId);
    void ShowItemProperties(const QStringList& uris, const QString& startupId);
    void ShowFolders(const QStringList& uris, const QString& startupId);

private:
    bool iRegistered = false;
};

// Takes the desktop's "open" of the file and trash schemes while it lives.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;
    QList<QUrl> iOpened;

public slots:
    void Open(const QUrl& url) { iOpened << url; }
};

// The file URI of a path as the file manager gets it.
QString FileUri(const QString& path);
