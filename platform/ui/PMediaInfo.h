#pragma once
// The length and picture size of a sound or movie, read with QtMultimedia
// without playing it. The answer comes later on the main thread, once the
// file is loaded, or as none after at most the wait (2 s by default):
//
//   PMediaInfo::Read(path, this, [](const std::optional<PMediaInfo::SInfo>& info) { ... });
#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace PMediaInfo {

struct SInfo {
    int64_t durationMs = 0;
    bool hasAudio = false;
    bool hasVideo = false;
    QSize videoSize; // of the first video track; invalid when unknown
};

using Done = std::function<void(const std::optional<SInfo>&)>;

// done is called once, unless context goes first. None: the file could not
// be read, has neither sound nor pictures, or took longer than waitMs.
void Read(const QString& path, QObject* context, Done done, int waitMs = 2000);

// "0:42" for a sound, "0:42 (320x240)" for a movie with a known size.
QString Text(const SInfo& info, const std::function<QString(uint16_t)>& timeText);

} // namespace PMediaInfo
