// core/text.cpp: ASCII upper case and the command-line switch test.
#include "core/text.h"

#include <cstring>

static int Count = 0;
static const char* const* Arguments = nullptr;

void SetArguments(int count, const char* const* arguments) {
    Count = count;
    Arguments = arguments;
}

int ArgumentCount() { return Count; }

const char* ArgumentAt(int i) { return Arguments[i]; }

void UpperCase(const char* text, char* out, int capacity) {
    if (capacity <= 0) return;
    int i = 0;
    for (; text[i] != '\0' && i < capacity - 1; i++) {
        const char c = text[i];
        out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[i] = '\0';
}

bool IsSwitch(const char* argument, const char* word) {
    char wanted[256];
    UpperCase(word, wanted, sizeof wanted);
    // One more byte than the longest switch form, so a longer argument never matches.
    char upper[258];
    UpperCase(argument, upper, sizeof upper);
    if (std::strcmp(upper, wanted) == 0) return true;
    return (upper[0] == '/' || upper[0] == '-') && std::strcmp(upper + 1, wanted) == 0;
}

bool HasSwitch(const char* word) {
    for (int i = 0; i < Count; i++) {
        if (IsSwitch(Arguments[i], word)) return true;
    }
    return false;
}
