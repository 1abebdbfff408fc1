#pragma once
// NQLView: the preview area's view of one file: a picture scaled to the
// view, else the file's icon with its name.
#include <QLabel>
#include <QString>

class NQLView : public QLabel {
public:
    explicit NQLView(QWidget* parent = nullptr);

    // Shows the file (empty: nothing).
    void SetPreviewItem(const QString& path);
    const QString& PreviewItem() const { return iPath; }
    // Whether a picture is shown (else the icon or nothing).
    bool ShowsPicture() const { return iPicture; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fill();

    QString iPath;
    bool iPicture = false;
};
