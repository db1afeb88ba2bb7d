// show/manifest.cpp: the show's assets in static storage, and the one pass that loads them.
#include "show/manifest.h"

#include <cstring>

#include "archive/member_stream.h"
#include "core/processor.h"
#include "geometry/load_3ds.h"
#include "geometry/transform.h"
#include "image/pcx.h"
#include "image/picture_form.h"
#include "image/vey.h"
#include "raster/triangle.h"

// Backing storage for the sprites below; each sprite only points here, and LoadDemoData zeroes and
// refills these arrays on every call.
static uint16_t UpPixels[BorderWidth * BorderHeight];
static uint16_t DownPixels[BorderWidth * BorderHeight];
static uint16_t IntroLogoPixels[ViewPixels];
static uint16_t SecondLogoPixels[ViewPixels];
static uint16_t CreditsCentrePixels[CentreSide * CentreSide];
static uint16_t TitleGlowStorage[TitleGlowPixels];

// Set statically so each sprite points at its storage before any load; LoadDemoData assigns the
// same values again after loading.
Sprite UpSprite = {BorderWidth, BorderHeight, UpPixels};
Sprite DownSprite = {BorderWidth, BorderHeight, DownPixels};
uint16_t WhiteBuffer[ViewPixels];
Sprite IntroLogo = {FrameWidth, ViewHeight, IntroLogoPixels};
Track IntroTrack;
Sprite SecondLogo = {FrameWidth, ViewHeight, SecondLogoPixels};
Track SecondLogoTrack;
uint8_t CreditsMask[ViewPixels];
uint16_t CreditsBack[ViewPixels];
Sprite CreditsCentre = {CentreSide, CentreSide, CreditsCentrePixels};
// Each item's glow sprite points at that item's own glowPixels; naming a member of the object
// being initialized is allowed, because its storage already exists at that point.
CreditItem CreditA = {{}, {}, {CreditWidth, CreditHeight, CreditA.glowPixels}, {}};
CreditItem CreditB = {{}, {}, {CreditWidth, CreditHeight, CreditB.glowPixels}, {}};
CreditItem CreditC = {{}, {}, {CreditWidth, CreditHeight, CreditC.glowPixels}, {}};
uint16_t TitleBack[ViewPixels];
uint8_t TitleIndexed[TitleIndexedSize];
Sprite TitleGlow = {TitleWidth, TitleShownRows, TitleGlowStorage};
uint8_t ShroomsMask[ViewPixels];
uint16_t FinalePicture[ViewPixels];

// Descriptors only: their tables live in TextureStorage, handed out in load order by
// LoadDemoData's loadTexture.
Texture PilzBTexture, PilzPTexture, FlareTexture;
Texture Land7Texture, Water1Texture, Pilz5Texture, PhongTexture;
Texture GreetzTextures[GreetzTextureCount];

CameraSet PilzCameraSet, LandCameraSet, GreetzCameraSet;

