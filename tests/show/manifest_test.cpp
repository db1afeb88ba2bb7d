// The asset list: what lands in which buffer, the hand-made tracks, the mesh options and slots,
// the camera sets, and what is left when members are missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "geometry/load_3ds.h"
#include "geometry/maths.h"
#include "geometry/transform.h"
#include "image/pcx.h"
#include "raster/triangle.h"
#include "show/manifest.h"
#include "show_fixture.h"

namespace {

const char* NameOf(ShowMemberId id) { return ShowMembers[id].name; }

template <typename T>
std::vector<T> Copy(const T* pixels, size_t count) {
    // Copies count elements from the start of a buffer into a vector, so buffers of any element
    // type compare whole with ==.
    return std::vector<T>(pixels, pixels + count);
}

TEST_F(ShowTest, PicturesLandInTheirBuffers) {
    const struct {
        const char* what;
        std::vector<uint16_t> got, want;
    } pictures[] = {
        {"up", Copy(UpSprite.pixels, 640 * 20), StandInPicture(NameOf(MemberUp), 640, 20, true)},
        {"down", Copy(DownSprite.pixels, 640 * 20), StandInPicture(NameOf(MemberDown), 640, 20, true)},
        {"intro", Copy(IntroLogo.pixels, ViewPixels),
         StandInPicture(NameOf(MemberIntroLogo), 640, 360, false)},
        {"credits back", Copy(CreditsBack, ViewPixels),
         StandInPicture(NameOf(MemberCreditsBack), 640, 360, false)},
        {"centre", Copy(CreditsCentre.pixels, 340 * 340), StandInDisc(NameOf(MemberCreditsCentre), 340)},
        {"second", Copy(SecondLogo.pixels, ViewPixels),
         StandInPicture(NameOf(MemberSecondLogo), 640, 360, false)},
        {"title back", Copy(TitleBack, ViewPixels), StandInPicture(NameOf(MemberTitleBack), 640, 360, false)},
        {"finale", Copy(FinalePicture, ViewPixels),
         StandInPicture(NameOf(MemberFinalePicture), 640, 360, false)},
    };
    // EXPECT_TRUE on == reports only the label on a mismatch instead of printing whole buffers of
    // pixels.
    for (const auto& p : pictures) EXPECT_TRUE(p.got == p.want) << p.what;

    // The indexed pictures keep zero in the spare row and bytes the decoder does not reach.
    auto withSpare = [](std::vector<uint8_t> bytes, size_t spare) {
        // Appends spare zeros: the credit letters hold 126 rows in a 127-row buffer, so 230 zero
        // bytes follow, and the title buffer has 8 bytes beyond its 512 by 126 image.
        bytes.resize(bytes.size() + spare, 0);
        return bytes;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> got, want;
    } indexed[] = {
        {"credits mask", Copy(CreditsMask, ViewPixels), StandInMask(NameOf(MemberCreditsMask), 640, 360)},
        {"shrooms mask", Copy(ShroomsMask, ViewPixels), StandInMask(NameOf(MemberShroomsMask), 640, 360)},
        {"A", Copy(CreditA.indexed, 230 * 127),
         withSpare(StandInLettering(NameOf(MemberCreditA), 230, 126), 230)},
        {"B", Copy(CreditB.indexed, 230 * 127),
         withSpare(StandInLettering(NameOf(MemberCreditB), 230, 126), 230)},
        {"C", Copy(CreditC.indexed, 230 * 127),
         withSpare(StandInLettering(NameOf(MemberCreditC), 230, 126), 230)},
        {"title", Copy(TitleIndexed, 512 * 126 + 8),
         withSpare(StandInLettering(NameOf(MemberTitleIndexed), 512, 126), 8)},
    };
    for (const auto& p : indexed) EXPECT_TRUE(p.got == p.want) << p.what;

    // Every pixel of WhiteBuffer must have all 16 bits set, which is white in RGB565.
    for (uint16_t pixel : WhiteBuffer) ASSERT_EQ(pixel, 0xFFFF);

    const struct {
        const char* what;
        Sprite sprite;
        int width, height;
    } records[] = {{"up", UpSprite, 640, 20},           {"down", DownSprite, 640, 20},
                   {"intro", IntroLogo, 640, 360},      {"second", SecondLogo, 640, 360},
                   {"centre", CreditsCentre, 340, 340}, {"title glow", TitleGlow, 512, 125},
                   {"A glow", CreditA.glow, 230, 126},  {"B glow", CreditB.glow, 230, 126},
                   {"C glow", CreditC.glow, 230, 126}};
    // Only widths and heights are checked here; the title glow is 512 by 125, one row less than
    // the title lettering.
    for (const auto& r : records) {
        EXPECT_EQ(r.sprite.width, r.width) << r.what;
        EXPECT_EQ(r.sprite.height, r.height) << r.what;
    }
    // The glow sprites of A and C point at their item's own glowPixels arrays, not at copies
    // elsewhere.
    EXPECT_EQ(CreditA.glow.pixels, CreditA.glowPixels);
    EXPECT_EQ(CreditC.glow.pixels, CreditC.glowPixels);
}

TEST_F(ShowTest, HandMadeTracksFollowTheirKeys) {
    EXPECT_EQ(IntroTrack.count, 13);
    EXPECT_EQ(SecondLogoTrack.count, 12);
    // The second logo track has room for one key more than it holds.
    EXPECT_EQ(SecondLogoTrack.capacity, 13);
    for (const CreditItem* item : {&CreditA, &CreditB, &CreditC}) EXPECT_EQ(item->track.count, 7);

    // Values worked out by hand from the keys with tangent scale 0.5.
    const struct {
        const char* what;
        const Track* track;
        int32_t frame;
        double x, y, z;
    } cases[] = {
        {"intro first key", &IntroTrack, 0, 0, 0, 0},
        {"intro jumps within one tick", &IntroTrack, 200, 100, 100, 255},
        {"intro half way to clear", &IntroTrack, 225, 106.25, 106.25, 143.4375},
        {"second logo half way in", &SecondLogoTrack, 25, 111.25, 111.25, 143.4375},
        {"A holds still", &CreditA.track, 500, 320, 180, 0},
        {"A leaving", &CreditA.track, 700, 612.5, 292.5, 0},
        {"B coming in", &CreditB.track, 700, 420, -10, 0},
        {"C first key", &CreditC.track, 950, 840, -20, 0},
    };
    for (const auto& c : cases) {
        // Each output starts at -1, so every case also proves TrackEval wrote all three
        // components.
        double x = -1, y = -1, z = -1;
        TrackEval(*c.track, c.frame, x, y, z);
        EXPECT_DOUBLE_EQ(x, c.x) << c.what;
        EXPECT_DOUBLE_EQ(y, c.y) << c.what;
        EXPECT_DOUBLE_EQ(z, c.z) << c.what;
    }
    // At and after the last key nothing is written.
    const struct {
        const Track* track;
        int32_t frame;
    } silent[] = {{&IntroTrack, 1050},
                  {&SecondLogoTrack, 830},
                  {&SecondLogoTrack, 5000},
                  {&CreditA.track, 149},
                  {&CreditC.track, 1550}};
    for (const auto& s : silent) {
        double x = -1, y = -1, z = -1;
        TrackEval(*s.track, s.frame, x, y, z);
        // Only x is checked: a -1 still there means TrackEval wrote nothing for that frame.
        EXPECT_EQ(x, -1) << s.frame;
    }
}

TEST_F(ShowTest, MeshOptionsAndFixedSlots) {
    // Three mushroom slots: two objects from the file and the flare in slot 2, as the LoadDemoData
    // cases below show.
    EXPECT_EQ(PilzCount, 3);
    EXPECT_EQ(LandCount, 70);
    EXPECT_EQ(GreetzCount, 4);
    EXPECT_EQ(LightScale, 400);
    EXPECT_EQ(LightBase, 130);

    // Textures are compared by their indexed and shadeTable pointers, so a mesh must share the
    // texture's own buffers rather than hold a copy.
    struct Want {
        const Mesh* mesh;
        const char* what;
        const Texture* texture;
        int32_t mode;
        int cullByBox, noFarClip;
    };
    // Land slots: 0 to 63 land, 64 water, 65 to 68 mushrooms, 69 the pond, each with its own mode
    // and flags.
    std::vector<Want> wants = {
        {&PilzMeshes[0], "pilz 0", &PilzPTexture, TriangleMode::TriTextureGouraud, 0, 1},
        {&PilzMeshes[1], "pilz 1", &PilzBTexture, TriangleMode::TriTextureGouraud, 0, 1},
        {&PilzMeshes[2], "flare", &FlareTexture, 666, 0, 0},
        {&LandMeshes[64], "water", &Water1Texture, TriangleMode::TriTextureAdd, 1, 0},
        {&LandMeshes[69], "pond", &Water1Texture, TriangleMode::TriTexture, 1, 1},
    };
    for (int i = 0; i < 64; i++)
        wants.push_back({&LandMeshes[i], "land", &Land7Texture, TriangleMode::TriTextureLit, 1, 0});
    for (int i = 65; i <= 68; i++)
        wants.push_back({&LandMeshes[i], "mushroom", &Pilz5Texture, TriangleMode::TriTexture, 1, 0});
    for (int i = 0; i < 4; i++)
        wants.push_back(
            {&GreetzMeshes[i], "greetz", &GreetzTextures[i], TriangleMode::TriTextureGouraud, 0, 1});
    // noFarClip is set for the first two mushroom slots, the pond and all greetings meshes, and
    // cullByBox only for land slots.
    for (const Want& w : wants) {
        EXPECT_EQ(w.mesh->texture.indexed, w.texture->indexed) << w.what;
        EXPECT_EQ(w.mesh->texture.shadeTable, w.texture->shadeTable) << w.what;
        EXPECT_EQ(w.mesh->mode, w.mode) << w.what;
        EXPECT_EQ(w.mesh->cullByBox, w.cullByBox) << w.what;
        EXPECT_EQ(w.mesh->noFarClip, w.noFarClip) << w.what;
    }
    // Normals are ready: each vertex of a closed solid has one of length about 127.
    for (const Mesh* mesh : {&PilzMeshes[0], &LandMeshes[66], &GreetzMeshes[3]}) {
        // Only the first vertex normal of three sample meshes is checked, and its length must lie
        // within 1 of 127.
        const Point3 n = mesh->normals[0];
        EXPECT_NEAR(std::sqrt(double(n.x * n.x + n.y * n.y + n.z * n.z)), 127.0, 1.0);
    }

    const Mesh& flare = PilzMeshes[2];
    EXPECT_EQ(flare.vertexCount, 1);
    EXPECT_EQ(flare.faceCount, 2);
    const Face faces[2] = {{1, 3, 2}, {0, 1, 2}};
    // The two faces (1,3,2) and (0,1,2) share corners 1 and 2, so they split the square along that
    // diagonal.
    for (int f = 0; f < 2; f++) {
        EXPECT_EQ(flare.faces[f].a, faces[f].a);
        EXPECT_EQ(flare.faces[f].b, faces[f].b);
        EXPECT_EQ(flare.faces[f].c, faces[f].c);
    }
    // The four corners span the full 0 to 255 texture square: corner 1 is (255,0) and corner 2 is
    // (0,255).
    const TexCoord corners[4] = {{0, 0}, {255, 0}, {0, 255}, {255, 255}};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(flare.texCoords[k].u, corners[k].u);
        EXPECT_EQ(flare.texCoords[k].v, corners[k].v);
    }
}

