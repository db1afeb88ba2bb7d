// The whole show runs with whatever data it finds: every scene at ticks across its length, with
// the stand-in data, with no archive, and with members that are damaged or of the wrong kind.
#include <gtest/gtest.h>

#include "platform/music_player.h"
#include "platform/screen_null.h"
#include "shell/frame_clock.h"
#include "show/timeline.h"
#include "show_fixture.h"

namespace {

void RunEveryScene() {
    const int32_t ticks[] = {0, 1, 127, 128, 200, 250, 251, 590, 700, 781, 1000, 1176, 1600, 1700, 100000};
    for (const ShowScene& scene : ShowScenes) {
        for (int32_t tick : ticks) {
            RunPass(scene.routine, tick);
            ASSERT_TRUE(BarsBlack()) << scene.name << " " << tick;
        }
    }
}

std::vector<ZipMember> Damaged(int how) {
    std::vector<ZipMember> members;
    for (const StandInFile& file : MakeStandInFiles()) {
        std::vector<uint8_t> data = file.bytes;
        if (how == 0) data.resize(data.size() / 3);  // cut short
        if (how == 1) {
            for (size_t i = 0; i < data.size(); i += 7) data[i] ^= 0xA5;  // bytes garbled
        }
        if (how == 2) data.assign(600000, 0xFF);  // larger than the stream buffer, all 0xFF
        members.push_back(MakeStoredMember(file.name, data));
    }
    return members;
}

TEST(WholeShow, RunsWithTheStandInData) {
    ResetShowState();
    LoadDataSet(StandInMembers());
    RunEveryScene();
}

TEST(WholeShow, RunsWithoutAnArchive) {
    ResetShowState();
    LoadDataSet({}, false);
    RunEveryScene();
}

TEST(WholeShow, RunsWithDamagedMembers) {
    for (int how = 0; how < 3; how++) {
        ResetShowState();
        LoadDataSet(Damaged(how));
        RunEveryScene();
    }
}

TEST(WholeShow, RunsThroughTheSwitchTableInOrder) {
    ResetShowState();
    LoadDataSet(StandInMembers());
    DrawCallback.store(SceneIntroLogo);
    // Rows at the edges of the conditions; a few passes per row with the clock advancing.
    for (uint32_t position = 0; position < 72; position++) {
        for (uint32_t row : {0u, 31u, 32u, 63u}) {
            for (int pass = 0; pass < 3; pass++) {
                SetNullPlayStatus(position, 0, row);
                DrawCallback.load()();
                for (int t = 0; t < 7; t++) AdvanceSceneTime();
                ASSERT_TRUE(BarsBlack());
            }
        }
    }
    EXPECT_EQ(DrawCallback.load(), SceneFinale);
}

}  // namespace
