// geometry/load_3ds.cpp: the 3DS chunk walk.
#include "geometry/load_3ds.h"

#include <cstring>

#include "archive/member_stream.h"
#include "geometry/fixed.h"
#include "geometry/transform.h"
#include "geometry/track.h"
#include "core/text.h"

namespace {

constexpr uint16_t ChunkMain = 0x4D4D;
constexpr uint16_t ChunkEditor = 0x3D3D;
constexpr uint16_t ChunkNamedObject = 0x4000;
constexpr uint16_t ChunkTriangles = 0x4100;
constexpr uint16_t ChunkVertexList = 0x4110;
constexpr uint16_t ChunkFaceList = 0x4120;
constexpr uint16_t ChunkMappingList = 0x4140;
constexpr uint16_t ChunkLight = 0x4600;
constexpr uint16_t ChunkCamera = 0x4700;
constexpr uint16_t ChunkKeyframer = 0xB000;
constexpr uint16_t ChunkObjectNode = 0xB002;
constexpr uint16_t ChunkCameraNode = 0xB003;
constexpr uint16_t ChunkTargetNode = 0xB004;
constexpr uint16_t ChunkLightNode = 0xB005;
constexpr uint16_t ChunkSegment = 0xB008;
constexpr uint16_t ChunkNodeHeader = 0xB010;
constexpr uint16_t ChunkPositionTrack = 0xB020;
constexpr uint16_t ChunkRollTrack = 0xB024;
constexpr uint32_t ChunkHeaderSize = 6;

struct Reader {
    const uint8_t* data;
    int64_t size;
    int64_t pos;        // may run past size; such bytes read as zero
    bool stopped;       // a chunk too short to step over, or the budget spent: the walk ends
    int64_t bytesRead;  // every byte read so far, those past the end included
    int64_t budget;     // bytesRead at which the walk gives up
    Mesh* meshes;
    int32_t capacity;
    int32_t meshCount;
    char name[MaxMeshName + 1];  // last object or node name, upper case
};

uint8_t ReadU8(Reader& r) {
    r.bytesRead += 1;
    const uint8_t value = (r.pos >= 0 && r.pos < r.size) ? r.data[r.pos] : 0;
    r.pos += 1;
    return value;
}

uint16_t ReadU16(Reader& r) {
    const uint16_t lo = ReadU8(r);
    return static_cast<uint16_t>(lo | (ReadU8(r) << 8));
}

uint32_t ReadU32(Reader& r) {
    const uint32_t lo = ReadU16(r);
    return lo | (static_cast<uint32_t>(ReadU16(r)) << 16);
}

float ReadFloat(Reader& r) {
    const uint32_t bits = ReadU32(r);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool AtEnd(const Reader& r) { return r.pos >= r.size; }

// A zero-terminated name; the first MaxMeshName bytes are kept. The member's end acts as the
// terminator (bytes past it read as zero).
void ReadName(Reader& r) {
    char raw[MaxMeshName + 1];
    int32_t length = 0;
    for (;;) {
        const uint8_t c = ReadU8(r);
        if (c == 0) break;
        if (length < MaxMeshName) raw[length++] = static_cast<char>(c);
    }
    raw[length] = 0;
    UpperCase(raw, r.name, sizeof r.name);
}

// Reads the next chunk header at the current position. False when the walk must end: a length
// below the header's own size would make the loop read the same bytes again, and a walk past its
// budget is one whose loops keep handing each other the same chunks (each loop runs to the end
// of the data, so nested loops over a run of small chunks cost the fourth power of their count).
bool NextChunk(Reader& r, int64_t& start, uint16_t& id, uint32_t& length) {
    if (r.bytesRead > r.budget) {
        r.stopped = true;
        return false;
    }
    start = r.pos;
    id = ReadU16(r);
    length = ReadU32(r);
    if (length < ChunkHeaderSize) {
        r.stopped = true;
        return false;
    }
    return true;
}

int32_t MappingToTexel(float value) {
    // u * 255 of a float is exact in a double, so the product needs no wider format.
    int64_t t = RoundHalfEvenSaturated(static_cast<double>(value) * 255.0);
    if (t > 255) t %= 255;
    if (t < 0) t = 255 - (-t % 255);
    return static_cast<int32_t>(t);
}

void ReadVertexList(Reader& r, Mesh& mesh) {
    const uint16_t n = ReadU16(r);
    for (uint32_t k = 0; k < n; ++k) {
        if (mesh.vertexCount >= MaxMeshVertices) break;
        const float x = ReadFloat(r);
        const float y = ReadFloat(r);
        const float z = ReadFloat(r);
        mesh.vertices[mesh.vertexCount] = {RoundHalfEvenSaturated(x), RoundHalfEvenSaturated(y),
                                           RoundHalfEvenSaturated(z)};
        mesh.vertexCount += 1;
        if (AtEnd(r)) break;
    }
}

void ReadFaceList(Reader& r, Mesh& mesh) {
    const uint16_t n = ReadU16(r);
    for (uint32_t k = 0; k < n; ++k) {
        if (mesh.faceCount >= MaxMeshFaces) break;
        const uint16_t a = ReadU16(r);
        const uint16_t b = ReadU16(r);
        const uint16_t c = ReadU16(r);
        ReadU16(r);  // edge flags, not used
        // A face naming a vertex the record cannot hold would make every later stage read
        // outside the vertex arrays.
        if (a < MaxMeshVertices && b < MaxMeshVertices && c < MaxMeshVertices) {
            mesh.faces[mesh.faceCount] = {a, b, c};
            mesh.faceCount += 1;
        }
        if (AtEnd(r)) break;
    }
}

void ReadMappingList(Reader& r, Mesh& mesh) {
    const uint16_t n = ReadU16(r);
    for (uint32_t k = 0; k < n; ++k) {
        if (mesh.mapCount >= MaxMeshVertices) break;
        const float u = ReadFloat(r);
        const float v = ReadFloat(r);
        mesh.texCoords[mesh.mapCount] = {MappingToTexel(u), MappingToTexel(v)};
        mesh.mapCount += 1;
        if (AtEnd(r)) break;
    }
}

void StoreBox(Mesh& mesh) {
    int32_t minX = 10000000, minY = 10000000, minZ = 10000000;
    int32_t maxX = -10000000, maxY = -10000000, maxZ = -10000000;
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const Point3& v = mesh.vertices[i];
        if (v.x < minX) minX = v.x;
        if (v.x > maxX) maxX = v.x;
        if (v.y < minY) minY = v.y;
        if (v.y > maxY) maxY = v.y;
        if (v.z < minZ) minZ = v.z;
        if (v.z > maxZ) maxZ = v.z;
    }
    mesh.boxCorners[0] = {minX, minY, minZ};
    mesh.boxCorners[1] = {minX, minY, maxZ};
    mesh.boxCorners[2] = {maxX, minY, minZ};
    mesh.boxCorners[3] = {maxX, minY, maxZ};
    mesh.boxCorners[4] = {minX, maxY, minZ};
    mesh.boxCorners[5] = {minX, maxY, maxZ};
    mesh.boxCorners[6] = {maxX, maxY, minZ};
    mesh.boxCorners[7] = {maxX, maxY, maxZ};
    // int64_t: saturated coordinates of a damaged file span more than 32 bits.
    auto centre = [](int32_t lo, int32_t hi) {
        return static_cast<double>(lo + (static_cast<int64_t>(hi) - lo) / 2);
    };
    mesh.centre = {centre(minX, maxX), centre(minY, maxY), centre(minZ, maxZ)};
}

void ReadTriangles(Reader& r) {
    // More objects than the array holds: the extra ones are not stored anywhere.
    if (r.meshCount >= r.capacity) return;
    Mesh& mesh = r.meshes[r.meshCount];
    mesh.vertexCount = 0;
    mesh.faceCount = 0;
    mesh.mapCount = 0;
    std::memcpy(mesh.name, r.name, sizeof mesh.name);
    do {
        int64_t start;
        uint16_t id;
        uint32_t length;
        if (!NextChunk(r, start, id, length)) break;
        if (id <= ChunkTriangles || id >= 0x4200) break;
        if (id == ChunkVertexList) ReadVertexList(r, mesh);
        if (id == ChunkFaceList) ReadFaceList(r, mesh);
        if (id == ChunkMappingList) ReadMappingList(r, mesh);
        r.pos = start + length;
    } while (r.pos < r.size);
    StoreBox(mesh);
    r.meshCount += 1;
}

void ReadLight(Reader& r) {
    const float x = ReadFloat(r);
    const float y = ReadFloat(r);
    const float z = ReadFloat(r);
    LightPos = {RoundHalfEvenSaturated(x), RoundHalfEvenSaturated(y), RoundHalfEvenSaturated(z)};
}

void ReadCamera(Reader& r) {
    float values[8];
    for (float& v : values) v = ReadFloat(r);
    ViewCamera.eye = {values[0], values[1], values[2]};
    ViewCamera.target = {values[3], values[4], values[5]};
    ViewCamera.roll = values[6];
}

void ReadNamedObject(Reader& r) {
    ReadName(r);
    do {
        int64_t start;
        uint16_t id;
        uint32_t length;
        if (!NextChunk(r, start, id, length)) return;
        if (id <= ChunkNamedObject || id >= 0x5000) return;
        if (id == ChunkTriangles) ReadTriangles(r);
        if (id == ChunkLight) ReadLight(r);
        if (id == ChunkCamera) ReadCamera(r);
        if (r.stopped) return;
        r.pos = start + length;
    } while (r.pos < r.size);
}

void ReadPositionTrack(Reader& r, uint16_t kind) {
    ReadU16(r);  // track flags
    r.pos += 8;
    const uint32_t n = ReadU32(r);
    Track* track = nullptr;
    Vec3 offset = {0.0, 0.0, 0.0};
    if (kind == ChunkObjectNode) {
        for (int32_t i = 0; i < r.meshCount; ++i) {
            if (std::strcmp(r.meshes[i].name, r.name) == 0) {
                track = &r.meshes[i].track;
                offset = r.meshes[i].centre;
                break;
            }
        }
        // A node without a mesh of its name (a dummy or a dropped object): nothing to fill.
        if (track == nullptr) return;
    } else if (kind == ChunkCameraNode) {
        track = &CameraEyeTrack;
    } else if (kind == ChunkTargetNode) {
        track = &CameraTargetTrack;
    } else {
        track = &LightTrack;
    }
    TrackInit(*track, n > MaxTrackKeys ? MaxTrackKeys : static_cast<int32_t>(n));
    for (uint32_t k = 0; k < n; ++k) {
        const int32_t frame = static_cast<int32_t>(ReadU32(r));
        ReadU16(r);  // key flags: keys with spline parameters are not supported
        const float x = ReadFloat(r);
        const float y = ReadFloat(r);
        const float z = ReadFloat(r);
        TrackAddKey(*track, frame, 0.5, x - offset.x, y - offset.y, z - offset.z);
        if (AtEnd(r)) break;
    }
    TrackPrepare(*track);
}

void ReadRollTrack(Reader& r) {
    ReadU16(r);  // track flags
    r.pos += 8;
    const uint32_t n = ReadU32(r);
    TrackInit(CameraRollTrack, n > MaxTrackKeys ? MaxTrackKeys : static_cast<int32_t>(n));
    for (uint32_t k = 0; k < n; ++k) {
        const int32_t frame = static_cast<int32_t>(ReadU32(r));
        ReadU16(r);  // key flags
        const float roll = ReadFloat(r);
        TrackAddKey(CameraRollTrack, frame, 0.5, roll, 0.0, 0.0);
        if (AtEnd(r)) break;
    }
    TrackPrepare(CameraRollTrack);
}

// Runs to the data's end like every loop; the keyframer-level chunks (other nodes, segment)
// have ids below the node header's and are skipped whole, so only this node's children count.
void ReadNode(Reader& r, uint16_t kind) {
    do {
        int64_t start;
        uint16_t id;
        uint32_t length;
        if (!NextChunk(r, start, id, length)) return;
        if (id == ChunkNodeHeader) {
            ReadName(r);
            ReadU16(r);  // flags 1
            ReadU16(r);  // flags 2
            ReadU16(r);  // parent
        }
        if (id == ChunkPositionTrack) ReadPositionTrack(r, kind);
        if (id == ChunkRollTrack && kind == ChunkCameraNode) ReadRollTrack(r);
        r.pos = start + length;
    } while (r.pos < r.size);
}

void ReadKeyframer(Reader& r) {
    do {
        int64_t start;
        uint16_t id;
        uint32_t length;
        if (!NextChunk(r, start, id, length)) return;
        if (id >= ChunkObjectNode && id <= ChunkLightNode) ReadNode(r, id);
        if (id == ChunkSegment) {
            ReadU32(r);  // first frame
            ReadU32(r);  // last frame
        }
        if (r.stopped) return;
        r.pos = start + length;
    } while (r.pos < r.size);
}

void ReadEditor(Reader& r) {
    do {
        int64_t start;
        uint16_t id;
        uint32_t length;
        if (!NextChunk(r, start, id, length)) return;
        if (id == ChunkNamedObject) ReadNamedObject(r);
        if (id == ChunkKeyframer) ReadKeyframer(r);
        if (r.stopped) return;
        r.pos = start + length;
    } while (r.pos < r.size);
}

}  // namespace

