// fuzz/replay_main.cpp: a fuzz target run without libFuzzer, over a corpus: every file named,
// and every file under every folder named (sorted, so runs repeat), goes through the target's
// LLVMFuzzerTestOneInput once. Built with the normal compiler, it lets CTest replay the seeds and
// the saved regression inputs in every build.
//
//   yrd-replay-TARGET PATH... [--only=.EXT,.EXT PATH...]... [--fixtures=FOLDER]...
//
// --only keeps, from the paths after it, the files whose names end in one of the extensions (any
// letter case; "--only=" keeps all again). --fixtures=FOLDER is that folder of the real-world
// files: $YRD_FIXTURES/FOLDER when the variable is set, else ../shared/fixtures/FOLDER beside
// the project. Paths that do not exist are skipped, so the real-world files may be absent. Exit
// code 0 when every input returned, 1 when no input was found at all, 2 for bad use.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace fs = std::filesystem;

static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

static bool Wanted(const fs::path& path, const std::vector<std::string>& extensions) {
    if (extensions.empty()) return true;
    const std::string name = Lower(path.filename().string());
    for (const std::string& e : extensions) {
        if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> extensions;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; i++) {
        const std::string argument = argv[i];
        if (argument.rfind("--only=", 0) == 0) {
            extensions.clear();
            const std::string list = Lower(argument.substr(7));
            for (size_t start = 0; start < list.size();) {
                const size_t comma = std::min(list.find(',', start), list.size());
                if (comma > start) extensions.push_back(list.substr(start, comma - start));
                start = comma + 1;
            }
            continue;
        }
        std::string pathText = argument;
        if (argument.rfind("--fixtures=", 0) == 0) {
            const char* chosen = std::getenv("YRD_FIXTURES");
            const std::string root = chosen != nullptr && chosen[0] != '\0' ? chosen : YRD_FIXTURES_DIR;
            pathText = root + "/" + argument.substr(11);
        } else if (argument.rfind("-", 0) == 0) {
            std::fprintf(stderr, "usage: %s PATH... [--only=.EXT,... PATH...]...\n", argv[0]);
            return 2;
        }
        std::error_code code;
        const fs::path path = pathText;
        std::vector<fs::path> found;
        if (fs::is_directory(path, code)) {
            for (const auto& entry : fs::recursive_directory_iterator(path, code)) {
                if (entry.is_regular_file(code)) found.push_back(entry.path());
            }
            std::sort(found.begin(), found.end());
        } else if (fs::is_regular_file(path, code)) {
            found.push_back(path);
        }
        for (const fs::path& file : found) {
            if (Wanted(file, extensions)) files.push_back(file);
        }
    }
    int replayed = 0;
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // An exact-size heap copy, so the address sanitizer sees a read one past the end.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
        if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
        LLVMFuzzerTestOneInput(copy.get(), bytes.size());
        replayed++;
    }
    std::printf("%s: %d inputs replayed\n", argv[0], replayed);
    return replayed > 0 ? 0 : 1;
}
