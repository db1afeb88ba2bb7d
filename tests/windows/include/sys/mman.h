// tests/windows/include/sys/mman.h: anonymous mappings with guard pages for the Windows build of
// the tests, over VirtualAlloc.
#pragma once
#include <windows.h>

#include <cstddef>

#define PROT_NONE 0
#define PROT_READ 1
#define PROT_WRITE 2
#define MAP_PRIVATE 2
#define MAP_ANONYMOUS 0x20
#define MAP_FAILED (reinterpret_cast<void*>(-1))

// Any write flag gives read-write, so PROT_READ|PROT_WRITE becomes PAGE_READWRITE, and PROT_NONE
// becomes PAGE_NOACCESS.
inline DWORD YrdProtection(int prot) {
    if (prot & PROT_WRITE) return PAGE_READWRITE;
    if (prot & PROT_READ) return PAGE_READONLY;
    return PAGE_NOACCESS;
}
// The address hint, flags, descriptor and offset are ignored; Windows chooses the address.
inline void* mmap(void*, size_t length, int prot, int, int, long) {
    void* p = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, YrdProtection(prot));
    return p != nullptr ? p : MAP_FAILED;
}
// MEM_RELEASE frees the whole region VirtualAlloc returned, whatever length is passed.
inline int munmap(void* address, size_t) { return VirtualFree(address, 0, MEM_RELEASE) ? 0 : -1; }
inline int mprotect(void* address, size_t length, int prot) {
    DWORD old = 0;
    return VirtualProtect(address, length, YrdProtection(prot), &old) ? 0 : -1;
}
