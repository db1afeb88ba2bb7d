// The logo scenes and the finale: what each shows at the ticks where its track or fade turns.
#include <gtest/gtest.h>

#include "effects/post_effects.h"
#include "show/manifest.h"
#include "show/scenes_logo.h"
#include "show/timeline.h"
#include "show_fixture.h"

namespace {

bool AllOf(const Frame& view, uint16_t value) {
    for (uint16_t p : view)
        if (p != value) return false;
    return true;
}

// The logo at 100 %: every pixel but the view's last column and last row, which stay black.
Frame LogoAtFullSize(const Sprite& logo) {
    Frame view(FrameWidth * ViewHeight, 0);
    for (int y = 0; y < ViewHeight - 1; y++)
        for (int x = 0; x < FrameWidth - 1; x++) view[y * FrameWidth + x] = logo.pixels[y * FrameWidth + x];
    return view;
}

TEST_F(ShowTest, IntroLogoAtTheTurnsOfItsTrack) {
    const Frame logo = LogoAtFullSize(IntroLogo);
    EXPECT_TRUE(AllOf(RunPass(SceneIntroLogo, 0), 0));
    EXPECT_TRUE(AllOf(RunPass(SceneIntroLogo, 100), 0));  // the zoom dips below 0: nothing drawn
    EXPECT_TRUE(AllOf(RunPass(SceneIntroLogo, 199), 0));
    EXPECT_TRUE(AllOf(RunPass(SceneIntroLogo, 200), 0xFFFF));
    EXPECT_EQ(FirstDifference(RunPass(SceneIntroLogo, 250), logo), -1);
    EXPECT_EQ(FirstDifference(RunPass(SceneIntroLogo, 400), logo), -1);
    EXPECT_TRUE(AllOf(RunPass(SceneIntroLogo, 590), 0xFFFF));
    EXPECT_EQ(FirstDifference(RunPass(SceneIntroLogo, 639), logo), -1);
    EXPECT_TRUE(AllOf(RunPass(SceneIntroLogo, 1000), 0xFFFF));
    EXPECT_TRUE(BarsBlack());
    // In between, the white level comes from the track: at 225 it is nearest(143.4375) = 143
    // over the logo at nearest(106.25) = 106 %.
    const Frame between = RunPass(SceneIntroLogo, 225);
    EXPECT_EQ(AnimValue.z, 143.4375);
    EXPECT_NE(between[0], 0xFFFF);
    EXPECT_NE(between[0], logo[0]);
}

TEST_F(ShowTest, LogoKeepsItsLastValuesPastTheEndOfItsTrack) {
    const Frame last = RunPass(SceneIntroLogo, 1049);
    EXPECT_EQ(FirstDifference(RunPass(SceneIntroLogo, 1050), last), -1);
    EXPECT_EQ(FirstDifference(RunPass(SceneIntroLogo, 9000), last), -1);
    // The second logo starts inside its track, so values left by the first never show.
    AnimValue = {100, 100, 0};
    EXPECT_TRUE(AllOf(RunPass(SceneSecondLogo, 0), 0xFFFF));
    EXPECT_EQ(AnimValue.x, 120);
    const Frame settled = RunPass(SceneSecondLogo, 50);
    EXPECT_EQ(FirstDifference(settled, LogoAtFullSize(SecondLogo)), -1);
    EXPECT_TRUE(AllOf(RunPass(SceneSecondLogo, 400), 0xFFFF));
    const Frame end = RunPass(SceneSecondLogo, 829);
    EXPECT_EQ(FirstDifference(RunPass(SceneSecondLogo, 830), end), -1);
}

TEST_F(ShowTest, FinaleFadesFromWhiteToThePicture) {
    EXPECT_TRUE(AllOf(RunPass(SceneFinale, 0), 0xFFFF));
    const Frame picture(FinalePicture, FinalePicture + FrameWidth * ViewHeight);
    for (int tick : {1, 128, 200, 254}) {
        Frame faded = picture;
        CrossFade(faded.data(), faded.data(), WhiteBuffer, 255 - tick, ViewBytes);
        EXPECT_EQ(FirstDifference(RunPass(SceneFinale, tick), faded), -1) << tick;
        if (tick == 200) {
            EXPECT_NE(FirstDifference(faded, picture), -1);
        }
    }
    EXPECT_EQ(FirstDifference(RunPass(SceneFinale, 255), picture), -1);
    EXPECT_EQ(FirstDifference(RunPass(SceneFinale, 100000), picture), -1);
    EXPECT_TRUE(BarsBlack());
}

}  // namespace
