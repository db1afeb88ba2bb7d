// Shared set-up of the archive tests: a scratch folder as the working directory, archives
// written there, and every archive closed between tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "common/temp_folder.h"
#include "archive/inflate.h"
#include "archive/member_stream.h"
#include "lib/zip_writer.h"

using Bytes = std::vector<uint8_t>;

inline Bytes TextBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Deterministic data: compressible text-like bytes with some noise.
inline Bytes MakeData(size_t n, uint32_t seed, int noisePercent = 30) {
    // The seed fixes the output. At each step, noisePercent is the chance of adding one random
    // byte; otherwise a whole word from the list is copied, cut short at n. With the default 30,
    // about seven steps in ten add a word.
    std::mt19937 rng(seed);
    Bytes out(n);
    const char* words[] = {"mushroom ", "vortex ", "flare ", "water ", "greets ", "title "};
    size_t i = 0;
    while (i < n) {
        if (static_cast<int>(rng() % 100) < noisePercent) {
            out[i++] = static_cast<uint8_t>(rng());
        } else {
            for (const char* w = words[rng() % 6]; *w != '\0' && i < n; w++)
                out[i++] = static_cast<uint8_t>(*w);
        }
    }
    return out;
}

// Stores the low 16 bits little-endian; higher bits of v are dropped. PutU32At writes the low half
// first.
inline void PutU16At(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32At(Bytes& b, size_t at, uint32_t v) {
    PutU16At(b, at, v & 0xFFFF);
    PutU16At(b, at + 2, v >> 16);
}

class ArchiveTest : public ::testing::Test {
protected:
    // Each test starts from fresh archive, inflate and stream state and runs inside its own
    // scratch folder, so relative names like a.zip and data land there.
    void SetUp() override {
        InitArchive();
        InitInflate();
        InitMemberStreams();
        dir_ = folder_.generic_string();
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Closing every archive keeps ArchiveList empty for the next test.
        ArchiveCloseAll();
        std::filesystem::current_path(oldDir_);
    }
    std::string Write(const std::string& name, const Bytes& bytes) {
        // Writing the same name again replaces the file. The full path is returned for
        // ArchiveOpen.
        EXPECT_TRUE(WriteBytes(dir_ + "/" + name, bytes));
        return dir_ + "/" + name;
    }
    // The whole member as MemberOpen gives it.
    static Bytes ReadWhole(const char* name) {
        MemberStream s;
        // A name that is not found gives size 0, so the result is empty bytes.
        MemberOpen(&s, name);
        Bytes out(static_cast<size_t>(s.size));
        MemberRead(&s, out.data(), s.size);
        MemberClose(&s);
        return out;
    }
    static int MemberCount(const Archive* a) {
        int n = 0;
        for (const ArchiveMember* m = a->members; m != nullptr; m = m->next) n++;
        return n;
    }
    static int CheckpointCount(const ArchiveMember* m) {
        int n = 0;
        for (const Checkpoint* c = m->checkpoints; c != nullptr; c = c->next) n++;
        return n;
    }
    TempFolder folder_{"archive"};
    std::string dir_;
    std::filesystem::path oldDir_;
};