TEST_F(ShowTest, TexturesComeFromTheirPictures) {
    const struct {
        const Texture* texture;
        const char* name;
        bool radial;
    } textures[] = {
        {&PilzBTexture, NameOf(MemberPilzBTexture), false},
        {&PilzPTexture, NameOf(MemberPilzPTexture), false},
        {&FlareTexture, NameOf(MemberFlareTexture), true},
        {&Land7Texture, NameOf(MemberLand7Texture), false},
        {&Water1Texture, NameOf(MemberWater1Texture), false},
        {&Pilz5Texture, NameOf(MemberPilz5Texture), false},
        {&PhongTexture, NameOf(MemberPhongTexture), true},
        {&GreetzTextures[0], NameOf(MemberGreetzTextures), false},
        {&GreetzTextures[1], NameOf(ShowMemberId(MemberGreetzTextures + 1)), false},
        {&GreetzTextures[2], NameOf(ShowMemberId(MemberGreetzTextures + 2)), false},
        {&GreetzTextures[3], NameOf(ShowMemberId(MemberGreetzTextures + 3)), false},
    };
    for (const auto& t : textures) {
        EXPECT_TRUE(Copy(t.texture->indexed, 65536) == StandInTextureIndices(t.name, t.radial)) << t.name;
        // The RGB565 copy goes through the picture's own palette (6-bit components).
        const std::vector<uint8_t> palette = StandInPalette(t.name, t.radial);
        // One sample pixel: its palette entry is cut from 8 to 6 bits, then red and blue lose one
        // more bit to 5 while green keeps 6. For an entry (200,100,50): 6-bit (50,25,12), packed
        // (25<<11)|(25<<5)|6 = 52006.
        const uint8_t index = t.texture->indexed[300];
        const int r = palette[3 * index] >> 2, g = palette[3 * index + 1] >> 2,
                  b = palette[3 * index + 2] >> 2;
        EXPECT_EQ(t.texture->direct[300], ((r >> 1) << 11) | (g << 5) | (b >> 1)) << t.name;
    }
}

