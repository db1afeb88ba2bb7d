// geometry/track.cpp: keyframe tracks.
#include "geometry/track.h"

// Four shared tracks and the keyframe routines. A track is filled by TrackInit, then TrackAddKey
// for each key, then TrackPrepare, which gives each key a tangent from its neighbours. TrackEval
// then interpolates a cubic Hermite curve between the two keys around a frame, which needs the
// keys in ascending frame order.
Track CameraEyeTrack;
Track CameraTargetTrack;
Track CameraRollTrack;
Track LightTrack;

void TrackInit(Track& track, int32_t capacity) {
    // The capacity is clamped to 0..MaxTrackKeys, and count is reset, so any earlier keys are
    // discarded.
    if (capacity < 0) capacity = 0;
    if (capacity > MaxTrackKeys) capacity = MaxTrackKeys;
    track.capacity = capacity;
    track.count = 0;
}

void TrackAddKey(Track& track, int32_t frame, double tangentScale, double x, double y, double z) {
    // The capacity is re-checked against the storage in case the record was filled by hand.
    if (track.count >= track.capacity || track.count >= MaxTrackKeys || track.count < 0) return;
    TrackKey& key = track.keys[track.count];
    key.frame = frame;
    key.tangentScale = tangentScale;
    key.value = {x, y, z};
    track.count += 1;
}

void TrackPrepare(Track& track) {
    const int32_t n = track.count;
    if (n <= 0 || n > MaxTrackKeys) return;
    // Interior key k gets (value k+1 - value k-1) * its tangentScale. End keys get zero tangents,
    // so the curve starts and stops flat; a single key only gets a zero tangent.
    for (int32_t k = 1; k <= n - 2; ++k) {
        const Vec3& before = track.keys[k - 1].value;
        const Vec3& after = track.keys[k + 1].value;
        const double scale = track.keys[k].tangentScale;
        track.keys[k].tangent = {(after.x - before.x) * scale, (after.y - before.y) * scale,
                                 (after.z - before.z) * scale};
    }
    track.keys[0].tangent = {0.0, 0.0, 0.0};
    track.keys[n - 1].tangent = {0.0, 0.0, 0.0};
}

void TrackEval(const Track& track, int32_t frame, double& x, double& y, double& z) {
    const int32_t n = track.count <= MaxTrackKeys ? track.count : MaxTrackKeys;
    for (int32_t k = 0; k + 1 < n; ++k) {
        const TrackKey& a = track.keys[k];
        const TrackKey& b = track.keys[k + 1];
        // Only a segment with a.frame <= frame < b.frame is used, so span is always positive. A
        // frame outside every segment, or a track with fewer than two keys, leaves x, y and z
        // unchanged.
        if (!(a.frame <= frame && frame < b.frame)) continue;
        // int64_t: frames are arbitrary 32-bit values from the file.
        const double span = static_cast<double>(static_cast<int64_t>(b.frame) - a.frame);
        const double t = static_cast<double>(static_cast<int64_t>(frame) - a.frame) / span;
        const double t2 = t * t;
        const double t3 = t * t2;
        // Hermite weights: at t = 0.5, h1 = h2 = 0.5, h3 = 0.125 and h4 = -0.125.
        const double h1 = 2.0 * t3 - 3.0 * t2 + 1.0;
        const double h2 = -2.0 * t3 + 3.0 * t2;
        const double h3 = t3 - 2.0 * t2 + t;
        const double h4 = t3 - t2;
        x = a.value.x * h1 + b.value.x * h2 + a.tangent.x * h3 + b.tangent.x * h4;
        y = a.value.y * h1 + b.value.y * h2 + a.tangent.y * h3 + b.tangent.y * h4;
        z = a.value.z * h1 + b.value.z * h2 + a.tangent.z * h3 + b.tangent.z * h4;
        return;
    }
}
