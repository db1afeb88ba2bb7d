// tools/lib/files.h: whole-file reads and writes for tools and tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// False when the file cannot be opened or read whole.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