void ExpectSameTrack(const Track& got, const Track& want, const char* what) {
    // A count mismatch ends only this helper, so the key loop never reads past the shorter track.
    ASSERT_EQ(got.count, want.count) << what;
    for (int k = 0; k < want.count; k++) {
        EXPECT_EQ(got.keys[k].frame, want.keys[k].frame) << what;
        EXPECT_EQ(got.keys[k].value.x, want.keys[k].value.x) << what;
        EXPECT_EQ(got.keys[k].value.y, want.keys[k].value.y) << what;
        EXPECT_EQ(got.keys[k].value.z, want.keys[k].value.z) << what;
    }
}

void ExpectSameCamera(const Camera& got, const Camera& want, const char* what) {
    // Compares the eye position, the target's x and z, and the roll.
    EXPECT_EQ(got.eye.x, want.eye.x) << what;
    EXPECT_EQ(got.eye.y, want.eye.y) << what;
    EXPECT_EQ(got.eye.z, want.eye.z) << what;
    EXPECT_EQ(got.target.x, want.target.x) << what;
    EXPECT_EQ(got.target.z, want.target.z) << what;
    EXPECT_EQ(got.roll, want.roll) << what;
}

TEST_F(ShowTest, CameraSetsHoldWhatEachFileLeft) {
    // Each file read on its own into a fresh camera.
    struct Reference {
        const CameraSet* set;
        Mesh3dsScene scene;
        const char* what;
    } references[] = {{&PilzCameraSet, StandInShroomsScene(2), "pilz"},
                      {&LandCameraSet, StandInLandScene(70), "land"},
                      {&GreetzCameraSet, StandInGreetingsScene(4), "greetz"}};
    // Room for 70 meshes, the size of the land scene, the largest of the three; static keeps it
    // off the stack.
    static Mesh scratch[70];
    for (const Reference& r : references) {
        // Clearing the four global tracks and resetting ViewCamera before each load leaves them
        // holding that file's data alone after Load3dsBytes.
        CameraEyeTrack = CameraTargetTrack = CameraRollTrack = LightTrack = {};
        InitCamera(ViewCamera);
        const std::vector<uint8_t> bytes = Write3ds(r.scene);
        Load3dsBytes(bytes.data(), static_cast<int32_t>(bytes.size()), scratch, 70);
        ExpectSameTrack(r.set->eye, CameraEyeTrack, r.what);
        ExpectSameTrack(r.set->target, CameraTargetTrack, r.what);
        ExpectSameCamera(r.set->camera, ViewCamera, r.what);
        // Only the mushroom set's roll and light are compared with its own file; the later sets'
        // roll and light are checked against the mushroom set below.
        if (r.set == &PilzCameraSet) {
            ExpectSameTrack(r.set->roll, CameraRollTrack, r.what);
            ExpectSameTrack(r.set->light, LightTrack, r.what);
        }
    }
    // What a later file lacks it inherits from the one before: the roll and light tracks.
    EXPECT_EQ(PilzCameraSet.roll.count, 2);
    // The roll count of 2 is checked first so that these comparisons are not between two empty
    // tracks.
    ExpectSameTrack(LandCameraSet.roll, PilzCameraSet.roll, "land roll");
    ExpectSameTrack(GreetzCameraSet.light, PilzCameraSet.light, "greetz light");
}

