// image/picture_form.h: whether a picture file is in the form its loader reads, said in words,
// and the list of the pictures loaded that were not.
#pragma once
#include <cstdint>

enum class PictureForm {
    Readable,    // the loader reads the picture as it is meant
    Flawed,      // the loader reads it, with a flaw the text names (its colours shift, say)
    Unreadable,  // the loader decodes it into something else: the text says what it is and what
                 // the loader reads
};

// The form of a whole PCX file (as DecodePcx reads it: run-length packed, 8 bits, one plane, a
// 256-colour palette at the end) or .vey file (as DecodeVey reads it: a run-length packed
// true-colour TGA of 16 bits without a colour map). For anything but Readable, text gets a phrase
// that follows the file's name in a sentence, for example "is a 24-bit PCX (8 bits x 3 planes);
// the show reads only ..."; text holds capacity bytes and is always terminated.
PictureForm CheckPcxForm(const uint8_t* file, int64_t size, char* text, int32_t capacity);
PictureForm CheckVeyForm(const uint8_t* file, int64_t size, char* text, int32_t capacity);

// The pictures LoadPcx and LoadVey were given that their loader does not read (Unreadable), one
// entry per name ('\' written as '/', matched ignoring ASCII case as the loaders match names),
// in the order they were first loaded. A name found nowhere
// (no bytes) is not listed; entries past MaxPictureFaults are dropped.
constexpr int32_t MaxPictureFaults = 32;
struct PictureFault {
    char name[64];   // cut to 63 characters
    char text[256];  // CheckPcxForm's or CheckVeyForm's phrase
};
extern PictureFault PictureFaults[MaxPictureFaults];
extern int32_t PictureFaultCount;

// Empties the list.
void ClearPictureFaults();

// Checks the loaded file (size bytes) named name with check and lists it when it is Unreadable
// and not listed yet; for the loaders.
void NotePictureForm(const char* name, const uint8_t* file, int64_t size,
                     PictureForm (*check)(const uint8_t*, int64_t, char*, int32_t));
