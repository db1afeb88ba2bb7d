// show/scenes_warp.cpp: grid warps with glowing names and titles.
#include "show/scenes_warp.h"

#include <cmath>

#include "core/frame_buffer.h"
#include "core/numbers.h"
#include "core/processor.h"
#include "effects/post_effects.h"
#include "effects/sprite.h"
#include "geometry/fixed.h"
#include "geometry/track.h"
#include "show/manifest.h"
#include "show/random.h"
#include "show/scenes_logo.h"
#include "show/timeline.h"

GridPoint WarpGrid[GridColumns][GridRows];

constexpr int32_t GridSpacing = 16;
constexpr int32_t SourceLastColumn = FrameWidth - 1;
constexpr int32_t SourceLastRow = ViewHeight - 1;

static int32_t Clamp(int32_t value, int32_t last) { return value < 0 ? 0 : (value > last ? last : value); }

static void SetGridPoint(int32_t i, int32_t j, int32_t u, int32_t v) {
    WarpGrid[i][j] = {Clamp(u, SourceLastColumn), Clamp(v, SourceLastRow)};
}

// The sums are formed from left to right as written, so that each point's source pixel is the
// same on every machine.
void UpdateCreditsGrid(int32_t t) {
    const double a = t / 60.0;
    const double b = t / 40.0;
    for (int32_t i = 0; i < GridColumns; i++) {
        for (int32_t j = 0; j < GridRows; j++) {
            const double across = i / 10.0 + a + j / 50.0 + ((40 - i) * (23 - j)) / 160.0;
            const double down = j / 15.0 + b + i / 30.0 + (i * j) / 200.0;
            SetGridPoint(i, j, GridSpacing * i + TruncToInt(30.0 * std::sin(across)),
                         GridSpacing * j + TruncToInt(20.0 * std::cos(down)));
        }
    }
}

// r, sin and cos of a title grid point depend on the point only through dx^2 + dy^2: they are
// worked out once per distance in a pass and looked up by the other points at that distance.
constexpr int32_t TitleDistances = 20 * 20 + 12 * 12 + 1;
struct TitleRing {
    double r, s, c;
};
static TitleRing TitleRings[TitleDistances];
static bool TitleRingDone[TitleDistances];

void UpdateTitleGrid(int32_t t) {
    LeavePackedState();
    const double twist = 0.4 * std::sin(0.0001 * t);
    const double breath = std::sin(0.01 * t) + 1.0;
    for (bool& done : TitleRingDone) done = false;
    for (int32_t i = 0; i < GridColumns; i++) {
        for (int32_t j = 0; j < GridRows; j++) {
            const int32_t dx = i - 20;
            const int32_t dy = j - 11;
            const int32_t distance = dx * dx + dy * dy;
            TitleRing& ring = TitleRings[distance];
            if (!TitleRingDone[distance]) {
                TitleRingDone[distance] = true;
                // At least 20: the scale 130 / r stays finite at the centre.
                ring.r = std::sqrt(static_cast<double>(distance)) * breath + 20.0;
                ring.s = std::sin(twist * ring.r + 0.0001 * t);
                ring.c = std::cos(twist * ring.r + 0.01 * t);
            }
            const double r = ring.r, s = ring.s, c = ring.c;
            SetGridPoint(i, j, RoundHalfEven((s * dx - c * dy) * 130.0 / r + 320.0),
                         RoundHalfEven((c * dx + s * dy) * 130.0 / r + 180.0));
        }
    }
}

void DrawWarp(const uint16_t* source) {
    // The last band holds the view's 8 remaining rows.
    constexpr int32_t bands = GridRows - 1;
    DrawWarpCells(FrameBuffer.pixels, source, &WarpGrid[0][0], GridColumns - 1, bands,
                  ViewHeight - GridSpacing * (bands - 1));
}

// The glow's filter window: 2 to 9 bytes, a new width for every glow drawn.
static int32_t NextGlowWidth() { return 2 + RandomBelow(8); }

struct CreditShowing {
    CreditItem* item;
    int32_t after, before;  // scene ticks; the name shows strictly between them
};
static const CreditShowing CreditWindows[] = {
    {&CreditA, 250, 750},
    {&CreditB, 650, 1150},
    {&CreditC, 1050, 1550},
};

// The white cover withdraws in the order of the mask values over this many ticks.
constexpr int32_t CreditsDissolveTicks = 255;

void DrawCredits() {
    uint16_t* view = FrameBuffer.pixels;
    const int32_t t = SceneTime;
    LeavePackedState();
    UpdateCreditsGrid(t);
    DrawWarp(CreditsBack);
    DrawSprite(view, FrameWidth / 2, ViewHeight / 2, 0, 0, CreditsCentre, SpriteKeyed);
    for (const CreditShowing& showing : CreditWindows) {
        if (t <= showing.after || t >= showing.before) continue;
        CreditItem& item = *showing.item;
        TrackEval(item.track, t, AnimValue.x, AnimValue.y, AnimValue.z);
        const int32_t w = NextGlowWidth();
        BoxFilterLine(item.glowPixels, item.indexed, w, CreditGlowPixels);
        // Moved right by half the window, which the filter smears to the right.
        DrawSprite(view, RoundHalfEvenSaturated(AnimValue.x) + w / 2, RoundHalfEvenSaturated(AnimValue.y), 0,
                   0, item.glow, SpriteKeyedAdd);
    }
    if (t < CreditsDissolveTicks) MaskWipe(view, CreditsMask, 0xFFFF, CreditsDissolveTicks - t, ViewBytes);
}

// The glowing title appears with the second flash.
constexpr int32_t TitleGlowAfter = 780;

struct FlashWindow {
    int32_t after, before;  // the flash runs strictly between these scene ticks
    int32_t start;          // level = 255 - 2 (SceneTime - start)
};
// Each fades out over 128 ticks; the first starts at level 255 at tick 0, the others at 253 one
// tick after their window opens.
static const FlashWindow TitleFlashes[] = {
    {INT32_MIN, 128, 0},
    {780, 908, 780},
    {1175, 1303, 1175},
    {1570, 1698, 1570},
};

void DrawTitle() {
    uint16_t* view = FrameBuffer.pixels;
    const int32_t t = SceneTime;
    LeavePackedState();
    UpdateTitleGrid(t);
    DrawWarp(TitleBack);
    if (t > TitleGlowAfter) {
        const int32_t w = NextGlowWidth();
        BoxFilterLine(TitleGlow.pixels, TitleIndexed, w, TitleGlowPixels);
        DrawSprite(view, FrameWidth / 2 + w / 2, ViewHeight / 2, 0, 0, TitleGlow, SpriteKeyedAdd);
    }
    for (const FlashWindow& flash : TitleFlashes) {
        if (t > flash.after && t < flash.before)
            CrossFade(view, view, WhiteBuffer, 255 - 2 * (t - flash.start), ViewBytes);
    }
}
