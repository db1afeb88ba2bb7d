// tools/lib/mesh3ds_writer.cpp: writes .3ds files for tests and for the default data set.
#include "lib/mesh3ds_writer.h"

#include <cstring>

// Little-endian, low byte first: 0x4D4D becomes 4D 4D and 0x1234 becomes 34 12.
void Put3dsU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put3dsU32(std::vector<uint8_t>& out, uint32_t value) {
    Put3dsU16(out, static_cast<uint16_t>(value));
    Put3dsU16(out, static_cast<uint16_t>(value >> 16));
}

// The float's bits are copied as a 32-bit word, so it is stored little-endian too.
void Put3dsFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Put3dsU32(out, bits);
}

void Put3dsName(std::vector<uint8_t>& out, const std::string& name) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}

// The 6-byte header is the 16-bit id and a 32-bit length that counts the header itself: a 4-byte
// payload gives length 10. Children are built first and then wrapped, so each length covers
// everything nested in it.
std::vector<uint8_t> Chunk3ds(uint16_t id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    Put3dsU16(out, id);
    Put3dsU32(out, static_cast<uint32_t>(payload.size() + 6));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

void Append3ds(std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
}

static std::vector<uint8_t> TriangleObject(const Mesh3dsObject& object) {
    std::vector<uint8_t> body;
    {
        std::vector<uint8_t> p;
        // Counts are stored in 16 bits, so vertex, mapping and face lists must stay under 65,536
        // entries; each vertex's coordinates follow as floats.
        Put3dsU16(p, static_cast<uint16_t>(object.vertices.size()));
        for (const auto& v : object.vertices) {
            for (float c : v) Put3dsFloat(p, c);
        }
        Append3ds(body, Chunk3ds(0x4110, p));
    }
    // The mapping chunk is written only when there are coordinates, two floats each.
    if (!object.mapping.empty()) {
        std::vector<uint8_t> p;
        Put3dsU16(p, static_cast<uint16_t>(object.mapping.size()));
        for (const auto& m : object.mapping) {
            Put3dsFloat(p, m[0]);
            Put3dsFloat(p, m[1]);
        }
        Append3ds(body, Chunk3ds(0x4140, p));
    }
    {
        std::vector<uint8_t> p;
        Put3dsU16(p, static_cast<uint16_t>(object.faces.size()));
        for (const auto& f : object.faces) {
            for (uint16_t i : f) Put3dsU16(p, i);
            // Each face is its indices followed by a 16-bit zero.
            Put3dsU16(p, 0);
        }
        // A smoothing-group list follows the faces inside the face chunk, as the package writes it.
        std::vector<uint8_t> groups;
        // One 32-bit 1 per face; appended to p before wrapping, so the 0x4120 length includes this
        // nested chunk.
        for (size_t k = 0; k < object.faces.size(); ++k) Put3dsU32(groups, 1);
        Append3ds(p, Chunk3ds(0x4150, groups));
        Append3ds(body, Chunk3ds(0x4120, p));
    }
    {
        std::vector<uint8_t> p;
        // Twelve floats: the rows of an identity 3 by 3, then three zeros.
        const float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        for (float a : axes) Put3dsFloat(p, a);
        Append3ds(body, Chunk3ds(0x4160, p));
    }
    // The object chunk 0x4000 holds the zero-ended name followed by the 0x4100 chunk with all of
    // the above.
    std::vector<uint8_t> named;
    Put3dsName(named, object.name);
    Append3ds(named, Chunk3ds(0x4100, body));
    return Chunk3ds(0x4000, named);
}

static std::vector<uint8_t> Track(uint16_t id, const std::vector<Mesh3dsKey>& keys, int values) {
    std::vector<uint8_t> p;
    // After the flags come two 32-bit zeros and the key count; each key is then its frame, its
    // flags and values floats, 3 for position and 1 for roll, where only x is used.
    Put3dsU16(p, 0);  // track flags
    Put3dsU32(p, 0);
    Put3dsU32(p, 0);
    Put3dsU32(p, static_cast<uint32_t>(keys.size()));
    for (const Mesh3dsKey& key : keys) {
        Put3dsU32(p, key.frame);
        Put3dsU16(p, 0);  // key flags: no spline parameters follow
        Put3dsFloat(p, key.x);
        if (values == 3) {
            Put3dsFloat(p, key.y);
            Put3dsFloat(p, key.z);
        }
    }
    return Chunk3ds(id, p);
}

static std::vector<uint8_t> Node(const Mesh3dsNode& node, uint16_t nodeId) {
    std::vector<uint8_t> body;
    {
        std::vector<uint8_t> p;
        Put3dsU16(p, nodeId);
        Append3ds(body, Chunk3ds(0xB030, p));
    }
    {
        std::vector<uint8_t> p;
        Put3dsName(p, node.name);
        Put3dsU16(p, 0);
        Put3dsU16(p, 0);
        Put3dsU16(p, 0xFFFF);  // no parent
        Append3ds(body, Chunk3ds(0xB010, p));
    }
    if (node.kind == Node3dsObject) {
        std::vector<uint8_t> p;
        for (int k = 0; k < 3; ++k) Put3dsFloat(p, 0.0f);
        Append3ds(body, Chunk3ds(0xB013, p));  // pivot
    }
    if (node.hasPosition) Append3ds(body, Track(0xB020, node.position, 3));
    if (node.hasRoll) Append3ds(body, Track(0xB024, node.roll, 1));
    // The node's kind is used as its chunk id; the pivot chunk is written only for Node3dsObject.
    return Chunk3ds(node.kind, body);
}

std::vector<uint8_t> Write3ds(const Mesh3dsScene& scene) {
    std::vector<uint8_t> editor;
    {
        std::vector<uint8_t> p;
        Put3dsU32(p, 3);
        Append3ds(editor, Chunk3ds(0x3D3E, p));
    }
    // Editor chunk order: the 0x3D3E chunk, then each object, then the light and camera, each also
    // wrapped as a named 0x4000 chunk.
    for (const Mesh3dsObject& object : scene.objects) Append3ds(editor, TriangleObject(object));
    if (scene.hasLight) {
        std::vector<uint8_t> p;
        for (float c : scene.light) Put3dsFloat(p, c);
        std::vector<uint8_t> named;
        Put3dsName(named, scene.lightName);
        Append3ds(named, Chunk3ds(0x4600, p));
        Append3ds(editor, Chunk3ds(0x4000, named));
    }
    if (scene.hasCamera) {
        std::vector<uint8_t> p;
        for (float c : scene.camera) Put3dsFloat(p, c);
        std::vector<uint8_t> named;
        Put3dsName(named, scene.cameraName);
        Append3ds(named, Chunk3ds(0x4700, p));
        Append3ds(editor, Chunk3ds(0x4000, named));
    }

    std::vector<uint8_t> main;
    {
        std::vector<uint8_t> p;
        Put3dsU32(p, 3);
        Append3ds(main, Chunk3ds(0x0002, p));
    }
    // The top 0x4D4D chunk holds 0x0002, the editor and, when hasKeyframer, the 0xB000 chunk.
    Append3ds(main, Chunk3ds(0x3D3D, editor));
    if (scene.hasKeyframer) {
        std::vector<uint8_t> keyframer;
        {
            std::vector<uint8_t> p;
            Put3dsU16(p, 5);
            Put3dsName(p, "MAXSCENE");
            // scene.lastFrame appears here and again in 0xB008 after firstFrame.
            Put3dsU32(p, scene.lastFrame);
            Append3ds(keyframer, Chunk3ds(0xB00A, p));
        }
        {
            std::vector<uint8_t> p;
            Put3dsU32(p, scene.firstFrame);
            Put3dsU32(p, scene.lastFrame);
            Append3ds(keyframer, Chunk3ds(0xB008, p));
        }
        {
            std::vector<uint8_t> p;
            Put3dsU32(p, scene.firstFrame);
            Append3ds(keyframer, Chunk3ds(0xB009, p));
        }
        // Node ids start at 0 and follow the order of scene.nodes; with every parent 0xFFFF the
        // nodes form no hierarchy.
        uint16_t nodeId = 0;
        for (const Mesh3dsNode& node : scene.nodes) Append3ds(keyframer, Node(node, nodeId++));
        Append3ds(main, Chunk3ds(0xB000, keyframer));
    }
    return Chunk3ds(0x4D4D, main);
}
