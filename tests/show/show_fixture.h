// Shared set-up of the show tests: a process as fresh as start-up leaves it, a data set loaded
// from an archive written to a scratch folder, and helpers to run scene passes and read frames.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/stand_in_show.h"
#include "lib/zip_writer.h"

using Frame = std::vector<uint16_t>;  // one 640 x 360 view

// Start-up state of every module the scenes read (display, clock, music double, light, camera
// and global tracks, the scenes' carried values, the generator). Letterbox on.
void ResetShowState();

// Loads members as yrd.dat from a scratch working directory (none at all when withArchive is
// false), as the program body does: open, LoadDemoData, close.
void LoadDataSet(const std::vector<ZipMember>& members, bool withArchive = true);
// The stand-in members, built once per process.
const std::vector<ZipMember>& StandInMembers();

// One pass of a scene routine at tick with the song at position 0, and the view it presented.
Frame RunPass(void (*scene)(), int32_t tick);
// The view rows of the frame last presented.
Frame PresentedView();
// True when rows 0..59 and 420..479 of the frame last presented are black.
bool BarsBlack();
// The letterbox view as the scenes draw into it, between passes (the frame buffer keeps it).
uint16_t* ViewStart();
// Fills the view between passes (to see what a pass leaves alone).
void FillView(uint16_t value);

// Index of the first pixel where a and b differ, or -1; for messages.
long FirstDifference(const Frame& a, const Frame& b);

class ShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShowState();
        LoadDataSet(StandInMembers());
    }
};
