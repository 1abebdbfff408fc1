#pragma once
// NImageLoader: the preview area's loader. It shows a file in the area's
// view and counts a folder's size on a thread of its own, which a new count
// or Abort stops; the size then goes to the size field.
//
//     NImageLoader loader(nullptr, sizeField);
//     loader.setIGeneralImageViewer(view);
//     loader.CalculateFolderSize("/home/joe/Music");  // later: "1.2 GB"
//
// A count's result carries the generation it was started with; only the
// running generation's result is shown, so a late result of a stopped count
// never overwrites a newer one.
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class NQLView;

// The parameter of one count: the folder, the stop request and the
// generation it belongs to.
class NILParam {
public:
    NILParam(std::string path, uint64_t generation) : iPath(std::move(path)), iGeneration(generation) {}
    const std::string& Path() const { return iPath; }
    uint64_t Generation() const { return iGeneration; }
    void Stop() { iStop = true; }
    bool Stopped() const { return iStop; }

private:
    std::string iPath;
    uint64_t iGeneration;
    std::atomic<bool> iStop = false;
};

class NImageLoader : public QObject {
public:
    NImageLoader(QLabel* dimField, QLabel* sizeField, QObject* parent = nullptr);
    // Stops a running count.
    ~NImageLoader() override;

    void setIGeneralImageViewer(NQLView* view);
    void SetSizeField(QLabel* field) { iSizeTxtField = field; }
    NQLView* iGeneralImageViewer() const { return iViewer; }

    // Shows the file in the view.
    void LoadImageFromFile(const QString& path);
    // Stops a running count and starts one of the folder.
    void CalculateFolderSize(const std::string& path);
    // Stops a running count; it shows no size.
    void Abort();
    // The main-thread end of a count: the size text of a finished count
    // (none when it was stopped) for its generation.
    void SetSize(uint64_t generation, const std::optional<QString>& size);

    bool Counting() const { return iCount != nullptr; }
    uint64_t Generation() const { return iGeneration; }
    // The body of the counting thread: the formatted total, none when stopped.
    static std::optional<QString> CalculateSizeThread(const NILParam& param);

    QString iContinueLoad;

private:
    QPointer<QLabel> iDimTtxField;
    QPointer<QLabel> iSizeTxtField;
    QPointer<NQLView> iViewer;
    std::shared_ptr<NILParam> iCount;
    uint64_t iGeneration = 0;
};
