#pragma once
// A sound player over libcanberra: plays a sound file (the preview in the
// preferences, the finished sound) or an event of the desktop's sound theme
// ("complete", where the program would beep). Without a sound device
// nothing plays, quietly. One player keeps one context; Stop ends what it
// started. Main thread only.
#include <string>

struct ca_context;

class PSound {
public:
    PSound();
    ~PSound();
    PSound(const PSound&) = delete;
    PSound& operator=(const PSound&) = delete;

    // False when nothing plays (no device, a missing or unreadable file).
    bool PlayFile(const std::string& path);
    bool PlayEvent(const std::string& eventId);
    void Stop();

    // The theme's "complete" event on a player of the program's own.
    static void Beep();

private:
    ca_context* iContext = nullptr;
    static constexpr unsigned kId = 1;
};
