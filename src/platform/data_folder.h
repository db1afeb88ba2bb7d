// platform/data_folder.h: the folder the show reads its data set (system.xm, yrd.dat) from, so
// that an installed show runs from any working folder.
#pragma once

// The folder of system.xm and yrd.dat, ending in a separator, or "" for the working folder. The
// working folder when either file is there (in any ASCII case, as the show finds them); else the
// folder YRD_DATA names in the environment; else the data folder the program was built to be
// installed with (YRD_DATA_DIR at build time; a build without one keeps to the working folder).
// Loose member files are read from the working folder whichever folder this gives.
const char* DataFolder();

// DataFolder() followed by name, into path (capacity bytes); false, with path empty, when it
// does not fit.
bool DataFilePath(const char* name, char* path, int capacity);
