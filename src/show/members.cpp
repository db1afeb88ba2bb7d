// show/members.cpp: the list of the archive's members, sized by the buffers they load into.
#include "show/members.h"

#include "show/manifest.h"

// One entry per archive member, each with its path inside the archive (backslash-separated,
// doubled in the source), the loader kind and two sizes taken from the constants in
// show/manifest.h. For pictures, indexed images and textures the sizes are width and height; for
// meshes the first equals the object limit LoadDemoData passes to Load3ds and the second is 0. The
// credit names list CreditHeight rows while their buffers hold CreditRows, and the title lists
// TitleShownRows while its buffer has TitleRows plus eight spare bytes, so each entry gives the
// picture's size, not its buffer's.
const ShowMember ShowMembers[ShowMemberCount] = {
    {"all\\up.vey", MemberKind::Picture, BorderWidth, BorderHeight},
    {"all\\down.vey", MemberKind::Picture, BorderWidth, BorderHeight},
    {"kelm\\kelm.vey", MemberKind::Picture, FrameWidth, ViewHeight},
    {"credz\\mask.pcx", MemberKind::Indexed, FrameWidth, ViewHeight},
    {"credz\\back.vey", MemberKind::Picture, FrameWidth, ViewHeight},
    {"credz\\pemko.pcx", MemberKind::Indexed, CreditWidth, CreditHeight},
    {"credz\\draval.pcx", MemberKind::Indexed, CreditWidth, CreditHeight},
    {"credz\\sutrin.pcx", MemberKind::Indexed, CreditWidth, CreditHeight},
    {"credz\\wemb.vey", MemberKind::Picture, CentreSide, CentreSide},
    {"qi\\qi.vey", MemberKind::Picture, FrameWidth, ViewHeight},
    {"shrooms\\mask.pcx", MemberKind::Indexed, FrameWidth, ViewHeight},
    {"shrooms\\pilz.3ds", MemberKind::Mesh, PilzFileMeshes, 0},
    {"shrooms\\pilz_b.pcx", MemberKind::Texture, TextureSide, TextureSide},
    {"shrooms\\pilz_p.pcx", MemberKind::Texture, TextureSide, TextureSide},
    {"shrooms\\flare.pcx", MemberKind::Texture, TextureSide, TextureSide},
    {"land\\land.3ds", MemberKind::Mesh, MaxLandMeshes, 0},
    {"land\\land7.pcx", MemberKind::Texture, TextureSide, TextureSide},
    {"land\\water1.pcx", MemberKind::Texture, TextureSide, TextureSide},
    {"land\\pilz5.pcx", MemberKind::Texture, TextureSide, TextureSide},
    {"land\\phong.pcx", MemberKind::Texture, TextureSide, TextureSide},
    {"title\\back2.vey", MemberKind::Picture, FrameWidth, ViewHeight},
    {"title\\yrd.pcx", MemberKind::Indexed, TitleWidth, TitleShownRows},
    {"greetz\\greetz.3ds", MemberKind::Mesh, MaxGreetzMeshes, 0},
    {"greetz\\t1.pcx", MemberKind::Texture, TextureSide, TextureSide},
    {"greetz\\t2.pcx", MemberKind::Texture, TextureSide, TextureSide},
    {"greetz\\t3.pcx", MemberKind::Texture, TextureSide, TextureSide},
    {"greetz\\t4.pcx", MemberKind::Texture, TextureSide, TextureSide},
    {"all\\qi2.vey", MemberKind::Picture, FrameWidth, ViewHeight},
};
