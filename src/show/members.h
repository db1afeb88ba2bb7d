// show/members.h: the members of the archive that the show reads, one entry each: name, kind and
// size. Everything that names a member reads this list: the loading (LoadDemoData in
// show/manifest.h), the data maker, the stand-in data of the tests and the data set's tests.
#pragma once
#include <cstdint>

enum class MemberKind : uint8_t {
    Picture,  // .vey, RGB565 run-length picture: width x height
    Indexed,  // .pcx read as palette indices (masks and names): width x height
    Texture,  // .pcx with its palette, 256 x 256 (TextureSide)
    Mesh,     // .3ds: width = the objects read at most, height 0
};
struct ShowMember {
    const char* name;  // as the archive spells it, folder and name joined by a backslash
    MemberKind kind;
    int32_t width, height;
};
constexpr int32_t GreetzTextureCount = 4;  // the greetings' textures, one per object

enum ShowMemberId : int32_t {
    MemberUp,
    MemberDown,
    MemberIntroLogo,
    MemberCreditsMask,
    MemberCreditsBack,
    MemberCreditA,
    MemberCreditC,
    MemberCreditB,
    MemberCreditsCentre,
    MemberSecondLogo,
    MemberShroomsMask,
    MemberPilzMeshes,
    MemberPilzBTexture,
    MemberPilzPTexture,
    MemberFlareTexture,
    MemberLandMeshes,
    MemberLand7Texture,
    MemberWater1Texture,
    MemberPilz5Texture,
    MemberPhongTexture,
    MemberTitleBack,
    MemberTitleIndexed,
    MemberGreetzMeshes,
    MemberGreetzTextures,  // the first of GreetzTextureCount in a row
    MemberFinalePicture = MemberGreetzTextures + GreetzTextureCount,
    ShowMemberCount
};
// In the order LoadDemoData reads them.
extern const ShowMember ShowMembers[ShowMemberCount];
