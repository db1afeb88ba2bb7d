// tools/make_data/text.h: lettering for the data set, drawn with FreeType from the bold sans
// serif face that Debian ships in fonts-dejavu-core.
#pragma once
#include <string>

#include "make_data/canvas.h"

// Finds and opens the font. False (with a message on stderr) when no font file is found.
bool OpenFont();
void CloseFont();
// The path of the font in use (empty before OpenFont succeeds).
const std::string& FontPath();

struct TextBox {
    float width;    // advance width of the whole line, pixels
    float ascent;   // pixels above the baseline of the tallest glyph
    float descent;  // pixels below the baseline of the deepest glyph (positive)
};
// Size of a line of text at pixelSize (the em height in pixels), with kerning and extra spacing
// (pixels between letters).
TextBox MeasureText(const std::string& text, float pixelSize, float spacing = 0);
// Adds the coverage (0..1) of a line of text into mask, its baseline starting at (x, y);
// coverage is combined with max. Positions may be fractional.
void DrawText(Gray& mask, const std::string& text, float x, float y, float pixelSize, float spacing = 0);
// The same, centred horizontally on cx with the cap height centred vertically on cy.
void DrawTextCentred(Gray& mask, const std::string& text, float cx, float cy, float pixelSize,
                     float spacing = 0);
// The largest pixel size at which the text fits within maxWidth (and maxHeight for its
// ascent + descent), at most limit.
float FitText(const std::string& text, float maxWidth, float maxHeight, float limit, float spacing = 0);