TEST(LoadDemoData, GreetingsWithoutACameraKeepTheLandCamera) {
    // The greetings file is read without a fresh camera first.
    ResetShowState();
    // The greetings scene loses its camera, its keyframer and its nodes, and goes into the member
    // list as a deflated entry under the same name.
    std::vector<ZipMember> members = StandInMembers();
    Mesh3dsScene greetings = StandInGreetingsScene(4);
    greetings.hasCamera = false;
    greetings.hasKeyframer = false;
    greetings.nodes.clear();
    for (ZipMember& m : members)
        if (m.name == NameOf(MemberGreetzMeshes)) m = MakeDeflatedMember(m.name, Write3ds(greetings));
    LoadDataSet(members);
    EXPECT_EQ(GreetzCount, 4);
    // With nothing of its own, the greetings set holds the land set's camera and eye track.
    ExpectSameCamera(GreetzCameraSet.camera, LandCameraSet.camera, "greetz");
    ExpectSameTrack(GreetzCameraSet.eye, LandCameraSet.eye, "greetz eye");
    EXPECT_NE(LandCameraSet.camera.eye.y, 100.0);  // not the fresh camera
}

TEST(LoadDemoData, WithoutAnArchiveEverythingIsZeroButTheWhiteAndTheTracks) {
    ResetShowState();
    // Every buffer is filled first, so the zeros found below prove the reset and the empty load
    // clear it.
    LoadDataSet(StandInMembers());  // something in every buffer first
    ResetShowState();
    LoadDataSet({}, false);
    // Spot checks over one view of pixels; the white buffer stays all set even without data.
    for (int i = 0; i < ViewPixels; i++) {
        ASSERT_EQ(IntroLogo.pixels[i], 0) << i;
        ASSERT_EQ(CreditsMask[i], 0) << i;
        ASSERT_EQ(FinalePicture[i], 0) << i;
        ASSERT_EQ(WhiteBuffer[i], 0xFFFF) << i;
    }
    for (uint8_t b : CreditB.indexed) ASSERT_EQ(b, 0);
    // The hand-made tracks keep their key counts, as they do not come from the archive.
    EXPECT_EQ(IntroTrack.count, 13);
    EXPECT_EQ(CreditC.track.count, 7);
    // No objects, but the flare and the fixed slots are there.
    EXPECT_EQ(PilzCount, 1);
    EXPECT_EQ(LandCount, 0);
    EXPECT_EQ(GreetzCount, 0);
    EXPECT_EQ(PilzMeshes[2].mode, 666);
    EXPECT_EQ(PilzMeshes[0].texture.indexed, PilzPTexture.indexed);
    EXPECT_EQ(LandMeshes[69].noFarClip, 1);
    EXPECT_EQ(LandMeshes[65].texture.indexed, Pilz5Texture.indexed);
    EXPECT_EQ(GreetzMeshes[2].texture.indexed, GreetzTextures[2].indexed);
    // The land texture's full 256 by 256 index map is zero.
    for (int i = 0; i < 65536; i++) ASSERT_EQ(Land7Texture.indexed[i], 0);
    // The camera sets hold the fresh camera.
    EXPECT_EQ(PilzCameraSet.camera.eye.y, 100.0);
    EXPECT_EQ(PilzCameraSet.eye.count, 0);
}

