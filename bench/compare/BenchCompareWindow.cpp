// The comparison window's own time: the program's comparison window
// (offscreen) on the trees WORK/A and WORK/B, from a click on Compare until
// the result text "The folders differ." is shown, beside `diff -rq A B` in
// the same run; rounds alternate which side goes first. Make the trees of
// 2 x 20,000 files first with `tarvo_bench_compare --folders 200 --rounds 1
// --what compare --work WORK`.
//
//   tarvo_bench_comparewindow --work WORK [--rounds 3]
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "PallonModule.h"
#include "compare/NFileCompare.h"

using namespace tarvo::bench;

namespace {

const QString kDiffer = QStringLiteral("The folders differ.");

// Seconds from the click to the result text; a negative value when it
// did not show within ten minutes.
double TimeWindow(const QString& left, const QString& right)
{
    NFileCompare* window = NFileCompare::Create();
    if (!window) return -1;
    window->iWindow->resize(1100, 760);
    window->iWindow->show();
    window->SetLeftPath(left, right);
    QCoreApplication::processEvents();
    auto* button = window->iWindow->findChild<QPushButton*>(QStringLiteral("iCompareBtn"));
    auto* result = window->iWindow->findChild<QLabel*>(QStringLiteral("iDiffStatus1"));
    if (!button || !result) return -1;
    // The label is looked at each millisecond from the event loop, which
    // otherwise sleeps as the program's own does.
    QEventLoop loop;
    QTimer look;
    double seconds = -1;
    QElapsedTimer timer;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (result->text() == kDiffer) seconds = double(timer.nsecsElapsed()) / 1e9;
        if (seconds >= 0 || timer.elapsed() > 600000) loop.quit();
    });
    look.start(1);
    timer.start();
    QTest::mouseClick(button, Qt::LeftButton);
    loop.exec();
    window->iWindow->close();
    QTest::qWait(300); // the window's controller ends 0.1 s after its close
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void PrintRuns(const char* what, const std::vector<double>& runs)
{
    std::printf("%-10s median %6.3f s (", what, Median(runs));
    for (double run : runs)
        std::printf(" %.3f", run);
    std::printf(" )\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::string work;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--work") work = argv[i + 1];
        if (key == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    if (work.empty()) {
        std::fprintf(stderr, "usage: %s --work WORK [--rounds 3]\n", argv[0]);
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string a = work + "/A", b = work + "/B";
    const std::vector<std::string> diff{"diff", "-rq", a, b};
    const std::string log = work + "/diff.txt";
    RunProgramTimed(diff, log, 600); // warms the page cache
    std::vector<double> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (round % 2 == 0)) {
                const double seconds = TimeWindow(QString::fromStdString(a), QString::fromStdString(b));
                if (seconds < 0) return std::fprintf(stderr, "the window showed no result\n"), 1;
                ours.push_back(seconds);
            } else {
                const RunResult run = RunProgramTimed(diff, log, 600);
                theirs.push_back(run.seconds);
            }
        }
    }
    std::printf("build %s, %s, %d rounds\n", TARVO_BENCH_BUILD_TYPE, work.c_str(), rounds);
    PrintRuns("window", ours);
    PrintRuns("diff -rq", theirs);
    std::printf("window / diff -rq %.2f (goal <= 1.5)\n", Median(ours) / Median(theirs));
    return 0;
}
