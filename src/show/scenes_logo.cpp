// show/scenes_logo.cpp: a logo zoomed by its track under a white flash, and the finale.
#include "show/scenes_logo.h"

#include "core/memory.h"
#include "core/processor.h"
#include "effects/post_effects.h"
#include "effects/sprite.h"
#include "geometry/fixed.h"
#include "geometry/track.h"
#include "shell/music_start.h"
#include "show/manifest.h"
#include "show/timeline.h"

Vec3 AnimValue;

// The view centre, where the full-view pictures are centred.
constexpr int32_t ViewCentreX = FrameWidth / 2;
constexpr int32_t ViewCentreY = ViewHeight / 2;

// Black, the logo scaled by the track's x and y percent with black transparent, then toward
// white by the track's z.
static void DrawLogo(const Sprite& logo, const Track& track) {
    uint16_t* view = FrameBuffer.pixels;
    FastClear(view, ViewBytes);
    LeavePackedState();
    TrackEval(track, SceneTime, AnimValue.x, AnimValue.y, AnimValue.z);
    DrawSprite(view, ViewCentreX, ViewCentreY, RoundHalfEvenSaturated(AnimValue.x),
               RoundHalfEvenSaturated(AnimValue.y), logo, SpriteZoomKeyed);
    CrossFade(view, view, WhiteBuffer, RoundHalfEvenSaturated(AnimValue.z), ViewBytes);
}

void DrawIntroLogo() { DrawLogo(IntroLogo, IntroTrack); }

void DrawSecondLogo() { DrawLogo(SecondLogo, SecondLogoTrack); }

// The finale's white fade and the music's fade take this many ticks.
constexpr int32_t FinaleFadeTicks = 255;
constexpr uint32_t FadedChannels = 24;

void DrawFinale() {
    uint16_t* view = FrameBuffer.pixels;
    FastMove(FinalePicture, view, ViewBytes);
    if (SceneTime < FinaleFadeTicks) {
        CrossFade(view, view, WhiteBuffer, FinaleFadeTicks - SceneTime, ViewBytes);
        // Level 63 for ticks 0 to 3, one step down every 4 ticks, 0 from tick 252; after that no
        // more calls, and every channel stays silent while the song plays on.
        const uint32_t level = static_cast<uint32_t>(FinaleFadeTicks - SceneTime) / 4;
        for (uint32_t channel = 0; channel < FadedChannels; channel++)
            MIDASfadeMusicChannel(PlayHandle, channel, level);
    }
}
