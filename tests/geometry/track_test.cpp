// Keyframe tracks: Hermite curve with per-key-step tangents.
#include <gtest/gtest.h>

#include "geometry/track.h"

namespace {

// Calls follow the order Init, AddKey, Prepare. Each key stores x, -x and 2x, so the y and z
// checks follow from x.
Track MakeTrack(std::initializer_list<std::pair<int, double>> keys) {
    Track track{};
    TrackInit(track, static_cast<int32_t>(keys.size()));
    for (const auto& [frame, x] : keys) TrackAddKey(track, frame, 0.5, x, -x, 2 * x);
    TrackPrepare(track);
    return track;
}

}  // namespace

TEST(TrackEval, HermiteBetweenTwoKeys) {
    const Track track = MakeTrack({{0, 0.0}, {100, 100.0}});
    const struct {
        int frame;
        double x;
    } cases[] = {{0, 0.0}, {25, 15.625}, {50, 50.0}, {75, 84.375}, {99, 100 * (3 * 0.9801 - 2 * 0.970299)}};
    for (const auto& c : cases) {
        double x = -1, y = -1, z = -1;
        TrackEval(track, c.frame, x, y, z);
        EXPECT_NEAR(x, c.x, 1e-12) << "frame " << c.frame;
        EXPECT_NEAR(y, -c.x, 1e-12) << "frame " << c.frame;
        EXPECT_NEAR(z, 2 * c.x, 1e-12) << "frame " << c.frame;
    }
}

TEST(TrackEval, WritesNothingOutsideTheKeys) {
    const Track two = MakeTrack({{10, 1.0}, {20, 2.0}});
    const Track one = MakeTrack({{10, 1.0}});
    const Track none = MakeTrack({});
    const struct {
        const Track* track;
        int frame;
    } cases[] = {{&two, 9}, {&two, 20}, {&two, 21}, {&two, -1000}, {&one, 10}, {&none, 0}};
    for (const auto& c : cases) {
        double x = 7, y = 8, z = 9;
        TrackEval(*c.track, c.frame, x, y, z);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 8);
        EXPECT_EQ(z, 9) << "frame " << c.frame;
    }
}

TEST(TrackPrepare, InnerTangentsAreHalfTheNeighbourDifference) {
    const Track peak = MakeTrack({{0, 0.0}, {100, 100.0}, {200, 0.0}});
    // (0 - 0) / 2: both neighbours of the peak are equal.
    EXPECT_EQ(peak.keys[1].tangent.x, 0.0);
    const Track ramp = MakeTrack({{0, 0.0}, {10, 30.0}, {40, 100.0}, {50, 0.0}});
    EXPECT_EQ(ramp.keys[0].tangent.x, 0.0);
    // Key 1 gets (100 - 0) / 2 = 50 and key 2 gets (0 - 30) / 2 = -15, with z twice that because z
    // is 2x; the end keys get 0.
    EXPECT_EQ(ramp.keys[1].tangent.x, 50.0);
    EXPECT_EQ(ramp.keys[2].tangent.x, -15.0);
    EXPECT_EQ(ramp.keys[2].tangent.z, -30.0);
    EXPECT_EQ(ramp.keys[3].tangent.x, 0.0);
    // Per key step, not per tick: halfway through the short first segment the tangent of key 1
    // adds 50 * h4(0.5) = -6.25.
    double x = 0, y = 0, z = 0;
    TrackEval(ramp, 5, x, y, z);
    // At s = 0.5 the start key contributes 30 * 0.5 = 15, and key 0's tangent is 0.
    EXPECT_NEAR(x, 15.0 - 6.25, 1e-12);
}

TEST(TrackAddKey, StopsAtCapacityAndStorage) {
    Track track{};
    TrackInit(track, 2);
    // With capacity 2, keys 2 to 4 are dropped and keys 0 and 1 stay.
    for (int k = 0; k < 5; ++k) TrackAddKey(track, k, 0.5, k, 0, 0);
    EXPECT_EQ(track.count, 2);
    EXPECT_EQ(track.keys[1].frame, 1);
    // A file may announce more keys than the storage holds.
    struct Guarded {
        Track track;
        // Any write past the track's key storage would show up as a non-zero word here; guarded{}
        // zeroes the words first.
        int32_t after[64];
    } guarded{};
    // The requested capacity is clamped to MaxTrackKeys.
    TrackInit(guarded.track, 1000);
    EXPECT_EQ(guarded.track.capacity, MaxTrackKeys);
    for (int k = 0; k < 200; ++k) TrackAddKey(guarded.track, k, 0.5, 1, 1, 1);
    EXPECT_EQ(guarded.track.count, MaxTrackKeys);
    for (int32_t word : guarded.after) EXPECT_EQ(word, 0);
    // Init restarts the count without clearing keys.
    TrackInit(track, 3);
    EXPECT_EQ(track.count, 0);
    EXPECT_EQ(track.keys[1].frame, 1);
}

TEST(TrackEval, EqualFramesNeverDivideByZero) {
    // Keys 1 and 2 share frame 10, so the segment between them has zero length.
    const Track track = MakeTrack({{0, 0.0}, {10, 10.0}, {10, 50.0}, {20, 20.0}});
    double x = -1, y = 0, z = 0;
    TrackEval(track, 10, x, y, z);  // the empty segment is skipped; the next one starts here
    EXPECT_EQ(x, 50.0);
}
