// A real queued download (vsftpd on loopback) moves the progress bar of the
// pane that asked for it, and the pane's display ends with the run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "DocumentFixture.h"
#include "FtpPeer.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NPaneProgressState.h"
#include "document/NFileBrowserPane.h"
#include "tests/browser/PaneTestDocument.h"
#include "tests/transfers/QueueFixture.h"
#include "platform/ui/KtProgressBar.h"

namespace tarvo::test {
namespace {

// Runs four downloads through a queue limited to one task, on behalf of a remote pane, and pumps
// events until the rows are final. Two probes gather evidence on the way: a slot on the bar's
// valueChanged signal collects numbers, and the pump condition looks at the status text. The
// checks afterwards use that evidence, then follow the pane back to idle and a hidden progress
// box.
TEST(PaneQueueProgress, QueuedDownloadMovesThePaneBarAndEndsIt)
{
    EnsureApplication();
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer(FtpPeerKind::Vsftpd);
    FtpPeerOptions options;
    options.passivePortCount = 20;
    ASSERT_TRUE(peer.Start(options)) << peer.Error();
    // Each file is 1 << 20 = 1,048,576 bytes, so the run moves 4 MiB in all.
    const std::vector<std::pair<std::string, uint64_t>> files = {
        {"one.bin", 1 << 20}, {"two.bin", 1 << 20}, {"three.bin", 1 << 20}, {"four.bin", 1 << 20}};
    for (const auto& [name, size] : files)
        ASSERT_TRUE(peer.WriteFile(name, std::string(size, 'x')));

    // The pane outlives the queue's rows that point at it.
    PaneTestDocument document;
    NBrowserView view(1, &document);
    view.resize(700, 300);
    view.show();
    NFileBrowser* browser = view.FBrowser();
    browser->SetType(BT_REMOTE);
    NFileBrowserPane pane(browser);

    QueueFixture f;
    foundation::UserDefaults::Standard().SetBool("mtmGroupItems", false);
    foundation::UserDefaults::Standard().SetBool("statusSecondVer", false);
    f.queue->PrefsHasChanged();
    f.queue->SetMaxNumberOfTasks(1);
    std::vector<int> seen;
    QObject::connect(view.Progress(), &QProgressBar::valueChanged, [&](int value) {
        // Values that arrive in another progress state are left out, so a change outside the
        // queue's run cannot upset the order check below.
        if (browser->ProgressState() == NPaneProgressState::kQueue) seen.push_back(value);
    });
    bool textShown = false;

    CServerInfo server;
    server.iAddr = ("127.0.0.1:" + std::to_string(peer.Port())).c_str();
    server.iUser = peer.User().c_str();
    server.iPass = peer.Password().c_str();
    server.iProtocol = PROTOCOL_FTP;
    auto rows = f.queue->AddTasks(ITransferManager::kDownload, DownloadList("/", f.local.path(), files),
                                  server, "/", f.local.path(), &pane);
    ASSERT_TRUE(rows && !rows->empty());
    f.queue->StartAddedTasks(*rows);
    ASSERT_TRUE(f.PumpUntil([&] {
        // The flag latches because the text is only there during the run. The "/4: " matches the
        // total of four files, whichever file is current.
        if (browser->ProgressState() == NPaneProgressState::kQueue &&
            browser->OnScreenStatus()->text().contains(QStringLiteral("/4: ")))
            textShown = true;
        return f.AllFinal();
    }));
    for (const auto& row : f.queue->Nodes())
        EXPECT_EQ(row->State(), MTM_ROW_FINISHED) << row->iTrace;

    EXPECT_TRUE(textShown);
    // A bar that jumped straight from 0 to 100 fails here. The sorted check lets a value repeat
    // but not fall, for example when the next file begins.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int v) { return v > 0 && v < 100; }))
        << "the bar never stood between empty and full";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The run is over: a full bar, hidden half a second later.
    ASSERT_TRUE(f.PumpUntil([&] { return browser->ProgressState() == NPaneProgressState::kIdle; }, 5000));
    EXPECT_EQ(view.Progress()->value(), 100);
    EXPECT_TRUE(f.PumpUntil([&] { return view.ProgressBox()->isHidden(); }, 3000));
    EXPECT_TRUE(view.StopButton()->isHidden());
    EXPECT_EQ(browser->OnScreenStatus(), browser->iStatus);
    EXPECT_EQ(f.queue->RemoveFileBrowser(&pane), 0);
}

} // namespace
} // namespace tarvo::test
