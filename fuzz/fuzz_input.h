// fuzz/fuzz_input.h: what the fuzz targets share: the input written to a file of its own, since
// the show's loaders read their data by name.
#pragma once
#include <cstddef>
#include <cstdint>

// A path in a scratch folder of this process's own (in memory when /dev/shm exists), made on first use and removed at exit. One
// name per target: the text is kept in a single buffer.
const char* FuzzInputPath(const char* fileName);

// Writes size bytes to path, replacing what it held; false when the file cannot be written.
bool WriteFuzzInput(const char* path, const uint8_t* data, size_t size);