namespace {

// The tables behind one texture.
struct TextureTables {
    uint8_t indexed[TextureSide * TextureSide];
    uint16_t direct[TextureSide * TextureSide];
    uint16_t shadeTable[ShadeTableSize];
    uint16_t ramp[RampSize];
};
// Seven single textures (three for the shrooms, four for the land) plus the greetings set; every
// loadTexture call takes the next slot, so each texture load needs a slot counted here.
constexpr int32_t TextureCount = 7 + GreetzTextureCount;
TextureTables TextureStorage[TextureCount];

// One key of a hand-made track: frame in scene ticks, then the value.
struct KeyRow {
    int32_t frame;
    double x, y, z;
};

// Zoom in percent (x, y) and white level (z).
constexpr KeyRow IntroKeys[] = {
    {0, 0, 0, 0},       {199, 0, 0, 0},        {200, 100, 100, 255},  {250, 100, 100, 0}, {579, 100, 100, 0},
    {580, 100, 100, 0}, {590, 150, 150, 255},  {639, 100, 100, 0},    {640, 100, 100, 0}, {949, 100, 100, 0},
    {950, 100, 100, 0}, {1000, 200, 200, 255}, {1050, 200, 200, 255},
};
// Starts at 120 percent zoom in full white and settles to 100 percent with no white by tick 50;
// the flashes around 390 and from 730 on mirror the intro's.
constexpr KeyRow SecondLogoKeys[] = {
    {0, 120, 120, 255}, {50, 100, 100, 0},    {51, 100, 100, 0},    {389, 100, 100, 0},
    {390, 100, 100, 0}, {400, 150, 150, 255}, {449, 100, 100, 0},   {450, 100, 100, 0},
    {729, 100, 100, 0}, {730, 100, 100, 0},   {780, 200, 200, 255}, {830, 200, 200, 255},
};
// TrackInit gets these capacities before any row is added: IntroKeys has 13 rows, SecondLogoKeys
// 12, and each credit table 7.
constexpr int32_t IntroTrackCapacity = 13;
constexpr int32_t SecondLogoTrackCapacity = 13;  // one more than its keys

// Centre of each name in view pixels. Keys one tick apart with equal values hold it still.
constexpr KeyRow CreditAKeys[] = {
    {150, -200, -20, 0}, {250, -200, -20, 0}, {350, 320, 180, 0}, {351, 320, 180, 0},
    {649, 320, 180, 0},  {650, 320, 180, 0},  {750, 840, 380, 0},
};
// B waits at (520, -200), above the 640 x 360 view, until tick 650, reaches the centre at 750,
// holds there until 1050, then leaves downward to (120, 560) by 1150.
constexpr KeyRow CreditBKeys[] = {
    {550, 520, -200, 0}, {650, 520, -200, 0}, {750, 320, 180, 0},  {751, 320, 180, 0},
    {1049, 320, 180, 0}, {1050, 320, 180, 0}, {1150, 120, 560, 0},
};
// C enters from the right at (840, -20) and holds five pixels left of the other names' centre, at
// (315, 180).
constexpr KeyRow CreditCKeys[] = {
    {950, 840, -20, 0},  {1050, 840, -20, 0}, {1150, 315, 180, 0},  {1151, 315, 180, 0},
    {1449, 315, 180, 0}, {1450, 315, 180, 0}, {1550, -200, 380, 0},
};
constexpr int32_t CreditTrackCapacity = 7;

// One tangent scale for every key of every hand-made track; BuildTrack passes it to TrackAddKey
// unchanged.
constexpr double KeyTangentScale = 0.5;

// N comes from the array type, so a table needs no separate row count; the rows are added in table
// order and TrackPrepare runs once after all of them.
template <int32_t N>
void BuildTrack(Track& track, int32_t capacity, const KeyRow (&keys)[N]) {
    TrackInit(track, capacity);
    for (const KeyRow& key : keys) TrackAddKey(track, key.frame, KeyTangentScale, key.x, key.y, key.z);
    TrackPrepare(track);
}

// A picture's storage starts from zero, then the loader writes what the member holds.
void LoadPicture(uint16_t* pixels, int32_t count, const char* name) {
    std::memset(pixels, 0, static_cast<size_t>(count) * sizeof(uint16_t));
    LoadVey(pixels, count, name, false);
}

// Same pattern for one-byte palette indices: bytes the PCX loader does not write stay 0.
void LoadIndexed(uint8_t* bytes, int32_t count, const char* name) {
    std::memset(bytes, 0, static_cast<size_t>(count));
    LoadPcx(bytes, count, name);
}

// Points the texture's four tables at one TextureStorage slot, then loads the named member into it
// with side TextureSide.
void LoadShowTexture(Texture& texture, TextureTables& tables, const char* name) {
    texture.indexed = tables.indexed;
    texture.direct = tables.direct;
    texture.shadeTable = tables.shadeTable;
    texture.ramp = tables.ramp;
    LoadTextureInto(texture, name, 1, TextureSide);
}

// Zeroes whole Mesh objects, so counts, options and pointers of slots a file leaves unfilled start
// at zero.
void ClearMeshes(Mesh* meshes, int32_t count) {
    std::memset(static_cast<void*>(meshes), 0, static_cast<size_t>(count) * sizeof(Mesh));
}

}  // namespace

// Called right after each Load3ds, because the next file loads into the same globals and replaces
// what this one left.
void SaveCameraSet(CameraSet& set) {
    set.eye = CameraEyeTrack;
    set.target = CameraTargetTrack;
    set.roll = CameraRollTrack;
    set.light = LightTrack;
    set.camera = ViewCamera;
}

