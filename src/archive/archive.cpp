#include "archive/archive.h"
void InitArchive() {}
Archive* ArchiveOpen(const char*, bool) { return nullptr; }
void ArchiveClose(Archive*) {}
