// archive/archive.cpp: the archive directory.
#include "archive/archive.h"
Archive* ArchiveList = nullptr;
int32_t ArchiveError = 0;
void InitArchive() {}
Archive* ArchiveOpen(const char*, bool) { return nullptr; }
void ArchiveClose(Archive*) {}
void ArchiveCloseAll() {}
void ReadCheckpointBlock(Archive*, const uint8_t*, uint32_t) {}
bool FindMember(const char*, Archive**, ArchiveMember**) { return false; }
void NormaliseName(char*) {}
bool NamesMatch(const char*, uint32_t, const char*, uint32_t) { return false; }
int32_t ArchiveLastError() { return 0; }
