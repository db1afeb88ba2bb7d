// yrd-peek mesh: the summary of a .3ds file as the show's reader sees it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/mesh3ds_writer.h"

TEST(PeekMesh, SummarisesObjectsCameraLightAndTracks) {
    Mesh3dsScene scene;
    Mesh3dsObject tri;
    tri.name = "Tri";
    tri.vertices = {{-4, 0, 0}, {6, 0, 2}, {0, 8, 1}};
    tri.faces = {{0, 1, 2}};
    tri.mapping = {{0, 0}, {1, 0}, {0, 1}};
    scene.objects.push_back(tri);
    scene.hasLight = true;
    scene.light = {10, 20, 30};
    scene.hasKeyframer = true;
    Mesh3dsNode node;
    node.kind = Node3dsObject;
    node.name = "TRI";
    node.position = {{0, 1, 4, 1}, {25, 2, 4, 1}};
    scene.nodes.push_back(node);
    Mesh3dsNode camera;
    camera.kind = Node3dsCamera;
    camera.name = "Camera01";
    camera.hasRoll = true;
    camera.roll = {{0, 5, 0, 0}};
    scene.nodes.push_back(camera);

    const auto path = std::filesystem::temp_directory_path() / "yrd_peek_mesh.3ds";
    {
        const std::vector<uint8_t> bytes = Write3ds(scene);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const std::string command = std::string(YRD_PEEK_BINARY) + " mesh " + path.string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    std::filesystem::remove(path);

    const char* expected[] = {
        "objects: 1\n",
        "0 TRI: vertices 3, faces 1, mapping 3, box (-4, 0, 0)..(6, 8, 2), centre (1, 4, 1)\n",
        "position track, relative to the centre: 2 keys\n",
        "frame 25: (1, 0, 0)\n",
        "camera: none\n",
        "light: (10, 20, 30)\n",
        "camera eye track: 0 keys\n",
        "camera target track: none\n",
        "camera roll track: 1 key\n    frame 0: (5, 0, 0)\n",
        "light track: none\n",
    };
    for (const char* line : expected) EXPECT_NE(output.find(line), std::string::npos) << line << output;
}
