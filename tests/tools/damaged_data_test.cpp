// The whole show on damaged data, end to end: yrd-capture renders the default data set from start
// to finish with one thing broken at a time (an archive cut short or of random bytes, each member
// missing in turn, each member garbage in turn, a loose file of garbage, a member larger than the
// stream buffer, a module of more channels than the show fades), drawing every frame at 10 frames
// a second. Each run must end normally with every scene shown; broken modules must end the show
// with its music error. In the address-sanitizer build the drawing of the damaged data runs under
// the sanitizers too.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/inflate.h"
#include "archive/member_stream.h"
#include "lib/files.h"
#include "lib/xm_writer.h"
#include "lib/zip_writer.h"
#include "make_data/music.h"
#include "common/programs.h"
#include "common/temp_folder.h"
#include "show/members.h"
#include "show/timeline.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The whole show drawn at 10 frames a second, up to the finale's tick 500 (4 s into the 5 s the
// capture holds its plain picture); nothing is written but the scene log and that one frame.
struct WholeShowRun : ProgramRun {
    std::string switches;  // the capture's scene log
};

WholeShowRun CaptureWholeShow(const fs::path& folder) {
    fs::remove(folder / "switches.txt");
    const ProgramRun run = RunProcess(
        YRD_CAPTURE_BINARY, folder, {"--fps", "10", "--log", "switches.txt", "--at", "finale:500", "frames/"},
        {.limitMs = 900000});
    return WholeShowRun{run, ReadText(folder / "switches.txt")};
}

void ExpectWholeShow(const WholeShowRun& run, const std::string& what) {
    EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.errors;
    EXPECT_EQ(run.errors.find("never reaches"), std::string::npos) << what << "\n" << run.errors;
    // Every scene after the first switches in.
    for (int i = 1; i < ShowSceneCount; i++) {
        const char* const scene = ShowScenes[i].name;
        EXPECT_NE(run.switches.find(std::string(" ") + scene + "\n"), std::string::npos)
            << what << ": no " << scene << "\n"
            << run.switches << run.errors;
    }
}

struct Member {
    std::string name;
    Bytes data;  // uncompressed
};

// The default data set, made once per test program, and its archive's members.
struct DataSet {
    fs::path folder;
    Bytes module;
    Bytes archive;
    std::vector<Member> members;
};

const DataSet& DefaultData() {
    static DataSet set = [] {
        DataSet s;
        const TempFolder made("damaged_base");
        s.folder = made;
        const std::string command =
            std::string(YRD_MAKE_DATA_BINARY) + " " + s.folder.string() + " > /dev/null";
        EXPECT_EQ(RunCommand(command).exitCode, 0);
        ReadWholeFile((s.folder / "system.xm").string(), s.module);
        ReadWholeFile((s.folder / "yrd.dat").string(), s.archive);
        InitArchive();
        InitInflate();
        Archive* archive = ArchiveOpen((s.folder / "yrd.dat").c_str(), false);
        EXPECT_NE(archive, nullptr);
        for (ArchiveMember* m = archive != nullptr ? archive->members : nullptr; m != nullptr; m = m->next) {
            DataFile file;
            DataFileOpen(&file, m->name);
            Member member{m->name, Bytes(m->size)};
            uint32_t delivered = 0;
            DataFileRead(&file, member.data.data(), m->size, &delivered);
            EXPECT_EQ(delivered, m->size) << m->name;
            DataFileClose(&file);
            s.members.push_back(member);
        }
        if (archive != nullptr) ArchiveClose(archive);
        // Everything is in memory now (the folder goes); each case writes its own folder.
        return s;
    }();
    return set;
}

Bytes BuildArchive(const std::vector<Member>& members) {
    std::vector<ZipMember> zip;
    for (const Member& m : members) zip.push_back(MakeDeflatedMember(m.name, m.data, 6));
    return BuildZip(zip, {});
}

Bytes Garbage(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// A folder holding the default module and the given archive.
TempFolder ShowFolder(const std::string& name, const Bytes& archive) {
    TempFolder folder("damaged_" + name);
    EXPECT_TRUE(WriteWholeFile((folder / "system.xm").string(), DefaultData().module));
    EXPECT_TRUE(WriteWholeFile((folder / "yrd.dat").string(), archive));
    return folder;
}

}  // namespace

TEST(DamagedData, EachMemberMissingInTurn) {
    const DataSet& data = DefaultData();
    ASSERT_GE(data.members.size(), 20u);
    for (size_t k = 0; k < data.members.size(); k++) {
        std::vector<Member> members = data.members;
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(k));
        const TempFolder folder = ShowFolder("missing", BuildArchive(members));
        ExpectWholeShow(CaptureWholeShow(folder), "without " + data.members[k].name);
    }
}

TEST(DamagedData, EachMemberGarbageInTurn) {
    const DataSet& data = DefaultData();
    ASSERT_GE(data.members.size(), 20u);
    for (size_t k = 0; k < data.members.size(); k++) {
        std::vector<Member> members = data.members;
        members[k].data = Garbage(members[k].data.size(), static_cast<uint32_t>(k + 1));
        const TempFolder folder = ShowFolder("garbage", BuildArchive(members));
        ExpectWholeShow(CaptureWholeShow(folder), "garbage in " + data.members[k].name);
    }
}

