// The sound player refuses what cannot play and stays quiet without a
// sound device: no call blocks, throws or crashes.
#include "platform/ui/PSound.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TestHome.h"

TEST(PSound, WhatCannotPlayIsRefusedQuietly)
{
    TestHome home;
    const std::string folder = home.Root();
    const std::string notSound = home.Root() + "/not-a-sound.oga";
    std::ofstream(notSound) << "plain text";
    PSound player;
    EXPECT_FALSE(player.PlayFile(""));
    EXPECT_FALSE(player.PlayFile(home.Root() + "/missing.oga"));
    EXPECT_FALSE(player.PlayFile(folder)); // a folder is no sound file
    player.PlayFile(notSound);             // a device may try it; none plays
    player.PlayEvent("complete");
    EXPECT_FALSE(player.PlayEvent(""));
    player.Stop();
    player.Stop();
    PSound::Beep();
}
