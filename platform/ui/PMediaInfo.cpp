/*
 * Loads a file into a temporary, muted QMediaPlayer to learn its length, tracks and picture size,
 * then hands the result to a callback. Read sets up the connections and starts loading; player
 * signals, a poll and a timeout then drive one shared check, which ends the job as soon as enough
 * is known. The timers and the sink are children of the player, and the player is a child of
 * context, so destroying context ends the read without an answer.
 */
#include "PMediaInfo.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

namespace PMediaInfo {

namespace {

SInfo InfoOf(const QMediaPlayer& player)
{
    SInfo info;
    info.durationMs = player.duration();
    info.hasAudio = player.hasAudio();
    info.hasVideo = player.hasVideo();
    if (!player.videoTracks().isEmpty())
        info.videoSize = player.videoTracks().front().value(QMediaMetaData::Resolution).toSize();
    // The track may not carry a resolution, so the metadata of the whole file is the second
    // source; a size still invalid here can yet come from a video frame.
    if (!info.videoSize.isValid())
        info.videoSize = player.metaData().value(QMediaMetaData::Resolution).toSize();
    return info;
}

} // namespace

void Read(const QString& path, QObject* context, Done done, int waitMs)
{
    auto* player = new QMediaPlayer(context);
    // Without an output the sound is not read at all; this one is silent.
    auto* output = new QAudioOutput(player);
    output->setMuted(true);
    player->setAudioOutput(output);
    auto* timer = new QTimer(player);
    auto answered = std::make_shared<bool>(false);
    auto frameSize = std::make_shared<QSize>();
    // Several signals can end the same read, so the shared flag lets only the first through. The
    // player goes by deleteLater because this can run inside one of its own signals, where a plain
    // delete would destroy it under the running code.
    auto finish = [player, answered, done](const std::optional<SInfo>& info) {
        if (*answered) return;
        *answered = true;
        player->disconnect();
        player->deleteLater();
        done(info);
    };
    // Loaded: the answer, once a movie's size is known (or the wait ends).
    // A movie whose size its data do not tell shows its first picture to a
    // sink of ours, paused, never played.
    auto answer = [player, frameSize, finish](bool waited) {
        const QMediaPlayer::MediaStatus status = player->mediaStatus();
        // The duration can be reported before loading is complete, so such calls are ignored; only
        // the end of the wait turns a file that is still not loaded into none.
        if (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia) {
            if (waited) finish(std::nullopt);
            return;
        }
        SInfo info = InfoOf(*player);
        if (!info.videoSize.isValid()) info.videoSize = *frameSize;
        if (!info.hasAudio && !info.hasVideo) {
            finish(std::nullopt);
        } else if (waited || (info.durationMs > 0 && (!info.hasVideo || info.videoSize.isValid()))) {
            finish(info);
        } else if (info.hasVideo && player->playbackState() != QMediaPlayer::PausedState) {
            // Paused, a movie is read up to its first picture: its length
            // and size are then known.
            if (player->videoSink() == nullptr) {
                auto* sink = new QVideoSink(player);
                QObject::connect(sink, &QVideoSink::videoFrameChanged, player,
                                 [frameSize](const QVideoFrame& frame) {
                                     if (frame.isValid()) *frameSize = frame.size();
                                 });
                player->setVideoOutput(sink);
            }
            player->pause();
        }
    };
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player,
                     [answer, finish](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::InvalidMedia)
                             finish(std::nullopt);
                         else
                             answer(false);
                     });
    auto* poll = new QTimer(player);
    // The sink's slot only records the frame size; this poll notices it within about 20 ms and
    // runs the check, so the player is not torn down from inside a frame's delivery.
    QObject::connect(poll, &QTimer::timeout, player, [answer, frameSize] {
        if (frameSize->isValid()) answer(false);
    });
    poll->start(20);
    QObject::connect(player, &QMediaPlayer::durationChanged, player, [answer] { answer(false); });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player, [finish] { finish(std::nullopt); });
    QObject::connect(timer, &QTimer::timeout, player, [answer] { answer(true); });
    timer->setSingleShot(true);
    timer->start(waitMs);
    // Set last, with every connection made and the wait running, so that a status or error raised
    // during this very call is still heard.
    player->setSource(QUrl::fromLocalFile(path));
}

QString Text(const SInfo& info, const std::function<QString(uint16_t)>& timeText)
{
    // Whole seconds, cut and not rounded: 42900 ms is passed on as 42.
    const QString time = timeText(static_cast<uint16_t>(info.durationMs / 1000));
    if (!info.hasVideo || !info.videoSize.isValid()) return time;
    return QStringLiteral("%1 (%2x%3)").arg(time).arg(info.videoSize.width()).arg(info.videoSize.height());
}

} // namespace PMediaInfo