TEST(DamagedData, DamagedArchivesAndLooseGarbage) {
    const DataSet& data = DefaultData();
    const Bytes& whole = data.archive;
    struct Case {
        std::string what;
        Bytes archive;
    };
    std::vector<Member> oversized = data.members;
    for (Member& m : oversized) {
        // A member that inflates to more than the 512,000-byte stream buffer: the finale's picture.
        if (m.name == ShowMembers[MemberFinalePicture].name) m.data.resize(700000, 0x5A);
    }
    const Case cases[] = {
        {"an archive cut in half",
         Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2))},
        {"an archive cut after 1,000 bytes", Bytes(whole.begin(), whole.begin() + 1000)},
        {"an archive of random bytes", Garbage(whole.size(), 99)},
        {"a member larger than the stream buffer", BuildArchive(oversized)},
    };
    for (const Case& c : cases) {
        const TempFolder folder = ShowFolder("archive", c.archive);
        ExpectWholeShow(CaptureWholeShow(folder), c.what);
    }

    // Loose files of garbage beside the intact archive take the place of its members.
    const TempFolder folder = ShowFolder("loose", whole);
    uint32_t seed = 7;
    for (const char* name : {"all/up.vey", "greetz/t1.pcx", "land/land.3ds", "title/yrd.pcx"}) {
        fs::create_directories((folder / name).parent_path());
        for (const Member& m : data.members) {
            std::string slashed = m.name;
            for (char& ch : slashed) ch = ch == '\\' ? '/' : ch;
            if (slashed == name) {
                ASSERT_TRUE(WriteWholeFile((folder / name).string(), Garbage(m.data.size(), seed++)));
            }
        }
        ASSERT_TRUE(fs::exists(folder / name)) << name;
    }
    ExpectWholeShow(CaptureWholeShow(folder), "loose garbage");
}

TEST(DamagedData, ModulesThatCannotBePlayedEndTheShowWithItsMusicError) {
    const DataSet& data = DefaultData();
    // The live show: a module cut short ends it with the music error and code 0, unless the
    // player can still play what is left, when the show runs until it is stopped.
    const Bytes& module = data.module;
    const struct {
        const char* what;
        Bytes bytes;
    } broken[] = {
        {"a module cut after its header", Bytes(module.begin(), module.begin() + 400)},
        {"a module cut in half",
         Bytes(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(module.size() / 2))},
    };
    for (const auto& b : broken) {
        const TempFolder folder = ShowFolder("module", data.archive);
        ASSERT_TRUE(WriteWholeFile((folder / "system.xm").string(), b.bytes));
        const ProgramRun run =
            RunProcess(YRD_BINARY, folder, {"window"}, {.stopAfterMs = 3000, .limitMs = 30000});
        EXPECT_EQ(run.exitCode, 0) << b.what << "\n" << run.errors;
        EXPECT_TRUE(run.errors.find("Midas Sound Error: ") != std::string::npos ||
                    run.errors.find("average:") != std::string::npos)
            << b.what << "\n"
            << run.errors;
    }
    // An empty module is no module at all.
    {
        const TempFolder folder = ShowFolder("empty", data.archive);
        ASSERT_TRUE(WriteWholeFile((folder / "system.xm").string(), {}));
        const ProgramRun run = RunProcess(YRD_BINARY, folder, {"window"}, {.limitMs = 30000});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_NE(
            run.errors.find("Midas Sound Error: the music module \"system.xm\" is not a tracker module"),
            std::string::npos)
            << run.errors;
    }
    // A module that yields no sound: the capture refuses it as the show does.
    {
        const TempFolder folder = ShowFolder("silent", data.archive);
        XmModule silent = MakeTestModule(2, 6, 125);
        silent.channels = 0;
        silent.orders = {5, 0};
        ASSERT_TRUE(WriteXmFile(silent, (folder / "system.xm").c_str()));
        const ProgramRun run = CaptureWholeShow(folder);
        EXPECT_NE(run.exitCode, 0) << run.errors;
        EXPECT_NE(run.errors.find("is damaged"), std::string::npos) << run.errors;
    }
}

// The show fades channels 0 to 23 at its end; a module of 32 channels plays whole all the same.
TEST(DamagedData, AModuleOfMoreChannelsThanTheShowFadesPlaysThrough) {
    const DataSet& data = DefaultData();
    XmModule wide = MakeShowModule();
    const int from = wide.channels;
    const int to = 32;
    for (XmPattern& pattern : wide.patterns) {
        std::vector<XmCell> cells(static_cast<size_t>(pattern.rows) * to);
        for (int row = 0; row < pattern.rows; row++) {
            for (int channel = 0; channel < from; channel++) {
                const size_t at = static_cast<size_t>(row) * from + channel;
                if (at < pattern.cells.size())
                    cells[static_cast<size_t>(row) * to + channel] = pattern.cells[at];
            }
            // The extra channels double the first ones.
            for (int channel = from; channel < to; channel++) {
                cells[static_cast<size_t>(row) * to + channel] =
                    cells[static_cast<size_t>(row) * to + channel - from];
            }
        }
        pattern.cells = cells;
    }
    wide.channels = to;
    const TempFolder folder = ShowFolder("wide", data.archive);
    ASSERT_TRUE(WriteXmFile(wide, (folder / "system.xm").c_str()));
    ExpectWholeShow(CaptureWholeShow(folder), "32 channels");
}
