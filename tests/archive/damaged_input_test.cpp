// Damaged archives of every kind: random byte changes and truncations must never make the layer
// read or write outside a buffer (run under AddressSanitizer) or hang.
#include <algorithm>
#include <cstring>

#include "helpers.h"

// Runs 300 rounds, each on a fresh copy of one archive: a stored member, a deflated 70000-byte
// member with checkpoints, and a deflated member in a folder. Each round changes 1 to 24 bytes, a
// quarter of the rounds also cut the file, and odd rounds open with the prefix option. For every
// name, opening, seeking and reading must stay inside the buffers.
TEST_F(ArchiveTest, RandomlyDamagedArchivesStayInBounds) {
    const Bytes data = MakeData(70000, 21);
    const Bytes base =
        BuildZipWithCheckpoints({MakeStoredMember("s.bin", MakeData(3000, 22)),
                                 MakeDeflatedMember("d.bin", data, 9, CheckpointMode::FreshWindows),
                                 MakeDeflatedMember("all/up.vey", MakeData(5000, 23))});
    // A fixed seed makes every round, and so any failure, repeat exactly.
    std::mt19937 rng(2024);
    const char* names[] = {"s.bin", "d.bin", "all\\up.vey"};
    for (int round = 0; round < 300; round++) {
        Bytes zip = base;
        const int flips = 1 + static_cast<int>(rng() % 24);
        for (int i = 0; i < flips; i++) {
            // Half the changes go to the headers and the comment, where they do the most harm.
            const size_t at =
                (rng() % 2) ? rng() % zip.size() : (rng() % 2 ? rng() % 64 : zip.size() - 1 - rng() % 200);
            zip[at] = static_cast<uint8_t>(rng());
        }
        // The cut keeps fewer bytes than before, possibly none.
        if (rng() % 4 == 0) zip.resize(rng() % zip.size());
        Archive* a = ArchiveOpen(Write("a.zip", zip).c_str(), round % 2 == 1);
        // Opening an existing file succeeds however damaged it is.
        ASSERT_NE(a, nullptr);
        for (const char* name : names) {
            MemberStream s;
            MemberOpen(&s, name);
            // Whatever size the headers claim, MemberOpen must give one between 0 and
            // StreamBufferSize.
            ASSERT_GE(s.size, 0);
            ASSERT_LE(s.size, StreamBufferSize);
            DataFile f;
            DataFileOpen(&f, name);
            // A name the damaged archive no longer yields leaves the file closed and is skipped.
            if (f.kind == DataFileClosed) continue;
            for (int r = 0; r < 4; r++) {
                const uint32_t size = DataFileSize(&f);
                // Random seeks and reads of up to 40000 bytes cross checkpoints and the member's
                // end.
                DataFileSeek(&f, size > 0 ? rng() % size : 0);
                const uint32_t count = 1 + rng() % 40000;
                Bytes out(count);
                uint32_t delivered = 0;
                DataFileRead(&f, out.data(), count, &delivered);
                // Only an error-free read has to respect count; catching out-of-bounds access
                // itself is left to the sanitizer.
                if (ArchiveError == 0) {
                    ASSERT_LE(delivered, count);
                }
            }
            DataFileClose(&f);
        }
        ArchiveClose(a);
    }
}

