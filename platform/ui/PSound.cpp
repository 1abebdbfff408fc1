/*
 * Plays one sound at a time through a libcanberra context. Every sound is started under the same
 * id, so Stop can cancel it and a new sound replaces the one before. If the context cannot be
 * created, the play calls return false and Stop does nothing.
 */
#include "platform/ui/PSound.h"

#include <canberra.h>
#include <sys/stat.h>

PSound::PSound()
{
    if (ca_context_create(&iContext) != CA_SUCCESS) {
        iContext = nullptr;
        return;
    }
    ca_context_change_props(iContext, CA_PROP_APPLICATION_NAME, "Tarvo FTP", CA_PROP_APPLICATION_ID,
                            "tarvo-ftp", nullptr);
}

PSound::~PSound()
{
    if (iContext) ca_context_destroy(iContext);
}

bool PSound::PlayFile(const std::string& path)
{
    struct stat st;
    if (!iContext || path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Reached only once the path is known to name a regular file, so a bad path leaves the current
    // sound playing.
    Stop();
    return ca_context_play(iContext, kId, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr) == CA_SUCCESS;
}

bool PSound::PlayEvent(const std::string& eventId)
{
    if (!iContext || eventId.empty()) return false;
    Stop();
    return ca_context_play(iContext, kId, CA_PROP_EVENT_ID, eventId.c_str(), nullptr) == CA_SUCCESS;
}

void PSound::Stop()
{
    if (iContext) ca_context_cancel(iContext, kId);
}

void PSound::Beep()
{
    // Created at the first Beep and kept, with a context of its own, so a beep cuts short an
    // earlier beep but not a sound of another PSound.
    static PSound player;
    player.PlayEvent("complete");
}
