// archive/archive.h: placeholder until the archive container lands.
#pragma once
struct Archive;
void InitArchive();
Archive* ArchiveOpen(const char* path, bool prefixWithArchiveName);
void ArchiveClose(Archive* archive);
