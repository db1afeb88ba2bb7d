// tools/lib/mesh3ds_writer.h: 3D Studio ".3ds" files of our own: named triangle objects, one
// light, one camera and a keyframer, laid out as the modelling package lays them out.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Mesh3dsObject {
    std::string name;
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<uint16_t, 3>> faces;  // written with edge flags 0
    std::vector<std::array<float, 2>> mapping;   // u, v; omitted from the file when empty
};

struct Mesh3dsKey {
    uint32_t frame;
    float x, y, z;  // a roll key uses x only
};

// Keyframer node kinds, the chunk ids of the format.
constexpr uint16_t Node3dsObject = 0xB002;
constexpr uint16_t Node3dsCamera = 0xB003;
constexpr uint16_t Node3dsTarget = 0xB004;
constexpr uint16_t Node3dsLight = 0xB005;

struct Mesh3dsNode {
    uint16_t kind = Node3dsObject;  // .. Node3dsLight
    std::string name;
    bool hasPosition = true;  // a position track chunk, even with no keys
    std::vector<Mesh3dsKey> position{};
    bool hasRoll = false;  // a roll track chunk, in whatever node kind (the show reads it
                           // only in a camera node)
    std::vector<Mesh3dsKey> roll{};
};

struct Mesh3dsScene {
    std::vector<Mesh3dsObject> objects;
    bool hasLight = false;
    std::string lightName = "Light01";
    std::array<float, 3> light{};
    bool hasCamera = false;
    std::string cameraName = "Camera01";
    std::array<float, 8> camera{};  // eye x, y, z, target x, y, z, bank (degrees), lens
    bool hasKeyframer = false;
    uint32_t firstFrame = 0, lastFrame = 100;
    std::vector<Mesh3dsNode> nodes;
};

// The whole file: main chunk { version, editor { mesh version, objects, light, camera },
// keyframer { header, segment, current frame, nodes } }. Triangle objects carry a local
// coordinate system chunk, nodes an id, their header and their tracks; every key has flags 0.
std::vector<uint8_t> Write3ds(const Mesh3dsScene& scene);

// Building blocks for hand-made and damaged files.
void Put3dsU16(std::vector<uint8_t>& out, uint16_t value);
void Put3dsU32(std::vector<uint8_t>& out, uint32_t value);
void Put3dsFloat(std::vector<uint8_t>& out, float value);
void Put3dsName(std::vector<uint8_t>& out, const std::string& name);  // with its zero
// A chunk: id, length = 6 + payload size, payload.
std::vector<uint8_t> Chunk3ds(uint16_t id, const std::vector<uint8_t>& payload);
// Appends b to a.
void Append3ds(std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
