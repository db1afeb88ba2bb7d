// core/text.cpp: ASCII upper case and the command-line switch test.
#include "core/text.h"

#include <cstring>

static int ArgumentCount = 0;
static const char* const* Arguments = nullptr;

void SetArguments(int count, const char* const* arguments) {
    ArgumentCount = count;
    Arguments = arguments;
}

void UpperCase(const char* text, char* out, int capacity) {
    if (capacity <= 0) return;
    int i = 0;
    for (; text[i] != '\0' && i < capacity - 1; i++) {
        const char c = text[i];
        out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[i] = '\0';
}

bool HasSwitch(const char* word) {
    char wanted[256];
    UpperCase(word, wanted, sizeof wanted);
    if (ArgumentCount <= 0) return false;
    for (int i = 0; i < ArgumentCount; i++) {
        // One more byte than the longest switch form, so a longer argument never matches.
        char argument[258];
        UpperCase(Arguments[i], argument, sizeof argument);
        if (std::strcmp(argument, wanted) == 0) return true;
        if ((argument[0] == '/' || argument[0] == '-') && std::strcmp(argument + 1, wanted) == 0) {
            return true;
        }
    }
    return false;
}
