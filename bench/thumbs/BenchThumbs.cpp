// A local pane with thumbnails on, on a folder of JPEG pictures of 1920 x
// 1080. Measures, offscreen: the time from the folder shown until every row
// shows its thumbnail, beside ImageMagick's `mogrify -thumbnail 16x16` over
// the same files in one run; the longest the event loop waited meanwhile
// (the window answering input); the resident set before and after, for a
// quarter of the files and for all of them. Goal: mogrify's time / ours at
// least 1.0, memory flat in the number of files.
//
//   tarvo_bench_thumbs [files] [rounds]   (defaults 2000 3)
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "browser/NBrowserModel.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowserRow.h"
#include "browser/NPaneIcons.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/browser/PaneTestDocument.h"

namespace {

using tarvo::bench::NowSeconds;

// count pictures: a few different ones, linked under many names.
bool MakePictures(const std::string& folder, int count)
{
    std::vector<std::string> sources;
    for (int i = 0; i < 8; ++i) {
        QImage picture(1920, 1080, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 1920, 1080);
        gradient.setColorAt(0, QColor::fromHsv(i * 40, 200, 230));
        gradient.setColorAt(1, QColor::fromHsv((i * 40 + 120) % 360, 180, 90));
        painter.fillRect(picture.rect(), gradient);
        for (int y = 0; y < 1080; y += 24)
            painter.fillRect(QRect((y * 37 + i * 101) % 1800, y, 120, 12),
                             QColor::fromHsv((y + i * 30) % 360, 255, 255));
        painter.end();
        sources.push_back(folder + "/source_" + std::to_string(i) + ".jpeg");
        if (!picture.save(QString::fromStdString(sources.back()), "JPEG", 85)) return false;
    }
    char name[64];
    std::string why;
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "/kuva_%05d.jpg", i);
        if (!tarvo::bench::LinkOrCopyFile(sources[size_t(i) % sources.size()], folder + name, &why))
            return false;
    }
    for (const std::string& source : sources)
        ::unlink(source.c_str());
    return true;
}

struct SRound {
    double seconds = 0;
    double longestWait = 0;
    long rssBefore = 0, rssAfter = 0;
    bool done = false;
};

// The pane on the folder; every row asks for its icon as a shown row does;
// the time until the worker's results are all in.
SRound ThumbnailRound(QApplication& app, const std::string& folder, int files)
{
    SRound round;
    PaneTestDocument doc;
    NBrowserView view(1, &doc);
    view.resize(900, 700);
    view.show();
    NFileBrowser* pane = view.FBrowser();
    pane->SetType(BT_LOCAL);
    app.processEvents();
    round.rssBefore = tarvo::bench::ProcStatusKiB("VmRSS");
    const double start = NowSeconds();
    if (!doc.FillFileListFromDir(pane, folder)) return round;
    NBrowserModel* model = pane->Model();
    std::vector<qint64> before;
    for (int row = 0; row < model->rowCount(); ++row)
        before.push_back(model->data(model->index(row, 0), Qt::DecorationRole).value<QIcon>().cacheKey());
    NPaneIcons* icons = model->Icons();
    double last = NowSeconds();
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const double now = NowSeconds();
        round.longestWait = std::max(round.longestWait, now - last);
        last = now;
    });
    beat.start(5);
    const double until = start + 600;
    while (NowSeconds() < until &&
           !(icons->Handed() >= size_t(files) && icons->Pending() == 0 && icons->Queued() == 0))
        app.processEvents(QEventLoop::AllEvents, 5);
    round.seconds = NowSeconds() - start;
    beat.stop();
    // A row with its thumbnail has an icon other than the one it first showed.
    int withThumbnail = 0;
    for (int row = 0; row < model->rowCount() && size_t(row) < before.size(); ++row)
        if (model->data(model->index(row, 0), Qt::DecorationRole).value<QIcon>().cacheKey() !=
            before[size_t(row)])
            ++withThumbnail;
    round.done = icons->Handed() >= size_t(files) && withThumbnail >= files;
    round.rssAfter = tarvo::bench::ProcStatusKiB("VmRSS");
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::printf("thumbnail benchmark, %d JPEG pictures of 1920 x 1080, build %s\n", files,
                TARVO_BENCH_BUILD_TYPE);
    char pattern[] = "/var/tmp/tarvo-bench-thumbs-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) {
        std::printf("no folder for the pictures\n");
        return 2;
    }
    const std::string root = made;
    const std::string quarter = root + "/quarter", all = root + "/all", out = root + "/mogrify";
    for (const std::string& folder : {quarter, all, out})
        ::mkdir(folder.c_str(), 0755);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (!MakePictures(quarter, files / 4) || !MakePictures(all, files)) {
        std::printf("the pictures could not be made\n");
        return 2;
    }
    tarvo::foundation::UserDefaults::Standard().SetInteger("picturePreview", 2);

    // Memory against the number of files: a quarter of them first.
    const SRound small = ThumbnailRound(app, quarter, files / 4);
    std::printf("%d files: %.2f s, resident %ld -> %ld KiB\n", files / 4, small.seconds, small.rssBefore,
                small.rssAfter);
    std::vector<std::string> mogrify = {"mogrify", "-path", out, "-thumbnail", "16x16"};
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/kuva_%05d.jpg", i);
        mogrify.push_back(all + name);
    }
    std::vector<double> ratios;
    int result = small.done ? 0 : 1;
    for (int round = 1; round <= rounds; ++round) {
        const SRound ours = ThumbnailRound(app, all, files);
        const tarvo::bench::RunResult magick =
            tarvo::bench::RunProgramTimed(mogrify, root + "/mogrify.log", 900);
        const double ratio = magick.ok && ours.seconds > 0 ? magick.seconds / ours.seconds : 0;
        ratios.push_back(ratio);
        std::printf("round %d: every row's thumbnail %s in %.2f s (event loop waited at most %.0f ms); "
                    "mogrify %.2f s%s (peak %ld KiB); ratio %.2f; resident %ld -> %ld KiB\n",
                    round, ours.done ? "shown" : "NOT SHOWN", ours.seconds, ours.longestWait * 1000,
                    magick.seconds, magick.ok ? "" : (" FAILED: " + magick.error).c_str(), magick.maxRssKiB,
                    ratio, ours.rssBefore, ours.rssAfter);
        if (!ours.done || !magick.ok) result = 1;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio of mogrify's time to ours: %.2f (goal at least 1.0)\n",
                ratios[ratios.size() / 2]);
    tarvo::bench::RemoveAll(root);
    return result;
}
