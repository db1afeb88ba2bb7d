// capture/own_files.cpp: the capture's lock and work folders, the same on every system over the
// calls of capture/system_files.h.
#include "capture/own_files.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "capture/system_files.h"

namespace fs = std::filesystem;

namespace {

const char* const LockName = ".yrd-capture.lock";
const char* const WorkFolderPrefix = ".yrd-capture-";

struct HeldLock {
    std::string path;
    HeldFile file;
};

std::mutex Lock;  // the lists below; the PNG writers' threads create files too
std::vector<HeldLock> HeldLocks;
std::vector<std::string> WorkFolders;
bool ReleaseAtExit = false;

void ReleaseAtExitOnce() {
    if (ReleaseAtExit) return;
    ReleaseAtExit = true;
    std::atexit(ReleaseFolders);
}

// What a lock says: "<process id> <work folder's name>\n". Locks of older captures hold the id
// alone. owner is 0 when the text is no capture's lock.
struct LockText {
    long owner = 0;
    std::string workFolder;
};

LockText ReadLockText(const std::string& text) {
    LockText lock;
    char* after = nullptr;
    const long owner = std::strtol(text.c_str(), &after, 10);
    if (owner <= 0 || after == text.c_str()) return lock;
    const char* end = after;
    if (*end == ' ') {
        const char* name = end + 1;
        end = std::strchr(name, '\n');
        if (end == nullptr) return lock;
        lock.workFolder.assign(name, end);
    }
    if (*end != '\n' && *end != '\0') return lock;
    lock.owner = owner;
    return lock;
}

// A name MakeWorkFolder gives: the prefix, then letters and digits only, so that a lock naming
// anything else (a path, "..") never leads the clean-up out of the folder.
bool IsWorkFolderName(const std::string& name) {
    const size_t prefix = std::strlen(WorkFolderPrefix);
    if (name.size() <= prefix || name.size() > 64 || name.compare(0, prefix, WorkFolderPrefix) != 0) return false;
    for (size_t i = prefix; i < name.size(); i++) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

// The work folder of a capture that ended without its clean-up, named by its stale lock.
void RemoveStaleWorkFolder(const std::string& folder, const std::string& name) {
    if (!IsWorkFolderName(name)) return;
    const fs::path path = PathOf(folder) / name;
    if (!IsPlainFolder(path.string())) return;
    std::error_code code;
    fs::remove_all(path, code);
}

std::string HeldElsewhereText(const std::string& folder, const std::string& path) {
    const LockText lock = ReadLockText(ReadPlainFile(path));
    const std::string who = lock.owner != 0 ? "another capture (process " + std::to_string(lock.owner) + ")"
                                            : "another capture";
    return who + " is writing into " + folder + "; if none is, remove " + path;
}

}  // namespace

std::string OwnPartName(const std::string& path) {
    const fs::path p = PathOf(path);
    return (p.parent_path() /
            PathOf("." + p.filename().string() + "." + std::to_string(OwnProcessId()) + ".partial"))
        .string();
}

bool LockFolder(const std::string& folder, const std::string& workFolder, std::string* error) {
    const std::string path = (PathOf(folder) / LockName).string();
    // Made whole in the work folder, then given the lock's name while held: a lock is never seen
    // half written, and never without its holder.
    const std::string part = (PathOf(workFolder) / "lock").string();
    const std::string text = std::to_string(OwnProcessId()) + " " + PathOf(workFolder).filename().string() + "\n";
    HeldFile own;
    long code = 0;
    if (!CreateHeldFile(part, text, &own, &code)) {
        *error = "cannot write in " + folder + ": " + SystemReason(code);
        return false;
    }
    // A stale lock removed here may be taken by another capture before this one places its own;
    // this one then finds that capture's lock held.
    PlaceResult placed = PlaceResult::Taken;
    for (int round = 0; round < 8; round++) {
        placed = PlaceHeldFile(&own, part, path, &code);
        if (placed == PlaceResult::Placed) {
            std::lock_guard<std::mutex> guard(Lock);
            HeldLocks.push_back({path, own});
            ReleaseAtExitOnce();
            return true;
        }
        if (placed == PlaceResult::Failed) break;
        HeldFile stale;
        const HoldResult held = HoldExistingFile(path, &stale, &code);
        if (held == HoldResult::Gone) continue;
        if (held == HoldResult::Held) {
            // No running capture holds it: its capture ended without its clean-up (killed, or the
            // machine stopped), whatever process has its id now. Holding it, this process alone
            // removes it and the work folder it names.
            const LockText lock = ReadLockText(ReadHeldFile(stale));
            if (lock.owner != 0) {
                RemoveStaleWorkFolder(folder, lock.workFolder);
                RemoveHeldFile(&stale, path);
                continue;
            }
            CloseHeldFile(&stale);
        }
        RemoveHeldFile(&own, part);
        if (held == HoldResult::HeldElsewhere) {
            *error = HeldElsewhereText(folder, path);
        } else if (held == HoldResult::Failed) {
            *error = "cannot lock " + folder + ": " + SystemReason(code);
        } else {
            *error = "cannot lock " + folder + ": " + path + " is there and is not a capture's lock";
        }
        return false;
    }
    RemoveHeldFile(&own, part);
    *error = placed == PlaceResult::Failed ? "cannot write in " + folder + ": " + SystemReason(code)
                                           : "cannot lock " + folder + ": other captures keep taking it";
    return false;
}

bool MakeWorkFolder(const std::string& folder, std::string* path, std::string* error) {
    long code = 0;
    const std::string made = MakeHiddenFolder(folder, WorkFolderPrefix, &code);
    if (made.empty()) {
        *error = "cannot write in " + folder + ": " + SystemReason(code);
        return false;
    }
    *path = made;
    std::lock_guard<std::mutex> guard(Lock);
    WorkFolders.push_back(made);
    ReleaseAtExitOnce();
    return true;
}

void ReleaseFolders() {
    std::lock_guard<std::mutex> guard(Lock);
    for (const std::string& folder : WorkFolders) {
        std::error_code code;
        fs::remove_all(PathOf(folder), code);
    }
    WorkFolders.clear();
    for (HeldLock& lock : HeldLocks) RemoveHeldFile(&lock.file, lock.path);
    HeldLocks.clear();
}
