// show/manifest.h: every picture, mask, texture, mesh option, track and camera set of the show,
// loaded once while the archive is open and only read afterwards.
#pragma once
#include <cstdint>

#include "core/frame_buffer.h"
#include "effects/sprite.h"
#include "geometry/maths.h"
#include "geometry/mesh.h"
#include "geometry/track.h"
#include "image/texture.h"
#include "show/members.h"  // GreetzTextureCount

constexpr int32_t ViewPixels = FrameWidth * ViewHeight;  // 640 x 360, the letterbox view

// The border pictures along the top and bottom of the 3D scenes.
constexpr int32_t BorderWidth = 640;
constexpr int32_t BorderHeight = 20;
extern Sprite UpSprite;  // 640 x 20, RGB565, black transparent where it is drawn
extern Sprite DownSprite;

// Every pixel 0xFFFF: the far end of every white fade.
extern uint16_t WhiteBuffer[ViewPixels];

// The two logos (640 x 360 sprites) and their tracks: x and y zoom in percent, z white level.
extern Sprite IntroLogo;
extern Track IntroTrack;  // 13 keys
extern Sprite SecondLogo;
extern Track SecondLogoTrack;  // 12 keys

// Credits: the background warped through the grid, the dissolve mask, the centre picture and
// three names that fly through as blue glows.
extern uint8_t CreditsMask[ViewPixels];   // a pixel turns white while its value <= the level
extern uint16_t CreditsBack[ViewPixels];  // 640 x 360 RGB565
constexpr int32_t CentreSide = 340;
extern Sprite CreditsCentre;  // 340 x 340

constexpr int32_t CreditWidth = 230;
constexpr int32_t CreditHeight = 126;
// One spare row: BoxFilterLine reads up to 8 bytes past the last pixel it produces.
constexpr int32_t CreditRows = CreditHeight + 1;
constexpr int32_t CreditGlowPixels = CreditWidth * CreditHeight;  // 28,980 filtered per pass
struct CreditItem {
    uint8_t indexed[CreditWidth * CreditRows];      // palette indices; 0 where the file gave none
    uint16_t glowPixels[CreditWidth * CreditRows];  // rewritten every pass the name shows
    Sprite glow;                                    // CreditWidth x CreditHeight on glowPixels
    Track track;                                    // x, y: centre of the name in view pixels; z always 0
};
extern CreditItem CreditA;  // flies through between scene ticks 250 and 750
extern CreditItem CreditB;  // 650 to 1150
extern CreditItem CreditC;  // 1050 to 1550

// Title: the vortex background, the title as palette indices and the glow built from it.
extern uint16_t TitleBack[ViewPixels];
constexpr int32_t TitleWidth = 512;
constexpr int32_t TitleRows = 126;                           // filtered every pass
constexpr int32_t TitleShownRows = 125;                      // drawn
constexpr int32_t TitleGlowPixels = TitleWidth * TitleRows;  // 64,512
// Eight spare bytes, read by the glow filter past its last pixel.
constexpr int32_t TitleIndexedSize = TitleGlowPixels + 8;
extern uint8_t TitleIndexed[TitleIndexedSize];
extern Sprite TitleGlow;  // TitleWidth x TitleShownRows on TitleGlowPixels pixels

extern uint8_t ShroomsMask[ViewPixels];     // the shrooms scene's opening dissolve
extern uint16_t FinalePicture[ViewPixels];  // 640 x 360 RGB565

// Textures, 256 x 256 each, built with overbright shade tables.
constexpr int32_t TextureSide = 256;
extern Texture PilzBTexture, PilzPTexture, FlareTexture;
extern Texture Land7Texture, Water1Texture, Pilz5Texture, PhongTexture;
extern Texture GreetzTextures[GreetzTextureCount];

// Mesh slots the scenes and the options below agree on.
constexpr int32_t PilzFileMeshes = 2;     // mushroom objects the file brings
constexpr int32_t EnvironmentSlot = 0;    // mushroom drawn with environment mapping
constexpr int32_t FlareSlot = 2;          // the hand-built particle that marks the light
constexpr int32_t WaterSlot = 64;         // additive water of the land scene
constexpr int32_t MovingSlot = 65;        // land scene object moved along its own track
constexpr int32_t LastMushroomSlot = 68;  // 65 to 68: the shining mushrooms
constexpr int32_t PondSlot = 69;          // water drawn plainly, at any distance, no highlight

// What a .3ds file leaves in the globals its scene draws through: the four global tracks and the
// camera. Each 3D scene copies its set back at the start of every pass, so that the three files,
// which all load into the same globals, each drive their own scene.
struct CameraSet {
    Track eye;      // CameraEyeTrack
    Track target;   // CameraTargetTrack
    Track roll;     // CameraRollTrack
    Track light;    // LightTrack
    Camera camera;  // ViewCamera
};
extern CameraSet PilzCameraSet, LandCameraSet, GreetzCameraSet;

// Loads and prepares everything above from the members of ShowMembers (show/members.h), the mesh
// arrays (geometry/mesh.h) with their counts and options, LightScale 400 and LightBase 130, once, while the archive is open. Nothing is
// checked: a missing or damaged member leaves what its loader wrote, or zero where it wrote
// nothing, and the fixed slots are set whatever number of objects the files held; pictures in a
// form their loader does not read are listed in PictureFaults (image/picture_form.h). Can be
// called again (tests); each call starts every buffer, mesh array and that list from zero.
void LoadDemoData();

// Copies the four global tracks and ViewCamera into set.
void SaveCameraSet(CameraSet& set);
