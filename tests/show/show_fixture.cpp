// Shared set-up of the show tests.
#include "show_fixture.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "archive/archive.h"
#include "common/temp_folder.h"
#include "archive/inflate.h"
#include "archive/member_stream.h"
#include "core/text.h"
#include "effects/colour_tables.h"
#include "geometry/maths.h"
#include "geometry/track.h"
#include "geometry/transform.h"
#include "platform/music_player.h"
#include "platform/screen_null.h"
#include "shell/display.h"
#include "shell/frame_clock.h"
#include "shell/music_start.h"
#include "show/manifest.h"
#include "show/random.h"
#include "show/scenes_3d.h"
#include "show/scenes_logo.h"
#include "show/timeline.h"

namespace fs = std::filesystem;

// Sets every module back to start-up state in dependency order: the screen and display first, then
// the music double's failure and play status before MIDASstartup reads them, then the tracks,
// timeline, generator and archive readers.
void ResetShowState() {
    ResetNullScreen();
    SetArguments(0, nullptr);
    InitFrameBuffer();
    InitDisplay();
    Letterbox = true;
    InitFrameClock();
    SetNullMusicFailure(nullptr, MusicErrorNone);
    SetNullPlayStatus(0, 0, 0);
    MIDASstartup();
    PlayHandle = 1;
    InitColourTables();
    InitTransform();
    CameraEyeTrack = {};
    CameraTargetTrack = {};
    CameraRollTrack = {};
    LightTrack = {};
    ViewCamera = {};
    AnimValue = {};
    ObjectValue = {};
    InitTimeline();
    InitRandom();
    InitArchive();
    InitInflate();
    InitMemberStreams();
}

// The archive is written and opened by the relative name yrd.dat, so the working directory moves
// into the scratch folder for the load and returns afterwards.
void LoadDataSet(const std::vector<ZipMember>& members, bool withArchive) {
    const TempFolder folder("show");
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    if (withArchive) {
        ASSERT_TRUE(WriteBytes("yrd.dat", BuildZipWithCheckpoints(members)));
    }
    // With no archive written, the open gives null and LoadDemoData still runs, so the show loads
    // without data.
    Archive* archive = ArchiveOpen("yrd.dat", false);
    LoadDemoData();
    if (archive != nullptr) ArchiveClose(archive);
    fs::current_path(before);
}

const std::vector<ZipMember>& StandInMembers() {
    static const std::vector<ZipMember> members = MakeStandInMembers();
    return members;
}

// An empty result means no full 640 x 480 frame was presented; otherwise rows 60 to 419, the
// 360-row view.
Frame PresentedView() {
    const std::vector<uint16_t>& frame = NullScreen.lastFrame;
    if (frame.size() != static_cast<size_t>(FrameWidth * FrameHeight)) return {};
    return Frame(frame.begin() + 60 * FrameWidth, frame.begin() + 420 * FrameWidth);
}

// SceneTime is set directly, so a pass can land on any tick without running the clock.
Frame RunPass(void (*scene)(), int32_t tick) {
    SetNullPlayStatus(0, 0, 0);
    SceneTime = tick;
    scene();
    return PresentedView();
}

bool BarsBlack() {
    const std::vector<uint16_t>& frame = NullScreen.lastFrame;
    // Each bar holds 60 * FrameWidth pixels, so one index walks the top bar and the bottom bar
    // from row 420 together.
    for (int i = 0; i < 60 * FrameWidth; i++)
        if (frame[i] != 0 || frame[420 * FrameWidth + i] != 0) return false;
    return true;
}

uint16_t* ViewStart() { return FrameBuffer.pixels + 60 * FrameWidth; }

void FillView(uint16_t value) {
    uint16_t* view = ViewStart();
    for (int i = 0; i < FrameWidth * ViewHeight; i++) view[i] = value;
}

long FirstDifference(const Frame& a, const Frame& b) {
    // Frames of different sizes report index 0, never -1, so they can never pass as equal.
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}
