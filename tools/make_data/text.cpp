// tools/make_data/text.cpp: FreeType glyphs into coverage masks.
#include "make_data/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#ifndef YRD_FONT_FILE
// An empty default is skipped by the search loop in OpenFont, so a build without a configured path
// simply falls through to the fixed locations.
#define YRD_FONT_FILE ""
#endif

// Library and Face are set by OpenFont and cleared by CloseFont; every measuring and drawing
// function reads Face and does nothing useful while it is null.
static FT_Library Library = nullptr;
static FT_Face Face = nullptr;
static std::string OpenedPath;

const std::string& FontPath() { return OpenedPath; }

bool OpenFont() {
    // After one success, later calls return at once, so the first candidate that loaded stays in
    // use until CloseFont.
    if (Face != nullptr) return true;
    // The path found when the build was configured, then where Debian and its relatives put the
    // face, then a name the environment may give.
    std::vector<std::string> candidates;
    // In this list the environment's name comes first, ahead of the build path and the fixed
    // locations.
    if (const char* env = std::getenv("YRD_FONT")) candidates.emplace_back(env);
    candidates.emplace_back(YRD_FONT_FILE);
    candidates.emplace_back("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    candidates.emplace_back("/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf");
    candidates.emplace_back("/usr/share/fonts/TTF/DejaVuSans-Bold.ttf");
    candidates.emplace_back("/usr/local/share/fonts/DejaVuSans-Bold.ttf");
    // On a failed search Library is shut down and nulled again, so a later call can retry from
    // scratch.
    if (FT_Init_FreeType(&Library) != 0) {
        std::fprintf(stderr, "yrd-make-data: FreeType does not start\n");
        return false;
    }
    for (const std::string& path : candidates) {
        std::error_code error;
        // The error_code overload keeps is_regular_file from throwing on unreadable paths.
        if (path.empty() || !std::filesystem::is_regular_file(path, error)) continue;
        if (FT_New_Face(Library, path.c_str(), 0, &Face) == 0) {
            OpenedPath = path;
            return true;
        }
    }
    std::fprintf(stderr,
                 "yrd-make-data: no DejaVu Sans Bold font found (install fonts-dejavu-core, or "
                 "name the .ttf file in YRD_FONT)\n");
    FT_Done_FreeType(Library);
    Library = nullptr;
    return false;
}

void CloseFont() {
    if (Face != nullptr) FT_Done_Face(Face);
    if (Library != nullptr) FT_Done_FreeType(Library);
    Face = nullptr;
    Library = nullptr;
}

// Sizes are set in 1/64 pixel; glyph positions keep a 1/64 fraction through FT_Set_Transform.
static void SetSize(float pixelSize) {
    // Example: pixelSize 22.3 gives lround(1427.2) = 1427 in 26.6 units; at 72 dpi one point is
    // one pixel.
    FT_Set_Char_Size(Face, 0, FT_F26Dot6(std::lround(pixelSize * 64.0f)), 72, 72);
}

// Walks the glyphs of text, calling visit(glyphIndex, penX) with pen positions in pixels.
template <typename Visit>
static float WalkGlyphs(const std::string& text, float spacing, Visit visit) {
    float pen = 0;
    FT_UInt previous = 0;
    const bool kerning = FT_HAS_KERNING(Face);
    // Each byte is looked up on its own, so multibyte UTF-8 characters are not combined.
    for (unsigned char ch : text) {
        const FT_UInt glyph = FT_Get_Char_Index(Face, ch);
        if (kerning && previous != 0 && glyph != 0) {
            FT_Vector delta;
            FT_Get_Kerning(Face, previous, glyph, FT_KERNING_UNFITTED, &delta);
            pen += float(delta.x) / 64.0f;
        }
        // A glyph that fails to load adds no advance and does not become the kerning partner.
        if (FT_Load_Glyph(Face, glyph, FT_LOAD_NO_HINTING) != 0) continue;
        visit(glyph, pen);
        // linearHoriAdvance is unhinted 16.16, hence the division by 65536.
        pen += float(Face->glyph->linearHoriAdvance) / 65536.0f + spacing;
        previous = glyph;
    }
    // The spacing added after the last glyph is removed: advances 10 and 12 with spacing 2 give 26
    // - 2 = 24.
    return pen - (text.empty() ? 0 : spacing);
}

TextBox MeasureText(const std::string& text, float pixelSize, float spacing) {
    // Ascent and descent start at 0, so with max they never go negative.
    TextBox box{0, 0, 0};
    if (Face == nullptr) return box;
    SetSize(pixelSize);
    box.width = WalkGlyphs(text, spacing, [&](FT_UInt, float) {
        const FT_Glyph_Metrics& m = Face->glyph->metrics;
        box.ascent = std::max(box.ascent, float(m.horiBearingY) / 64.0f);
        box.descent = std::max(box.descent, float(m.height - m.horiBearingY) / 64.0f);
    });
    return box;
}

void DrawText(Gray& mask, const std::string& text, float x, float y, float pixelSize, float spacing) {
    if (Face == nullptr) return;
    SetSize(pixelSize);
    WalkGlyphs(text, spacing, [&](FT_UInt glyph, float pen) {
        const float gx = x + pen;
        // Only the fraction goes into the FreeType shift (0.3 becomes 19/64); the whole pixels go
        // into left and top. The y shift is negated because FreeType's y axis points up while mask
        // rows go down.
        const float fx = gx - std::floor(gx), fy = y - std::floor(y);
        FT_Vector shift{FT_Pos(std::lround(fx * 64.0f)), FT_Pos(-std::lround(fy * 64.0f))};
        FT_Set_Transform(Face, nullptr, &shift);
        if (FT_Load_Glyph(Face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) return;
        // Cleared so the next unrendered load in WalkGlyphs is not shifted.
        FT_Set_Transform(Face, nullptr, nullptr);
        const FT_GlyphSlot slot = Face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int left = int(std::floor(gx)) + slot->bitmap_left;
        const int top = int(std::floor(y)) - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int py = top + int(row);
            if (py < 0 || py >= mask.height) continue;
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int px = left + int(col);
                if (px < 0 || px >= mask.width) continue;
                // Rows are stepped by pitch, which may exceed width.
                const float v = float(bitmap.buffer[row * unsigned(bitmap.pitch) + col]) / 255.0f;
                float& d = mask.at(px, py);
                // Taking the maximum keeps overlapping glyphs and earlier mask contents at or
                // below full coverage.
                d = std::max(d, v);
            }
        }
    });
}

void DrawTextCentred(Gray& mask, const std::string& text, float cx, float cy, float pixelSize,
                     float spacing) {
    const TextBox box = MeasureText(text, pixelSize, spacing);
    // The face's cap height, so lines with and without descenders sit alike.
    const float cap = 0.729f * pixelSize;
    // Example: size 22 gives cap 16.04, so with cy 58 the baseline sits at 66.02.
    DrawText(mask, text, cx - box.width / 2, cy + cap / 2, pixelSize, spacing);
}

float FitText(const std::string& text, float maxWidth, float maxHeight, float limit, float spacing) {
    float size = limit;
    // The loop ends once size is 4 or less: with limit 84 and nothing fitting, 4 is returned
    // without being measured. Without a font every box is zero, so limit is returned.
    while (size > 4) {
        const TextBox box = MeasureText(text, size, spacing);
        if (box.width <= maxWidth && box.ascent + box.descent <= maxHeight) break;
        size -= 1;
    }
    return size;
}
