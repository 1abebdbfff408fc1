/*
 * Shows a file in the preview view and counts folder sizes on detached threads. Each count shares
 * a NILParam with its thread, so the thread can outlive both its cancellation and the loader.
 * Results return through a queued call to the application object's thread, where SetSize drops the
 * outdated ones.
 */
#include "NImageLoader.h"

#include <QCoreApplication>
#include <QLabel>

#include <thread>

#include "CMacFSFinder.h"
#include "NFormat.h"
#include "NQLView.h"

NImageLoader::NImageLoader(QLabel* dimField, QLabel* sizeField, QObject* parent)
    : QObject(parent), iDimTtxField(dimField), iSizeTxtField(sizeField)
{
}

NImageLoader::~NImageLoader()
{
    Abort();
}

void NImageLoader::setIGeneralImageViewer(NQLView* view)
{
    iViewer = view;
    if (view) view->SetPreviewItem({});
}

void NImageLoader::LoadImageFromFile(const QString& path)
{
    if (iViewer) iViewer->SetPreviewItem(path);
}

void NImageLoader::CalculateFolderSize(const std::string& path)
{
    Abort();
    iCount = std::make_shared<NILParam>(path, ++iGeneration);
    QPointer<NImageLoader> self(this);
    std::thread([param = iCount, self] {
        std::optional<QString> size = CalculateSizeThread(*param);
        if (param->Stopped()) size.reset();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation = param->Generation(), size] {
                // The QPointer is tested here and not on the counting thread, as the loader may be
                // deleted meanwhile.
                if (self) self->SetSize(generation, size);
            },
            Qt::QueuedConnection);
    }).detach();
}

std::optional<QString> NImageLoader::CalculateSizeThread(const NILParam& param)
{
    CMacFSFinder finder;
    auto stop = [](void* context) { return static_cast<const NILParam*>(context)->Stopped(); };
    const int64_t total = finder.CountTree(param.Path().c_str(), stop, const_cast<NILParam*>(&param), 0);
    if (total < 0 || param.Stopped()) return std::nullopt;
    return ConvertSize(uint64_t(total));
}

void NImageLoader::Abort()
{
    iContinueLoad.clear();
    if (!iCount) return;
    iCount->Stop();
    iCount.reset();
}

void NImageLoader::SetSize(uint64_t generation, const std::optional<QString>& size)
{
    // Abort does not change the generation, so iCount is tested too: after generation 3 is
    // aborted, its late result still matches 3 but finds no count.
    if (generation != iGeneration || !iCount) return;
    iCount.reset();
    if (size && iSizeTxtField) iSizeTxtField->setText(*size);
}
