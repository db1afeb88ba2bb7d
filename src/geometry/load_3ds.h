// geometry/load_3ds.h: the 3D Studio reader: triangle objects, the camera, the light and the
// keyframer's position and roll tracks of one .3ds file.
#pragma once
#include <cstdint>

#include "geometry/mesh.h"

constexpr int64_t Load3dsReadsPerByte = 16;
constexpr int64_t Load3dsReadsFloor = 65536;

// Bytes the last Load3ds or Load3dsBytes call read, as counted against its budget.
extern int64_t Load3dsBytesRead;

// Reads member memberName (a loose file first, then the open archives) into meshes[0], [1], ...
// in file order and returns how many triangle objects were stored. May overwrite ViewCamera's
// eye, target and roll, LightPos, the four global tracks and the meshes' tracks; whatever the
// file lacks keeps its value. A member that is missing, empty or not a 3DS file gives 0 and
// changes nothing.
int32_t Load3ds(const char* memberName, Mesh* meshes, int32_t meshCapacity);

// The same walk over size bytes already in memory.
//
// The chunk loops walk as files of this format are walked: a loop does not stop at the end of its
// parent chunk but goes on to the following chunks until the data ends or, for the named-object
// and triangle loops, an id outside their range comes. Beyond that it is made safe for damaged
// data: a chunk length below 6 ends the whole walk; bytes past the end read as zero and element
// loops stop there; vertices, mapping entries and faces beyond the capacities, faces naming a
// vertex beyond the capacity, triangle objects beyond meshCapacity and keys beyond a track's 51
// are dropped; object-node keys whose name matches no mesh are skipped.
//
// Since every loop runs on to the data's end, a loop handing each chunk it meets to an inner loop
// that does the same reads some chunks again and again (a run of editor, keyframer and node
// chunks costs the fourth power of its length). The walk therefore has a budget: once it has
// read more than Load3dsReadsPerByte * size + Load3dsReadsFloor bytes (headers, names and
// contents, bytes past the end included), it ends as a short chunk ends it, keeping what it has
// read. A well-formed file reads each byte about once; only its keyframer reads more, each node
// loop stepping over the headers of the nodes after it.
int32_t Load3dsBytes(const uint8_t* data, int32_t size, Mesh* meshes, int32_t meshCapacity);
