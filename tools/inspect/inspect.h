// tools/inspect/inspect.h: the views of yrd-inspect, one per kind of data.
#pragma once

// yrd-inspect ARCHIVE                    lists the members
// yrd-inspect ARCHIVE MEMBER OUTFILE     writes one member's bytes
int InspectArchive(int argc, char** argv);

// yrd-inspect picture ... (arguments after the verb)
int InspectPicture(int argc, char** argv);

// yrd-inspect mesh ... (arguments after the verb)
int InspectMesh(int argc, char** argv);
