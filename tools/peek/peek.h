// tools/peek/peek.h: the views of yrd-peek, one per kind of data.
#pragma once

// yrd-peek ARCHIVE                    lists the members
// yrd-peek ARCHIVE MEMBER OUTFILE     writes one member's bytes
int PeekArchive(int argc, char** argv);

// yrd-peek picture ... (arguments after the verb)
int PeekPicture(int argc, char** argv);

// yrd-peek mesh ... (arguments after the verb)
int PeekMesh(int argc, char** argv);