// Reads 2000 random blocks into one archive with members a and b. One byte in eight is 0, one is
// 0xFF and one is 'a', so some entries end properly and name a member, and records attach.
// Checkpoints pile up across rounds, so each round checks only those beyond the counts taken
// before it.
TEST_F(ArchiveTest, RandomCheckpointBlocksStayInBounds) {
    Archive* a = ArchiveOpen(
        Write("a.zip",
              BuildZip({MakeStoredMember("a", TextBytes("a")), MakeStoredMember("b", TextBytes("b"))}, {}))
            .c_str(),
        false);
    ASSERT_NE(a, nullptr);
    std::mt19937 rng(7);
    int attached = 0;
    for (int round = 0; round < 2000; round++) {
        Bytes block = TextBytes("QIV");
        const size_t n = rng() % 120;
        for (size_t i = 0; i < n; i++) {
            const uint32_t pick = rng() % 8;
            block.push_back(pick == 0 ? 0 : pick == 1 ? 0xFF : pick == 2 ? 'a' : static_cast<uint8_t>(rng()));
        }
        int before[2] = {};
        const ArchiveMember* members[2] = {a->members, a->members->next};
        for (int k = 0; k < 2; k++) before[k] = CheckpointCount(members[k]);
        // Exactly the bytes of the block, so reading one past its end shows up.
        Bytes exact(block);
        ReadCheckpointBlock(a, exact.data(), static_cast<uint32_t>(exact.size()));
        // What was attached came from this block: the new records (16 bytes each and their
        // presets) fit in it after its mark and a name, each preset is bytes of the block, and
        // no member holds two checkpoints at one offset.
        size_t recordBytes = 0;
        for (int k = 0; k < 2; k++) {
            int index = 0;
            for (const Checkpoint* c = members[k]->checkpoints; c != nullptr; c = c->next, index++) {
                for (const Checkpoint* d = c->next; d != nullptr; d = d->next) {
                    EXPECT_NE(c->compressedOffset, d->compressedOffset) << "round " << round;
                }
                if (index < before[k]) continue;
                attached++;
                // Each new record took 16 bytes of the block plus its preset.
                recordBytes += 16 + c->presetLength;
                if (c->presetLength > 0) {
                    ASSERT_NE(c->preset, nullptr);
                    EXPECT_NE(std::search(block.begin(), block.end(), c->preset, c->preset + c->presetLength),
                              block.end())
                        << "round " << round;
                }
            }
        }
        if (recordBytes > 0) {
            // New records need at least the 3-byte mark and a one-byte name with its terminating
            // zero in front of them.
            EXPECT_LE(recordBytes + 3 + 2, block.size()) << "round " << round;
        }
    }
    EXPECT_GT(attached, 0) << "no block attached anything: the rounds test nothing";
    // Reads with what was attached stay in bounds.
    uint8_t out[64];
    // One-byte reads of a and b then run with every checkpoint the rounds attached.
    for (const char* name : {"a", "b"}) {
        DataFile f;
        DataFileOpen(&f, name);
        uint32_t got = 0;
        DataFileRead(&f, out, 1, &got);
        EXPECT_LE(got, 1u) << name;
        DataFileClose(&f);
    }
}

// Damages a 60000-byte raw deflate stream and reads it with InflateRange. A third of the rounds
// replace every byte, the rest change 1 to 8 bytes, and every round cuts the stream to a random
// length, possibly 0. Odd rounds also give a random resume state. Start and count reach 70000,
// past the data's end. The result must be one of the three codes, with delivered within count.
TEST(InflateRange, RandomStreamsAndResumeStatesStayInBounds) {
    char path[] = "/tmp/yrd_inflate_XXXXXX";
    // mkstemp creates a file with a unique name. Its descriptor is closed since OpenDiskFile opens
    // by path.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::mt19937 rng(99);
    const Bytes real = DeflateRaw(MakeData(60000, 31), 6);
    uint8_t preset[64];
    for (int round = 0; round < 400; round++) {
        Bytes stream = real;
        if (round % 3 == 0) {
            for (auto& b : stream) b = static_cast<uint8_t>(rng());
        } else {
            for (int i = 0; i < 1 + round % 8; i++)
                stream[rng() % stream.size()] = static_cast<uint8_t>(rng());
        }
        stream.resize(rng() % (stream.size() + 1));
        ASSERT_TRUE(WriteBytes(path, stream));
        PlatformFile file;
        ASSERT_EQ(OpenDiskFile(&file, path), 0);
        ResumeState resume = {};
        if (round % 2 == 1) {
            resume.compressedOffset = rng() % (static_cast<uint32_t>(stream.size()) + 1);
            resume.bitCount = static_cast<uint8_t>(rng() % 17);
            resume.bitBuffer = static_cast<uint16_t>(rng());
            resume.windowPos = static_cast<uint16_t>(rng() % 32768);
            // windowOrigin is 0, 32768 or 65536 and bitCount 0 to 16. presetLength is at most 64,
            // the size of preset, so the preset pointer never lets a read leave the array.
            resume.windowOrigin = (rng() % 3) * 32768;
            for (auto& b : preset) b = static_cast<uint8_t>(rng());
            resume.preset = preset;
            resume.presetLength = static_cast<uint16_t>(rng() % 65);
        }
        const uint32_t start = rng() % 70000;
        const uint32_t count = rng() % 70000;
        Bytes out(count);
        uint32_t delivered = 0;
        const int rc = InflateRange(&file, 0, static_cast<uint32_t>(stream.size()), 8, &resume, start, count,
                                    out.data(), &delivered);
        EXPECT_TRUE(rc == 0 || rc == -2 || rc == -3) << rc;
        EXPECT_LE(delivered, count);
        CloseDiskFile(&file);
    }
    std::remove(path);
}