TEST(LoadDemoData, ObjectCountsOtherThanExpected) {
    // More mushroom objects than the two expected cannot take the flare's slot; fewer leave the
    // flare out of the count, as the count is one more than what the file held.
    const struct {
        int pilz, land, greetz;
        int wantPilz, wantLand, wantGreetz;
    } cases[] = {{3, 70, 4, 3, 70, 4}, {1, 60, 2, 2, 60, 2}, {5, 75, 6, 3, 70, 4}};
    for (const auto& c : cases) {
        ResetShowState();
        StandInOptions options;
        options.shroomsObjects = c.pilz;
        options.landObjects = c.land;
        options.greetingsObjects = c.greetz;
        LoadDataSet(MakeStandInMembers(options));
        EXPECT_EQ(PilzCount, c.wantPilz) << c.pilz;
        EXPECT_EQ(LandCount, c.wantLand) << c.land;
        EXPECT_EQ(GreetzCount, c.wantGreetz) << c.greetz;
        // The flare, the water slot and the last greetings texture stay in place whatever the
        // counts.
        EXPECT_EQ(PilzMeshes[2].mode, 666) << c.pilz;
        EXPECT_EQ(PilzMeshes[2].vertexCount, 1) << c.pilz;
        EXPECT_EQ(LandMeshes[64].mode, TriangleMode::TriTextureAdd) << c.land;
        EXPECT_EQ(GreetzMeshes[3].texture.indexed, GreetzTextures[3].indexed) << c.greetz;
    }
}

}  // namespace