void LoadDemoData() {
    ClearPictureFaults();
    ClearMemberFaults();
    LeavePackedState();  // the tracks and meshes below are built in floating point
    // Slots go out in call order: the shrooms take 0 to 2, the land 3 to 6, the greetings 7
    // onward.
    int32_t nextTexture = 0;
    auto loadTexture = [&nextTexture](Texture& texture, const char* name) {
        LoadShowTexture(texture, TextureStorage[nextTexture++], name);
    };

    LoadPicture(UpPixels, BorderWidth * BorderHeight, ShowMembers[MemberUp].name);
    LoadPicture(DownPixels, BorderWidth * BorderHeight, ShowMembers[MemberDown].name);
    // Assigned again on every call, since the sprites are globals that may have changed since
    // startup.
    UpSprite = {BorderWidth, BorderHeight, UpPixels};
    DownSprite = {BorderWidth, BorderHeight, DownPixels};

    // Every byte 0xFF makes each 16-bit pixel 0xFFFF.
    std::memset(WhiteBuffer, 0xFF, sizeof WhiteBuffer);

    LoadPicture(IntroLogoPixels, ViewPixels, ShowMembers[MemberIntroLogo].name);
    IntroLogo = {FrameWidth, ViewHeight, IntroLogoPixels};
    BuildTrack(IntroTrack, IntroTrackCapacity, IntroKeys);

    LoadIndexed(CreditsMask, ViewPixels, ShowMembers[MemberCreditsMask].name);
    LoadPicture(CreditsBack, ViewPixels, ShowMembers[MemberCreditsBack].name);
    // Each load covers CreditRows rows, one more than the picture, so the spare row the box filter
    // reads past stays zero unless the file fills it.
    LoadIndexed(CreditA.indexed, CreditWidth * CreditRows, ShowMembers[MemberCreditA].name);
    LoadIndexed(CreditC.indexed, CreditWidth * CreditRows, ShowMembers[MemberCreditC].name);
    LoadIndexed(CreditB.indexed, CreditWidth * CreditRows, ShowMembers[MemberCreditB].name);
    // Every glow buffer starts black, spare row included; its sprite covers only the first
    // CreditHeight rows.
    CreditItem* const items[] = {&CreditA, &CreditB, &CreditC};
    for (CreditItem* item : items) {
        std::memset(item->glowPixels, 0, sizeof item->glowPixels);
        item->glow = {CreditWidth, CreditHeight, item->glowPixels};
    }
    LoadPicture(CreditsCentrePixels, CentreSide * CentreSide, ShowMembers[MemberCreditsCentre].name);
    CreditsCentre = {CentreSide, CentreSide, CreditsCentrePixels};
    BuildTrack(CreditA.track, CreditTrackCapacity, CreditAKeys);
    BuildTrack(CreditB.track, CreditTrackCapacity, CreditBKeys);
    BuildTrack(CreditC.track, CreditTrackCapacity, CreditCKeys);

    LoadPicture(SecondLogoPixels, ViewPixels, ShowMembers[MemberSecondLogo].name);
    SecondLogo = {FrameWidth, ViewHeight, SecondLogoPixels};
    BuildTrack(SecondLogoTrack, SecondLogoTrackCapacity, SecondLogoKeys);

    LoadIndexed(ShroomsMask, ViewPixels, ShowMembers[MemberShroomsMask].name);

    // Shrooms. The file brings two objects; the third slot is the flare, so the reader gets
    // room for two only and a file with more objects cannot take the flare's place.
    InitCamera(ViewCamera);
    // Cleared up to MaxPilzMeshes though the reader gets room for PilzFileMeshes (2), so the flare
    // slot starts zeroed.
    ClearMeshes(PilzMeshes, MaxPilzMeshes);
    PilzCount = Load3ds(ShowMembers[MemberPilzMeshes].name, PilzMeshes, PilzFileMeshes);
    SaveCameraSet(PilzCameraSet);
    loadTexture(PilzBTexture, ShowMembers[MemberPilzBTexture].name);
    loadTexture(PilzPTexture, ShowMembers[MemberPilzPTexture].name);
    loadTexture(FlareTexture, ShowMembers[MemberFlareTexture].name);
    // Options go only to the loaded objects; the two texture assignments below happen whatever the
    // count.
    for (int32_t i = 0; i < PilzCount; i++) {
        ComputeNormals(PilzMeshes[i]);
        PilzMeshes[i].noFarClip = 1;
        PilzMeshes[i].mode = TriangleMode::TriTextureGouraud;
    }
    // Slot 1 takes the PilzB texture and slot 0 (EnvironmentSlot) takes PilzP.
    PilzMeshes[1].texture = PilzBTexture;
    PilzMeshes[EnvironmentSlot].texture = PilzPTexture;
    // The flare: one vertex, which the scene puts at the light every pass; the transform turns
    // it into a screen square whose corners are screen entries 0 (bottom left), 1 (bottom
    // right), 2 (top left) and 3 (top right), drawn as two additive triangles.
    PilzCount += 1;
    // With the file's two objects, PilzCount goes from 2 to 3 just above, so the flare at slot 2
    // is the last counted mesh.
    Mesh& flare = PilzMeshes[FlareSlot];
    flare.texture = FlareTexture;
    flare.mode = TriangleMode::TriTextureAddParticles;
    // Texture corners follow the screen entries: (0, 0) at bottom left up to (255, 255) at top
    // right, so the whole texture fills the square.
    flare.texCoords[0] = {0, 0};
    flare.texCoords[1] = {255, 0};
    flare.texCoords[2] = {0, 255};
    flare.texCoords[3] = {255, 255};
    flare.vertexCount = 1;
    // Faces {1, 3, 2} and {0, 1, 2} split the square along its diagonal from entry 1 (bottom
    // right) to entry 2 (top left).
    flare.faces[0] = {1, 3, 2};
    flare.faces[1] = {0, 1, 2};
    flare.faceCount = 2;
    LightScale = 400;
    LightBase = 130;

    // Land: 70 objects, each tested against the view by its box.
    InitCamera(ViewCamera);
    ClearMeshes(LandMeshes, MaxLandMeshes);
    // Unlike the shrooms, the reader may fill every slot up to MaxLandMeshes.
    LandCount = Load3ds(ShowMembers[MemberLandMeshes].name, LandMeshes, MaxLandMeshes);
    SaveCameraSet(LandCameraSet);
    loadTexture(Land7Texture, ShowMembers[MemberLand7Texture].name);
    loadTexture(Water1Texture, ShowMembers[MemberWater1Texture].name);
    loadTexture(Pilz5Texture, ShowMembers[MemberPilz5Texture].name);
    loadTexture(PhongTexture, ShowMembers[MemberPhongTexture].name);
    // Every loaded object first gets the lit Land7 look; the slot settings below then replace
    // texture and mode for the water, the mushrooms and the pond, so this loop must come first.
    for (int32_t i = 0; i < LandCount; i++) {
        ComputeNormals(LandMeshes[i]);
        LandMeshes[i].cullByBox = 1;
        LandMeshes[i].texture = Land7Texture;
        LandMeshes[i].mode = TriangleMode::TriTextureLit;
    }
    LandMeshes[WaterSlot].texture = Water1Texture;
    LandMeshes[WaterSlot].mode = TriangleMode::TriTextureAdd;
    // Four slots, 65 through 68 inclusive, MovingSlot among them.
    for (int32_t i = MovingSlot; i <= LastMushroomSlot; i++) {
        LandMeshes[i].texture = Pilz5Texture;
        LandMeshes[i].mode = TriangleMode::TriTexture;
    }
    LandMeshes[PondSlot].texture = Water1Texture;
    LandMeshes[PondSlot].mode = TriangleMode::TriTexture;
    LandMeshes[PondSlot].noFarClip = 1;

    LoadPicture(TitleBack, ViewPixels, ShowMembers[MemberTitleBack].name);
    // The size includes the eight spare bytes, which start zeroed and stay zero unless the file
    // reaches them.
    LoadIndexed(TitleIndexed, TitleIndexedSize, ShowMembers[MemberTitleIndexed].name);
    // Holds TitleRows rows, one more than the TitleShownRows the sprite shows.
    std::memset(TitleGlowStorage, 0, sizeof TitleGlowStorage);
    TitleGlow = {TitleWidth, TitleShownRows, TitleGlowStorage};

    // Greetings: the camera is not reset first, so a file without one keeps the land scene's.
    ClearMeshes(GreetzMeshes, MaxGreetzMeshes);
    GreetzCount = Load3ds(ShowMembers[MemberGreetzMeshes].name, GreetzMeshes, MaxGreetzMeshes);
    SaveCameraSet(GreetzCameraSet);
    // One member per texture, from MemberGreetzTextures onward, each taking the next
    // TextureStorage slot.
    for (int32_t k = 0; k < GreetzTextureCount; k++)
        loadTexture(GreetzTextures[k], ShowMembers[MemberGreetzTextures + k].name);
    for (int32_t i = 0; i < GreetzCount; i++) {
        ComputeNormals(GreetzMeshes[i]);
        GreetzMeshes[i].noFarClip = 1;
        GreetzMeshes[i].mode = TriangleMode::TriTextureGouraud;
    }
    // Mesh k gets texture k for every k below GreetzTextureCount, whatever GreetzCount is; meshes
    // past that keep the zeroed texture from ClearMeshes.
    for (int32_t k = 0; k < GreetzTextureCount; k++) GreetzMeshes[k].texture = GreetzTextures[k];

    // Zeroed and then filled like every other picture.
    LoadPicture(FinalePicture, ViewPixels, ShowMembers[MemberFinalePicture].name);
}
