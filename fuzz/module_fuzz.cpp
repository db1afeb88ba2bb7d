// fuzz/module_fuzz.cpp: an input as "system.xm", through the show's music layer: loaded, played
// in a loop and rendered for two seconds with no sound device (the offline output), with status
// queries and channel fades between the pieces as the scenes make them, then stopped and freed.
#include <cstdint>

#include "fuzz_input.h"
#include "platform/music_player.h"

constexpr int PieceFrames = 4800;  // 0.1 s at MusicSampleRate
constexpr int Pieces = 20;

static int16_t Sound[PieceFrames * 2];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* path = [] {
        MIDASstartup();
        if (!MIDASinit() || !MIDASstartBackgroundPlay(0)) __builtin_trap();
        return FuzzInputPath("system.xm");
    }();
    if (!WriteFuzzInput(path, data, size)) return 0;
    const MIDASmodule module = MIDASloadModule(path);
    if (module == nullptr) return 0;
    const MIDASmodulePlayHandle play = MIDASplayModule(module, (size & 1) == 0);
    if (play != 0) {
        for (int piece = 0; piece < Pieces; piece++) {
            RenderMusic(Sound, PieceFrames);
            MIDASplayStatus status;
            MIDASgetPlayStatus(play, &status);
            MIDASfadeMusicChannel(play, static_cast<uint32_t>(piece) % 24,
                                  static_cast<uint32_t>(63 - piece * 3));
            if (MusicModuleStalled()) break;
        }
        if (!MIDASstopModule(play)) __builtin_trap();
    }
    if (!MIDASfreeModule(module)) __builtin_trap();
    return 0;
}
