// The preview window shared by the whole process: it shows the items of its
// data source one at a time (an image or a PDF's first page, the start of a
// text, or the icon, kind and size of anything else). A window that wants to fill it takes
// control of it through NQLPanelController.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "PallonExport.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class NQLPreview;
class NQLPanel;

// A window that can fill the shared preview window.
class PALLON_EXPORT NQLPanelController {
public:
    virtual ~NQLPanelController();
    virtual bool acceptsPreviewPanelControl(NQLPanel* panel) = 0;
    virtual void beginPreviewPanelControl(NQLPanel* panel) = 0;
    virtual void endPreviewPanelControl(NQLPanel* panel) = 0;
};

class PALLON_EXPORT NQLPanel : public QWidget {
    Q_OBJECT
public:
    // The shared window, made on first use.
    static NQLPanel* sharedPreviewPanel();
    // The shared window when it has been made, else nullptr.
    static NQLPanel* existingPreviewPanel();
    // The text shown is at most this many bytes of the file.
    static constexpr qint64 kTextLimit = 1 << 20;
    // The host's reader of a further line for the icon, kind and size of a
    // file (a sound's length, say): it calls answer once, later or never;
    // an answer after context went is not wanted.
    using Answer = std::function<void(const QString& line)>;
    using DetailReader = std::function<void(const QString& path, QObject* context, Answer answer)>;
    static void SetDetailReader(DetailReader reader);

    // The data source and delegate; not owned.
    void setDataSource(NQLPreview* source);
    NQLPreview* dataSource() const { return iSource; }
    // Hands the window to a controller, ending the control of the one before.
    void setController(NQLPanelController* controller);
    NQLPanelController* controller() const { return iController; }
    // The controller gives the window up when it is still the one in control.
    void releaseController(NQLPanelController* controller);

    void reloadData();
    void makeKeyAndOrderFront();
    void orderOut() { hide(); }

    // What the window shows: 0 nothing, 1 image, 2 text, 3 icon, kind and size.
    enum class Shown { Nothing, Image, Text, Info };
    Shown shown() const { return iShown; }
    int currentPreviewItemIndex() const { return iIndex; }
    QString shownTitle() const;
    QString shownText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    NQLPanel();
    void ShowItem(int index);
    void ShowImage();
    void ShowInfo(const QString& path);
    void KeepOnScreen();

    NQLPreview* iSource = nullptr; // cleared by its end
    NQLPanelController* iController = nullptr;
    QLabel* iTitle = nullptr;
    QStackedWidget* iPages = nullptr;
    QLabel* iImage = nullptr;
    QPlainTextEdit* iText = nullptr;
    QLabel* iIcon = nullptr;
    QLabel* iInfo = nullptr;
    QImage iPicture;
    QString iInfoPath; // the file whose information is shown
    Shown iShown = Shown::Nothing;
    int iIndex = -1;
};
