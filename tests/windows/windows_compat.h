// tests/windows/windows_compat.h: the few POSIX calls the test programs make, for their Windows
// build (included ahead of every test source there; the tests run under Wine, whose prefix has
// the C:\tmp folder the tests' "/tmp/..." names land in).
#pragma once
#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <string>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name) != nullptr) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

// Fills the trailing XXXXXX of pattern with a name no file has yet.
inline bool YrdFillTemplate(char* pattern, bool directory) {
    static std::atomic<unsigned> counter{0};
    const size_t length = strlen(pattern);
    if (length < 6) return false;
    char* x = pattern + length - 6;
    for (int attempt = 0; attempt < 1000; attempt++) {
        const unsigned n = (static_cast<unsigned>(_getpid()) * 7919u + counter++) % 2176782336u;
        unsigned v = n;
        for (int i = 0; i < 6; i++, v /= 36) x[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
        if (directory) {
            if (_mkdir(pattern) == 0) return true;
        } else {
            struct _stat64 info;
            if (_stat64(pattern, &info) != 0) return true;
        }
    }
    return false;
}
inline char* mkdtemp(char* pattern) { return YrdFillTemplate(pattern, true) ? pattern : nullptr; }
inline int mkstemp(char* pattern) {
    if (!YrdFillTemplate(pattern, false)) return -1;
    return _open(pattern, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

// Commands written for a POSIX shell, for cmd.exe: the program's path with backslashes, single
// quotes as double quotes, /dev/null as NUL.
inline std::string YrdCommandForCmd(const char* command) {
    std::string c = command;
    for (size_t at; (at = c.find("/dev/null")) != std::string::npos;) c.replace(at, 9, "NUL");
    for (char& ch : c) {
        if (ch == '\'') ch = '"';
    }
    const size_t end = c.find(' ');
    for (size_t i = 0; i < end && i < c.size(); i++) {
        if (c[i] == '/') c[i] = '\\';
    }
    return c;
}
inline FILE* YrdPopen(const char* command, const char* mode) {
    return _popen(YrdCommandForCmd(command).c_str(), std::string(mode).append("b").c_str());
}
#undef popen
#undef pclose
#define popen YrdPopen
#define pclose _pclose

#define _SC_PAGESIZE 30
inline long sysconf(int) { return 4096; }
#endif
