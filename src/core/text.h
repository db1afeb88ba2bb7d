// core/text.h: small text helpers: ASCII upper case and the command-line switch test.
#pragma once

// ASCII upper case into out (capacity bytes, always terminated; longer text is cut).
void UpperCase(const char* text, char* out, int capacity);

// The program's arguments without the program name; HasSwitch reads them.
void SetArguments(int count, const char* const* arguments);

// True when some whole argument equals word, "/" + word or "-" + word, ignoring ASCII case.
bool HasSwitch(const char* word);

// True when argument is word, "/" + word or "-" + word, ignoring ASCII case (HasSwitch's test).
bool IsSwitch(const char* argument, const char* word);

// The arguments SetArguments was given: their count, and argument i (0 <= i < count).
int ArgumentCount();
const char* ArgumentAt(int i);
