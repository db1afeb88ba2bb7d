// image/picture_form.cpp: the forms of picture the loaders read, and the list of those that
// were not.
#include "image/picture_form.h"

#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "image/pcx.h"
#include "image/vey.h"

// Entries 0 to PictureFaultCount - 1 are the recorded faults. The entry at PictureFaultCount is
// scratch that NotePictureForm fills before deciding whether to keep it.
PictureFault PictureFaults[MaxPictureFaults];
int32_t PictureFaultCount = 0;

namespace {

// Numbers whose English names begin with a vowel sound, as in an 8-bit, an 11-bit or an 18-bit
// picture.
const char* Article(int number) { return number == 8 || number == 11 || number == 18 ? "an" : "a"; }

// TGA image type codes as words for the messages; any other code reads as unknown.
const char* TgaTypeName(int type) {
    switch (type) {
        case 1: return "colour-mapped";
        case 2: return "true-colour";
        case 3: return "grey";
        case 9: return "run-length packed colour-mapped";
        case 10: return "run-length packed true-colour";
        case 11: return "run-length packed grey";
        default: return "unknown";
    }
}

}  // namespace

// The tests run in order: header length, first byte 0x0A, bits per pixel at byte 3, planes at byte
// 65 and encoding at byte 2, trailer length, then the marker. A 1-bit, 4-plane file reads as "a
// 4-bit PCX (1 bit x 4 planes)".
PictureForm CheckPcxForm(const uint8_t* file, int64_t size, char* text, int32_t capacity) {
    const size_t room = static_cast<size_t>(capacity);
    // The text is emptied first so a Readable result leaves no message. snprintf cuts longer
    // messages to capacity.
    if (capacity > 0) text[0] = '\0';
    if (size < PcxHeaderSize) {
        std::snprintf(text, room, "is too short for a PCX picture (%lld bytes; the header takes %d)",
                      static_cast<long long>(size), PcxHeaderSize);
        return PictureForm::Unreadable;
    }
    if (file[0] != 0x0A) {
        std::snprintf(text, room, "is not a PCX picture (its first byte is 0x%02X, not 0x0A)", file[0]);
        return PictureForm::Unreadable;
    }
    const int bits = file[3], planes = file[65];
    if (bits != 8 || planes != 1 || file[2] != 1) {
        std::snprintf(text, room,
                      "is %s %d-bit PCX (%d bit%s x %d plane%s%s); the show reads only run-length "
                      "packed 8-bit pictures with one plane and a 256-colour palette",
                      Article(bits * planes), bits * planes, bits, bits == 1 ? "" : "s", planes,
                      planes == 1 ? "" : "s", file[2] != 1 ? ", not run-length packed" : "");
        return PictureForm::Unreadable;
    }
    if (size < PcxHeaderSize + PcxTrailerSize) {
        std::snprintf(text, room,
                      "is too short to hold a 256-colour palette (%lld bytes); the show reads only "
                      "8-bit pictures with the palette after the pixels",
                      static_cast<long long>(size));
        return PictureForm::Unreadable;
    }
    // A missing marker is only Flawed, because DecodePcx reads the last 768 bytes as the palette
    // regardless.
    if (file[size - PcxTrailerSize] != 0x0C) {
        std::snprintf(text, room,
                      "has no palette marker (byte 12) before its last 768 bytes; the show takes "
                      "them as the palette all the same");
        return PictureForm::Flawed;
    }
    return PictureForm::Readable;
}

PictureForm CheckVeyForm(const uint8_t* file, int64_t size, char* text, int32_t capacity) {
    const size_t room = static_cast<size_t>(capacity);
    if (capacity > 0) text[0] = '\0';
    if (size < VeyHeaderSize) {
        std::snprintf(text, room, "is too short for a picture (%lld bytes; the header takes %d)",
                      static_cast<long long>(size), VeyHeaderSize);
        return PictureForm::Unreadable;
    }
    // TGA header fields: byte 1 is the colour map type, byte 2 the image type and byte 16 the bits
    // per pixel. The low four bits of byte 17 count the alpha bits.
    const int colourMap = file[1], type = file[2], depth = file[16];
    if (colourMap != 0 || type != 10 || depth != 16) {
        std::snprintf(text, room,
                      "is %s %d-bit %s TGA (type %d%s); the show reads only run-length packed "
                      "true-colour pictures (type 10) of 16 bits without a colour map",
                      Article(depth), depth, TgaTypeName(type), type,
                      colourMap != 0 ? ", with a colour map" : "");
        return PictureForm::Unreadable;
    }
    const int alphaBits = file[17] & 0x0F;
    if (alphaBits != 0) {
        std::snprintf(text, room,
                      "has %d alpha bit%s per pixel (1-5-5-5 pixels); the show takes every pixel "
                      "as 5-6-5 red, green and blue, so its colours shift",
                      alphaBits, alphaBits == 1 ? "" : "s");
        return PictureForm::Flawed;
    }
    return PictureForm::Readable;
}

// Only the count is reset; old entries are overwritten as new faults arrive.
void ClearPictureFaults() { PictureFaultCount = 0; }

void NotePictureForm(const char* name, const uint8_t* file, int64_t size,
                     PictureForm (*check)(const uint8_t*, int64_t, char*, int32_t)) {
    // An empty file or a full list records nothing.
    if (size <= 0 || PictureFaultCount >= MaxPictureFaults) return;
    PictureFault& fault = PictureFaults[PictureFaultCount];
    // check writes its message straight into the next free entry. Only Unreadable results are
    // kept; Flawed ones are dropped along with their text.
    if (check(file, size, fault.text, sizeof fault.text) != PictureForm::Unreadable) return;
    std::snprintf(fault.name, sizeof fault.name, "%s", name);
    // Backslashes become slashes so the same member named either way is listed once.
    for (char* c = fault.name; *c != '\0'; ++c) {
        if (*c == '\\') *c = '/';
    }
    // Names are matched as the loaders match them: ignoring ASCII case.
    char wanted[sizeof fault.name];
    UpperCase(fault.name, wanted, sizeof wanted);
    for (int32_t i = 0; i < PictureFaultCount; ++i) {
        char listed[sizeof fault.name];
        UpperCase(PictureFaults[i].name, listed, sizeof listed);
        if (std::strcmp(listed, wanted) == 0) return;
    }
    // Counting the entry is what keeps it. A duplicate has already returned above, and its slot is
    // overwritten next time.
    ++PictureFaultCount;
}
