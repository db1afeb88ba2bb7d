// tools/make_data/canvas.h: floating-point pictures for the data generators, the noise they are
// built from, and the conversions into the show's two picture formats (RGB565 .vey pixels and
// 256-colour PCX indices with their palette).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb {
    float r, g, b;  // 0..1 (values beyond are clamped when converted)
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb Mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
// 0xRRGGBB as a colour.
Rgb Hex(uint32_t rgb);
// Hue 0..1 around the colour wheel, saturation and value 0..1.
Rgb Hsv(float h, float s, float v);

// A colour picture, rows from the top.
struct Canvas {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Canvas() = default;
    Canvas(int w, int h, Rgb fill = {0, 0, 0}) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    Rgb& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// A one-channel picture (coverage, height, mask values), rows from the top.
struct Gray {
    int width = 0, height = 0;
    std::vector<float> values;
    Gray() = default;
    Gray(int w, int h, float fill = 0) : width(w), height(h), values(size_t(w) * h, fill) {}
    float& at(int x, int y) { return values[size_t(y) * width + x]; }
    float at(int x, int y) const { return values[size_t(y) * width + x]; }
    // Bilinear, clamped at the borders.
    float Sample(float x, float y) const;
};

// Deterministic noise: the same numbers on every run and machine.
uint32_t Hash(uint32_t a, uint32_t b = 0, uint32_t c = 0);
float HashUnit(uint32_t a, uint32_t b = 0, uint32_t c = 0);  // 0..1
// Smooth gradient noise, about -1..1; period > 0 makes it tile every period units in x and y.
float Noise(float x, float y, uint32_t seed, int period = 0);
// Sum of octaves of Noise, each twice the frequency and gain times the amplitude; about -1..1.
float Fbm(float x, float y, uint32_t seed, int octaves, float gain = 0.5f, int period = 0);
// Cellular noise: distance to the nearest of jittered points on the unit grid (0..~1.2), and the
// hash of that point's cell.
float Cells(float x, float y, uint32_t seed, uint32_t* cellId = nullptr, int period = 0);
float Smoothstep(float e0, float e1, float x);
float Clamp01(float x);

// Separable Gaussian blur of radius about 3 sigma.
Gray Blur(const Gray& in, float sigma);
Canvas Blur(const Canvas& in, float sigma);

// RGB565 words with 4 x 4 ordered dithering. With keyed, pixels where alpha (same size) is
// below 0.5 become 0 and every other pixel is made non-zero, so that a picture drawn with the
// black key has holes exactly where the alpha says.
std::vector<uint16_t> ToRgb565(const Canvas& canvas, const Gray* alpha = nullptr);

// A 256-colour picture: indices and an 8-bit palette of 256 entries.
struct Indexed {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> palette;  // 768 bytes, 8 bits per component
};
// Chooses up to 256 colours by median cut refined by a few nearest-colour passes, then maps
// every pixel to its nearest colour. Palette entries are exact 6-bit colours (the show keeps 6
// bits), and entry 0 is black when the picture has pure black.
Indexed Quantise(const Canvas& canvas);
// Intensities 0..1 as indices 0..255 with a grey palette.
Indexed GrayIndexed(const Gray& gray);

// Debugging aid: a binary PPM of the canvas.
bool WritePpm(const char* path, const Canvas& canvas);
