#pragma once
// NPaneIcons: the icons, colour labels and text colours of a pane's name
// cells. A row's icon is made once and kept in the row. With thumbnails on
// ("picturePreview" 1 or 2) a local picture or PDF first shows its ordinary icon and
// joins a queue; 0.1 s after the last row joined, one worker thread makes
// the thumbnails of the whole queue as images, and the rows that got one
// show it. "colorTags" 1 draws a label as a badge on the icon, 2 as a dot
// before the name (the row's iColor), other values show none.
//
// Thumbnails are never made for "/" nor for files on removable or network
// mounts; pictures are decoded with an allocation limit, a PDF gives its
// first page.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class NFileBrowser;
class NFileBrowserRow;

class NPaneIcons : public QObject {
public:
    // The icon size of the name cells.
    static constexpr int kIconSize = 16;

    NPaneIcons(NFileBrowser* pane, QObject* parent);

    // The name cell's icon: the row's own, made now when it has none.
    QIcon IconFor(NFileBrowserRow* row);
    // The name cell's text colour (invalid: the default one): hidden, then
    // link, archive, archive member.
    static QColor TextColorFor(uint32_t attributes);

    // The queue waiting for the worker, and the workers started so far.
    size_t Queued() const { return iQueue.size(); }
    int WorkersStarted() const { return iWorkers; }
    int Pending() const { return iPending; }
    // The entries handed to workers so far.
    size_t Handed() const { return iHanded; }

    // A thumbnail of the file at size (none for "/" and when the file is
    // no picture); asIcon frames it on a white card.
    static QImage ImageWithPreviewOfFile(const QString& path, const QSize& size, bool asIcon,
                                         bool* isPreview);
    // The icon resized to size x size with a dot of the colour, rimmed in
    // white, in its upper right quarter.
    static QImage AddColorLabel(const QImage& icon, const QColor& color, int size = kIconSize);
    // Whether a thumbnail may be made for a file in this folder (not "/",
    // not on a removable or network mount); cached by folder.
    bool ThumbnailsAllowedIn(const QString& folder);

private:
    struct Entry {
        QString path;
        std::weak_ptr<NFileBrowserRow> row;
        QColor color;
    };
    struct Result {
        std::weak_ptr<NFileBrowserRow> row;
        QImage image;
        QColor color;
    };
    void StartIconTask();
    void SetIcons(const std::vector<Result>& results);

    NFileBrowser* iPane;
    std::vector<Entry> iQueue; // iTaskIconArray
    QTimer iStart;
    int iWorkers = 0;
    int iPending = 0; // workers whose results are still to come
    size_t iHanded = 0;
    QString iAllowedFolder;
    bool iAllowed = false;
};
