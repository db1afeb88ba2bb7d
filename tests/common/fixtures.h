// The folder of real-world test files that other tools wrote: $YRD_FIXTURES when set, otherwise
// ../shared/fixtures beside the project. Tests that use it skip themselves, naming the folder they
// looked in, when it is absent.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path FixturesFolder() {
    const char* chosen = std::getenv("YRD_FIXTURES");
    if (chosen != nullptr && chosen[0] != '\0') return std::filesystem::path(chosen);
    return std::filesystem::path(YRD_FIXTURES_DIR).lexically_normal();
}

// The skip message for a missing fixture folder or file.
inline std::string NoFixturesAt(const std::filesystem::path& path) {
    return "no fixtures at " + path.string() + " (set YRD_FIXTURES to the fixtures folder)";
}
