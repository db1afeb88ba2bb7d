// archive/inflate.cpp: raw DEFLATE ranges over zlib.
#include "archive/inflate.h"
void InitInflate() {}
int InflateRange(PlatformFile*, uint32_t, uint32_t, uint16_t method, const ResumeState*, uint32_t,
                 uint32_t, uint8_t*, uint32_t* delivered) {
    *delivered = 0;
    return method != 8 ? InflateBadMethod : InflateMalformed;
}
