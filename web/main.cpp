// web/main.cpp: the show's entry point in a web page. The page writes the data into the current
// folder before it calls main, and may first ask where a loose file of a member's name belongs.
#include <emscripten.h>

#include <cstring>

#include "archive/archive.h"
#include "program/program_web.h"

int main(int argc, char** argv) { return RunProgramInPage(argc - 1, argv + 1); }

// The member of "yrd.dat" whose last name part equals name (without regard to ASCII case), as a
// path with '/' separators for a loose file standing in for it; "" when there is none. Called
// before main: the archive is opened and closed again here.
extern "C" EMSCRIPTEN_KEEPALIVE const char* yrd_member_path(const char* name) {
    static char path[MaxMemberName + 1];
    path[0] = '\0';
    InitArchive();
    Archive* archive = ArchiveOpen("yrd.dat", false);
    if (archive == nullptr) return path;
    const size_t length = std::strlen(name);
    for (const ArchiveMember* member = archive->members; member != nullptr; member = member->next) {
        const char* base = member->name;
        for (const char* p = member->name; *p != '\0'; p++) {
            if (*p == '\\' || *p == '/') base = p + 1;
        }
        const size_t baseLength = std::strlen(base);
        if (baseLength == length &&
            NamesMatch(base, static_cast<uint32_t>(baseLength), name, static_cast<uint32_t>(length))) {
            std::strncpy(path, member->name, MaxMemberName);
            path[MaxMemberName] = '\0';
            for (char* p = path; *p != '\0'; p++) {
                if (*p == '\\') *p = '/';
            }
            break;
        }
    }
    ArchiveClose(archive);
    return path;
}