int64_t Load3dsBytesRead = 0;

int32_t Load3dsBytes(const uint8_t* data, int32_t size, Mesh* meshes, int32_t meshCapacity) {
    Reader r;
    r.data = data;
    r.size = size > 0 ? size : 0;
    r.pos = 0;
    r.stopped = false;
    r.bytesRead = 0;
    r.budget = Load3dsReadsPerByte * r.size + Load3dsReadsFloor;
    r.meshes = meshes;
    r.capacity = meshCapacity;
    r.meshCount = 0;
    // Whole, since a mesh takes a copy of all of it: the same file gives the same bytes.
    std::memset(r.name, 0, sizeof r.name);

    if (ReadU16(r) != ChunkMain) {
        Load3dsBytesRead = r.bytesRead;
        return 0;
    }
    ReadU32(r);  // the main chunk's length: the walk goes by the data's end instead
    do {
        int64_t start;
        uint16_t id;
        uint32_t length;
        if (!NextChunk(r, start, id, length)) break;
        if (id == ChunkEditor) ReadEditor(r);
        if (r.stopped) break;
        r.pos = start + length;
    } while (r.pos < r.size);
    Load3dsBytesRead = r.bytesRead;
    return r.meshCount;
}

int32_t Load3ds(const char* memberName, Mesh* meshes, int32_t meshCapacity) {
    MemberStream stream;
    MemberOpen(&stream, memberName);
    const int32_t count = Load3dsBytes(StreamBuffer, stream.size, meshes, meshCapacity);
    MemberClose(&stream);
    return count;
}
