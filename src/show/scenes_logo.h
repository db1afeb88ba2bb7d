// show/scenes_logo.h: the scenes that show one full-view picture: the two zooming logos and the
// finale that fades in from white while the music fades out.
#pragma once
#include "geometry/maths.h"

// The values the 2D scenes read from their tracks (x, y, z). A track evaluated outside its keys
// writes nothing, so they keep the last values written, by this scene or an earlier one.
extern Vec3 AnimValue;

// The drawing of one pass at SceneTime into the letterbox view (FrameBuffer as ApplyLetterbox
// left it); the scene routines of the timeline wrap each in the common frame.
void DrawIntroLogo();
void DrawSecondLogo();
// Also fades music channels 0 to 23 to (255 - SceneTime) / 4 while SceneTime < 255.
void DrawFinale();
