// The merge buttons' hover states and images.
#include <gtest/gtest.h>

#include <string>

#include "controls/NHoverButton.h"

namespace {

// Has both hover images set, so tests start from a visible button. The images are assigned before
// Initialize, which leaves state 0 with the normal image when no step follows.
NHoverButton Button()
{
    NHoverButton button;
    button.iImage = QStringLiteral("normal");
    button.setIImageOver(QStringLiteral("roundRight"));
    button.setIImageOverAlt(QStringLiteral("roundDelete"));
    button.Initialize();
    return button;
}

// Steps: 'e' enter, 'E' enter with Alt, 'x' exit, 'a' Alt down, 'u' Alt up.
struct HoverCase {
    const char* steps;
    // 0 is the normal image, 1 the hover image, 2 the hover image with Alt.
    int state;
    const char* shown;
};

class Hover : public ::testing::TestWithParam<HoverCase> {};

// Plays the steps in order on one button and checks only where it ends up, so a case that matters
// halfway needs an entry of its own. A letter without a case is skipped silently.
TEST_P(Hover, StateAndImageFollowMouseAndAlt)
{
    const HoverCase& c = GetParam();
    NHoverButton button = Button();
    for (const char step : std::string(c.steps)) {
        switch (step) {
        case 'e':
            button.MouseEntered(false);
            break;
        case 'E':
            button.MouseEntered(true);
            break;
        case 'x':
            button.MouseExited();
            break;
        case 'a':
            button.AltFlagChanged(true);
            break;
        case 'u':
            button.AltFlagChanged(false);
            break;
        }
    }
    EXPECT_EQ(button.iState, c.state);
    EXPECT_EQ(button.iShown, QString::fromLatin1(c.shown));
}

// "eaua" goes through states 1, 2, 1, 2. "xa" stays at 0, because Alt counts only while the mouse
// is inside, and "Ea" shows that a repeated Alt down changes nothing.
INSTANTIATE_TEST_SUITE_P(Steps, Hover,
                         ::testing::Values(HoverCase{"", 0, "normal"}, HoverCase{"e", 1, "roundRight"},
                                           HoverCase{"E", 2, "roundDelete"},
                                           HoverCase{"ea", 2, "roundDelete"},
                                           HoverCase{"Eu", 1, "roundRight"},
                                           HoverCase{"eaua", 2, "roundDelete"}, HoverCase{"Ex", 0, "normal"},
                                           HoverCase{"xa", 0, "normal"}, HoverCase{"eu", 1, "roundRight"},
                                           HoverCase{"Ea", 2, "roundDelete"}));

TEST(HoverButton, HiddenWithoutHoverImagesAndSides)
{
    NHoverButton button = Button();
    EXPECT_FALSE(button.iHidden);
    // One hover image is enough to stay visible; the button hides once both are empty and returns
    // as soon as one is set.
    button.setIImageOver(QString());
    EXPECT_FALSE(button.iHidden);
    button.setIImageOverAlt(QString());
    EXPECT_TRUE(button.iHidden);
    button.setIImageOverAlt(QStringLiteral("roundCancel"));
    EXPECT_FALSE(button.iHidden);

    // Tag 1 is on side 0, tags 0 and 2 are on side 1.
    for (const auto& [tag, side] : {std::pair{1, 0}, {0, 1}, {2, 1}}) {
        button.tag = tag;
        EXPECT_EQ(button.BtnSide(), side) << tag;
    }
}

} // namespace
