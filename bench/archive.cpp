// bench/archive.cpp: a deflated member of about 500 KB decoded whole through MemberOpen, against
// zlib's raw inflate of the same bytes from memory, measured in one run.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/processor.h"
#include "archive/archive.h"
#include "archive/inflate.h"
#include "archive/member_stream.h"
#include "lib/zip_writer.h"

using Clock = std::chrono::steady_clock;

static std::vector<uint8_t> MakeContent(size_t n) {
    // Picture-like: runs and gradients with some noise, compresses to about a third.
    std::mt19937 rng(5);
    std::vector<uint8_t> out(n);
    uint8_t value = 0;
    for (size_t i = 0; i < n; i++) {
        const uint32_t r = rng() % 100;
        if (r < 20)
            value = static_cast<uint8_t>(rng());
        else if (r < 60)
            value = static_cast<uint8_t>(value + 1);
        out[i] = value;
    }
    return out;
}

int main() {
    // The fast paths up to the cap YRD_SIMD names, and the tier each kernel took.
    SelectKernels(SimdCapFromEnvironment());
    char tiers[512];
    FormatKernelTiers(tiers, sizeof tiers);
    std::printf("kernels: %s\n", tiers);
    const size_t size = 500000;
    const std::vector<uint8_t> content = MakeContent(size);
    const ZipMember member = MakeDeflatedMember("bench.bin", content, 9);
    char path[] = "/tmp/yrd_bench_archive_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 1;
    close(fd);
    if (!WriteBytes(path, BuildZip({member}, {}))) return 1;

    InitArchive();
    InitInflate();
    InitMemberStreams();
    Archive* archive = ArchiveOpen(path, false);
    if (archive == nullptr) return 1;

    z_stream z{};
    inflateInit2(&z, -15);
    std::vector<uint8_t> out(size + 16);

    // Alternating single runs, the fastest of each kept: the machine is shared, and the fastest
    // run is the one least disturbed by other work.
    const int runs = 150;
    std::vector<double> ours, zlib;
    bool correct = true;
    for (int i = 0; i < runs; i++) {
        Clock::time_point t0 = Clock::now();
        MemberStream s;
        MemberOpen(&s, "bench.bin");
        ours.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        correct = correct && s.size == static_cast<int32_t>(size) && ArchiveError == 0;
        t0 = Clock::now();
        inflateReset(&z);
        z.next_in = const_cast<Bytef*>(member.data.data());
        z.avail_in = static_cast<uInt>(member.data.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        correct = correct && inflate(&z, Z_FINISH) == Z_STREAM_END;
        zlib.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::sort(ours.begin(), ours.end());
    std::sort(zlib.begin(), zlib.end());
    const double bestOurs = ours.front(), bestZlib = zlib.front();
    const double medianOurs = ours[runs / 2], medianZlib = zlib[runs / 2];
    correct = correct && std::equal(content.begin(), content.end(), StreamBuffer) &&
              std::equal(content.begin(), content.end(), out.begin());
    inflateEnd(&z);
    ArchiveClose(archive);
    std::remove(path);

    const double mb = static_cast<double>(size) / 1e6;
    std::printf("member: %zu bytes, %zu compressed\n", size, member.data.size());
    std::printf("MemberOpen:       %8.1f MB/s (fastest %.3f ms, median %.3f ms)\n", mb / bestOurs,
                bestOurs * 1e3, medianOurs * 1e3);
    std::printf("zlib raw inflate: %8.1f MB/s (fastest %.3f ms, median %.3f ms)\n", mb / bestZlib,
                bestZlib * 1e3, medianZlib * 1e3);
    std::printf("ratio: %.1f %% of zlib (required: at least 90 %%)%s\n", 100.0 * bestZlib / bestOurs,
                correct ? "" : "  OUTPUT WRONG");
    return correct ? 0 : 1;
}
