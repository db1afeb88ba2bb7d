// yrd-peek mesh: the summary of a .3ds file as the show's reader sees it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/programs.h"
#include "common/temp_folder.h"
#include "lib/mesh3ds_writer.h"

// Builds one triangle, a light, an object node with a two-key position track and a camera node
// with a one-key roll track, writes them as a .3ds file, then reads the summary twice through
// yrd-peek.
TEST(PeekMesh, SummarisesObjectsCameraLightAndTracks) {
    Mesh3dsScene scene;
    Mesh3dsObject tri;
    tri.name = "Tri";
    // The box runs from (-4, 0, 0) to (6, 8, 2), and its midpoint ((-4+6)/2, 8/2, 2/2) = (1, 4, 1)
    // is the centre in the expected line.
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
    // Keys are frame then x, y, z. Taken relative to the centre (1, 4, 1) they become (0, 0, 0) at
    // frame 0 and (1, 0, 0) at frame 25, which gives the ranges x 0..1, y 0..0, z 0..0.
    node.position = {{0, 1, 4, 1}, {25, 2, 4, 1}};
    scene.nodes.push_back(node);
    Mesh3dsNode camera;
    camera.kind = Node3dsCamera;
    camera.name = "Camera01";
    camera.hasRoll = true;
    // One key at frame 0 with value 5, shown as x 5..5.
    camera.roll = {{0, 5, 0, 0}};
    scene.nodes.push_back(camera);

    const TempFolder folder("peek_mesh");
    const auto path = folder / "scene.3ds";
    {
        const std::vector<uint8_t> bytes = Write3ds(scene);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The summary, then the same with every key listed.
    std::string outputs[2];
    // keys 0 runs the plain summary, and keys 1 adds --keys.
    for (int keys = 0; keys < 2; ++keys) {
        const std::string command =
            std::string(YRD_PEEK_BINARY) + " mesh " + (keys ? "--keys " : "") + path.string();
        const CommandRun run = RunCommand(command);
        outputs[keys] = run.output;
        EXPECT_EQ(run.exitCode, 0);
    }

    const char* expected[] = {
        "objects: 1\n",
        "0 TRI: vertices 3, faces 1, mapping 3, box (-4, 0, 0)..(6, 8, 2), centre (1, 4, 1)\n",
        "camera: none\n",
        "light: (10, 20, 30)\n",
        "camera eye track: 0 keys\n",
        "camera target track: none\n",
        "light track: none\n",
    };
    // Every shared line must appear in both outputs; a failure prints the missing line and the
    // whole output.
    for (const std::string& output : outputs) {
        for (const char* line : expected) EXPECT_NE(output.find(line), std::string::npos) << line << output;
    }
    const std::string position =
        "position track, relative to the centre: 2 keys, frames 0..25, x 0..1, y 0..0, z 0..0\n";
    const std::string roll = "camera roll track: 1 key, frames 0..0, x 5..5, y 0..0, z 0..0\n";
    // Joining the two strings checks order as well: the position track line must be directly
    // followed by the camera line.
    EXPECT_NE(outputs[0].find(position + "camera: none"), std::string::npos) << outputs[0];
    EXPECT_NE(outputs[0].find(roll + "light track"), std::string::npos) << outputs[0];
    // Without --keys the per-key lines are absent.
    EXPECT_EQ(outputs[0].find("frame 25:"), std::string::npos) << outputs[0];
    // With --keys each key follows its track line on its own line, indented four spaces, with the
    // relative values.
    EXPECT_NE(outputs[1].find(position + "    frame 0: (0, 0, 0)\n    frame 25: (1, 0, 0)\n"),
              std::string::npos)
        << outputs[1];
    EXPECT_NE(outputs[1].find(roll + "    frame 0: (5, 0, 0)\nlight track"), std::string::npos) << outputs[1];
}

namespace {

// Builds the mesh command from one argument string, so callers must quote any path themselves.
CommandRun PeekMeshRun(const std::string& arguments) {
    return RunCommand(std::string(YRD_PEEK_BINARY) + " mesh " + arguments, true);
}

}  // namespace

// Where the reader cuts (lists beyond a mesh record, tracks beyond 51 keys) or misreads (keys
// with spline parameters) the summary warns; a folder or a file of another kind ends non-zero.
TEST(PeekMesh, WarnsWhereTheReaderCutsAndRefusesWhatIsNoMesh) {
    Mesh3dsScene scene;
    Mesh3dsObject big;
    big.name = "Big";
    // 600 vertices and 1100 faces are more than the reader keeps (551 and 1001), so each draws a
    // warning.
    for (int i = 0; i < 600; ++i) big.vertices.push_back({float(i), 0, 0});
    for (int i = 0; i < 1100; ++i) big.faces.push_back({0, 1, 2});
    scene.objects.push_back(big);
    scene.hasKeyframer = true;
    Mesh3dsNode node;
    node.name = "Big";
    // 60 keys, past the 51 the reader keeps.
    for (uint32_t k = 0; k < 60; ++k) node.position.push_back({k, 1, 2, 3});
    scene.nodes.push_back(node);
    Mesh3dsNode camera;
    camera.kind = Node3dsCamera;
    camera.name = "Camera01";
    camera.position = {{0, 1, 2, 3}, {10, 1, 2, 3}};
    scene.nodes.push_back(camera);
    std::vector<uint8_t> bytes = Write3ds(scene);
    // The camera's second key gets a flags word with the tension bit; the key is then misread.
    size_t track = 0;
    // track ends at the last offset where the byte pair 0x20, 0xB0 appears; if the pair never
    // appears it stays 0 and the assert stops the test.
    for (size_t at = 0; at + 6 < bytes.size(); ++at) {
        if (bytes[at] == 0x20 && bytes[at + 1] == 0xB0) track = at;  // the last position track
    }
    ASSERT_NE(track, 0u);
    bytes[track + 6 + 14 + 18 + 4] = 1;

    const TempFolder folder("peek_mesh_cuts");
    // A directory whose name ends in .3ds, so the extension alone cannot let it pass as a file.
    std::filesystem::create_directories(folder / "a folder.3ds");
    const auto mesh = folder / "big.3ds";
    const auto text = folder / "notes.3ds";
    {
        std::ofstream(mesh, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // A text file with a mesh extension but no mesh content.
        std::ofstream(text) << "not a mesh\n";
    }
    CommandRun run = PeekMeshRun(mesh.string());
    EXPECT_EQ(run.exitCode, 0);
    // The summary reports the reader's cut counts, not the counts in the file.
    EXPECT_NE(run.output.find("0 BIG: vertices 551, faces 1001"), std::string::npos) << run.output;
    for (const char* warning : {
             "warning: object Big: 600 vertices; the reader keeps the first 551\n",
             "warning: object Big: 1100 faces; the reader keeps the first 1001\n",
             "warning: node Big: its position track has 60 keys; the reader keeps the first 51\n",
             "warning: node Camera01: key 1 of its position track carries spline parameters",
         }) {
        // Warnings are expected in the error stream while the exit code stays 0.
        EXPECT_NE(run.errors.find(warning), std::string::npos) << warning << "\n" << run.errors;
    }
    // Single quotes keep the space in the folder name inside one argument.
    run = PeekMeshRun("'" + (folder / "a folder.3ds").string() + "'");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("a folder.3ds is a folder, not a file\n"), std::string::npos) << run.errors;
    run = PeekMeshRun(text.string());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("notes.3ds is not a 3DS file"), std::string::npos) << run.errors;
}
