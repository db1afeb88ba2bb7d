// geometry/track.h: keyframe tracks, a cubic Hermite curve through keyed 3-component values.
#pragma once
#include <cstdint>

#include "geometry/maths.h"

constexpr int32_t MaxTrackKeys = 51;

struct TrackKey {
    int32_t frame;        // ticks of the scene clock
    double tangentScale;  // factor on the neighbour difference; 0.5 everywhere in the show
    Vec3 value;           // a roll track uses x only (y = z = 0)
    Vec3 tangent;         // written by TrackPrepare
};

// A plain value: scenes copy whole tracks byte for byte.
struct Track {
    int32_t capacity;  // keys TrackAddKey accepts, 0..MaxTrackKeys
    int32_t count;     // keys stored, in the order added (ascending frame)
    TrackKey keys[MaxTrackKeys];
};

// Filled by the 3DS reader; each scene copies its saved set back at the start of every frame.
extern Track CameraEyeTrack;     // -> ViewCamera.eye
extern Track CameraTargetTrack;  // -> ViewCamera.target
extern Track CameraRollTrack;    // -> ViewCamera.roll (x)
extern Track LightTrack;         // -> the light position

// Restarts the track: count 0, keys left as they were. capacity is clamped to 0..MaxTrackKeys
// (a file may announce more keys than the storage holds).
void TrackInit(Track& track, int32_t capacity);

// Appends a key while count < capacity; a full track ignores the call. Keys must come in
// ascending frame order; nothing sorts them.
void TrackAddKey(Track& track, int32_t frame, double tangentScale, double x, double y, double z);

// Tangents: inner key k gets (value[k+1] - value[k-1]) * tangentScale[k]; the first and last
// keys get zero. Per key step, not per tick. A track without keys is left alone.
void TrackPrepare(Track& track);

// The curve at frame, written to x, y, z. Nothing is written before the first key, at or after
// the last key, or when the track has fewer than two keys: the caller's values then stay.
void TrackEval(const Track& track, int32_t frame, double& x, double& y, double& z);
