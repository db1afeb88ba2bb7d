// platform/music_player_xmp.cpp: the music system: libxmp plays the module, the sound output
// (audio_output.h: an audio device at 48 kHz, stereo, 16-bit, or none when rendering offline)
// puts it out.
//
// libxmp is not thread-safe, so the player context has one owner at a time: the main thread while
// it loads and starts the module, the audio thread while the module plays (from the release store
// of Playing until MIDASstopModule has seen the callback out). Everything the other threads learn
// about the playing module goes through atomics: the audio thread publishes one mark per rendered
// tick (first sample, position, pattern, row) and one stamp per device buffer (first sample, time),
// and status queries turn the time into the sample being heard and look its mark up. Fades travel
// the other way as one atomic level per channel. The audio callback never takes a lock of ours.
#include <dirent.h>
#include <sys/stat.h>
#include <xmp.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/audio_output.h"
#include "platform/music_player.h"

constexpr int DeviceBufferFrames = 1024;           // about 21 ms per callback
constexpr int MaxMarks = 4096;                     // ticks of history, over a minute at any XM tempo
constexpr int MaxStamps = 16;                      // device buffers of history
constexpr int MaxTickSamples = XMP_MAX_FRAMESIZE;  // 16-bit values of one rendered tick

// Main thread state.
static bool Initialised = false;             // MIDASinit succeeded, MIDASclose not yet called
static bool BackgroundStarted = false;       // MIDASstartBackgroundPlay succeeded
static bool DeviceLive = false;              // and a device pulls the samples on its own thread
static xmp_context Context = nullptr;        // the loaded module's player, or nullptr
static int ModuleToken = 0;                  // its address is the MIDASmodule handle
static uint32_t PlayCounter = 0;             // hands out distinct play handles
static std::atomic<uint32_t> ActivePlay{0};  // the handle of the playing module, 0 when none
static std::atomic<bool> Playing{false};     // the audio thread owns Context and renders

// Renderer state: the audio thread's while Playing, the main thread's (offline) otherwise.
static int16_t TickSamples[MaxTickSamples];  // the last rendered tick, stereo interleaved
static int TickFrames = 0;                   // sample frames in TickSamples
static int TickUsed = 0;                     // of them already handed out
static bool SongEnded = false;
static bool LoopSong = true;
static int ModuleChannels = 0;
static int AppliedFade[MaxMusicChannels];        // 0..63, as last given to the player
static int EmptyTicks = 0;                       // ticks in a row that gave no sample frame
static bool NoTempo = false;                     // the song starts where the player has no tempo
static std::atomic<bool> Stalled{false};         // MaxEmptyMusicTicks of them came: silence since
static char ModuleDetail[1300];                  // the loaded module's name in quotes, for errors
static std::atomic<uint64_t> RenderedFrames{0};  // sample frames handed out since play began

// Published to every thread.
static std::atomic<uint8_t> RequestedFade[MaxMusicChannels];
struct TickMark {
    std::atomic<uint64_t> firstSample;  // sample frame at which this tick's sound starts
    std::atomic<uint32_t> place;        // position << 16 | pattern << 8 | row
};
static TickMark Marks[MaxMarks];
static std::atomic<uint64_t> MarkCount{0};
struct BufferStamp {
    std::atomic<uint64_t> firstSample;  // first sample frame of the buffer handed to the device
    std::atomic<int64_t> time;          // ns, steady clock, when the device asked for it
};
static BufferStamp Stamps[MaxStamps];
static std::atomic<uint64_t> StampCount{0};
static std::atomic<uint64_t> HeardFloor{0};           // reports never go back in time
static std::atomic<uint64_t> HeardLimit{UINT64_MAX};  // offline: the sample heard now, when set

static int64_t NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static MIDASmodule ModuleHandle() { return &ModuleToken; }

static uint32_t PackPlace(int position, int pattern, int row) {
    return (static_cast<uint32_t>(position) & 0xffu) << 16 | (static_cast<uint32_t>(pattern) & 0xffu) << 8 |
           (static_cast<uint32_t>(row) & 0xffu);
}

static void UnpackPlace(uint32_t place, MIDASplayStatus* status) {
    status->position = place >> 16;
    status->pattern = (place >> 8) & 0xffu;
    status->row = place & 0xffu;
    status->syncInfo = 0;
}

// A fade level 0..63 as the player's channel volume 0..100, to the nearest step (63 is odd, so
// there are no halves).
static int FadeToVolume(int level) { return (level * 100 + 31) / 63; }

static void ApplyFades() {
    for (int channel = 0; channel < ModuleChannels && channel < MaxMusicChannels; channel++) {
        const int level = RequestedFade[channel].load(std::memory_order_relaxed);
        if (level != AppliedFade[channel]) {
            xmp_channel_vol(Context, channel, FadeToVolume(level));
            AppliedFade[channel] = level;
        }
    }
}

// Renders one tick into TickSamples and publishes its mark; false when the song is over.
static bool RenderTick() {
    if (SongEnded) return false;
    if (NoTempo) {
        // The player would divide by the tempo of 0 to size the tick: its mixer then clears a
        // buffer of whatever length the conversion of that quotient gives, none on x86-64 and
        // far past the buffer's end on ARM. The tick is empty, as the player gives it on x86-64.
        TickFrames = TickUsed = 0;
        if (++EmptyTicks >= MaxEmptyMusicTicks) {
            SongEnded = true;
            Stalled.store(true, std::memory_order_release);
        }
        return !SongEnded;
    }
    ApplyFades();
    if (xmp_play_frame(Context) != 0) {
        SongEnded = true;
        return false;
    }
    static xmp_frame_info info;  // large; only the renderer touches it
    xmp_get_frame_info(Context, &info);
    if (!LoopSong && info.loop_count > 0) {
        SongEnded = true;
        return false;
    }
    int values = info.buffer_size / 2;
    if (values > MaxTickSamples) values = MaxTickSamples;
    std::memcpy(TickSamples, info.buffer, static_cast<size_t>(values) * 2);
    TickFrames = values / 2;
    TickUsed = 0;
    EmptyTicks = TickFrames > 0 ? 0 : EmptyTicks + 1;
    if (EmptyTicks >= MaxEmptyMusicTicks) {
        SongEnded = true;
        Stalled.store(true, std::memory_order_release);
        return false;
    }

    const uint64_t index = MarkCount.load(std::memory_order_relaxed);
    TickMark& mark = Marks[index % MaxMarks];
    mark.firstSample.store(RenderedFrames.load(std::memory_order_relaxed), std::memory_order_relaxed);
    mark.place.store(PackPlace(info.pos, info.pattern, info.row), std::memory_order_relaxed);
    MarkCount.store(index + 1, std::memory_order_release);
    return true;
}

static void Mix(int16_t* out, int frames) {
    while (frames > 0) {
        if (TickUsed == TickFrames && !RenderTick()) {
            std::memset(out, 0, static_cast<size_t>(frames) * 4);
            RenderedFrames.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
            return;
        }
        int count = TickFrames - TickUsed;
        if (count > frames) count = frames;
        std::memcpy(out, TickSamples + TickUsed * 2, static_cast<size_t>(count) * 4);
        TickUsed += count;
        out += count * 2;
        frames -= count;
        RenderedFrames.fetch_add(static_cast<uint64_t>(count), std::memory_order_relaxed);
    }
}

static void FillDeviceBuffer(int16_t* out, int frames) {
    if (!Playing.load(std::memory_order_acquire)) {
        std::memset(out, 0, static_cast<size_t>(frames) * 4);
        return;
    }
    const uint64_t index = StampCount.load(std::memory_order_relaxed);
    BufferStamp& stamp = Stamps[index % MaxStamps];
    stamp.firstSample.store(RenderedFrames.load(std::memory_order_relaxed), std::memory_order_relaxed);
    stamp.time.store(NowNanoseconds(), std::memory_order_relaxed);
    StampCount.store(index + 1, std::memory_order_release);
    Mix(out, frames);
}

// The sample frame being heard now, or false before the first one.
static bool HeardSample(uint64_t* sample) {
    uint64_t heard = 0;
    if (Playing.load(std::memory_order_acquire)) {
        const uint64_t count = StampCount.load(std::memory_order_acquire);
        if (count == 0) return false;
        const BufferStamp& stamp = Stamps[(count - 1) % MaxStamps];
        const uint64_t first = stamp.firstSample.load(std::memory_order_relaxed);
        const int64_t time = stamp.time.load(std::memory_order_relaxed);
        // While the device plays one buffer it asks for the next: what is heard trails the buffer
        // just asked for by one buffer, and moves on with the clock until the next request.
        int64_t elapsed = (NowNanoseconds() - time) * MusicSampleRate / 1000000000;
        if (elapsed < 0) elapsed = 0;
        if (elapsed > DeviceBufferFrames) elapsed = DeviceBufferFrames;
        if (first + static_cast<uint64_t>(elapsed) < DeviceBufferFrames) return false;
        heard = first + static_cast<uint64_t>(elapsed) - DeviceBufferFrames;
    } else {
        const uint64_t rendered = RenderedFrames.load(std::memory_order_relaxed);
        if (rendered == 0) return false;
        heard = rendered - 1;
        const uint64_t limit = HeardLimit.load(std::memory_order_relaxed);
        if (limit < heard) heard = limit;
    }
    uint64_t floor = HeardFloor.load(std::memory_order_relaxed);
    while (heard > floor && !HeardFloor.compare_exchange_weak(floor, heard)) {
    }
    *sample = heard > floor ? heard : floor;
    return true;
}

bool MusicStatusAtSample(uint64_t sampleIndex, MIDASplayStatus* status) {
    const uint64_t count = MarkCount.load(std::memory_order_acquire);
    const uint64_t oldest = count > MaxMarks ? count - MaxMarks : 0;
    for (uint64_t index = count; index > oldest; index--) {
        const TickMark& mark = Marks[(index - 1) % MaxMarks];
        if (mark.firstSample.load(std::memory_order_relaxed) <= sampleIndex) {
            const uint32_t place = mark.place.load(std::memory_order_relaxed);
            // The slot may have been reused meanwhile only if the renderer ran a whole history
            // ahead; then the answer is not to be trusted.
            if (MarkCount.load(std::memory_order_acquire) - (index - 1) > MaxMarks) return false;
            if (index == count && sampleIndex >= RenderedFrames.load(std::memory_order_relaxed)) return false;
            UnpackPlace(place, status);
            return true;
        }
    }
    return false;
}

bool MusicSongEnded() { return SongEnded; }

void SetHeardMusicSample(uint64_t sample) { HeardLimit.store(sample, std::memory_order_relaxed); }

bool MusicModuleStalled() {
    if (!Stalled.load(std::memory_order_acquire)) return false;
    SetMusicError(MusicErrorModuleDamaged, ModuleDetail);
    return true;
}

uint64_t RenderedMusicSamples() { return RenderedFrames.load(std::memory_order_relaxed); }

bool RenderMusic(int16_t* out, int frameCount) {
    if (Playing.load(std::memory_order_acquire) || ActivePlay.load() == 0 || Context == nullptr) {
        std::memset(out, 0, static_cast<size_t>(frameCount) * 4);
        return false;
    }
    Mix(out, frameCount);
    return true;
}

bool MIDASstartup() {
    ChooseSilentAudio(false);
    return true;
}

void RequestSilentMusic() { ChooseSilentAudio(true); }

bool MusicFellBackToSilence() { return AudioFellBackToSilence(); }

bool MIDASinit() {
    if (Initialised) return true;
    const char* reason = nullptr;
    if (!StartAudioOutput(&reason)) {
        SetMusicError(MusicErrorNoAudio, reason);
        return false;
    }
    Initialised = true;
    return true;
}

bool MIDASstartBackgroundPlay(uint32_t) {
    if (!Initialised) {
        SetMusicError(MusicErrorNotStarted, nullptr);
        return false;
    }
    if (BackgroundStarted) return true;
    StampCount.store(0);
    const char* reason = nullptr;
    if (!OpenAudioOutput(FillDeviceBuffer, DeviceBufferFrames, &DeviceLive, &reason)) {
        SetMusicError(MusicErrorNoAudio, reason);
        return false;
    }
    BackgroundStarted = true;
    if (DeviceLive && ActivePlay.load() != 0) Playing.store(true, std::memory_order_release);
    return true;
}

static bool AsciiEqualIgnoringCase(const char* a, const char* b) {
    for (;; a++, b++) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

// Finds fileName as given or, failing that, an entry of its folder whose name differs only in
// ASCII case (the first in byte order when several do). False when there is none.
static bool FindModuleFile(const char* fileName, char* path, size_t capacity) {
    struct stat info;
    if (stat(fileName, &info) == 0) {
        std::snprintf(path, capacity, "%s", fileName);
        return true;
    }
    const char* slash = std::strrchr(fileName, '/');
    char folder[1024];
    const char* base = fileName;
    if (slash != nullptr) {
        std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(slash - fileName + 1), fileName);
        base = slash + 1;
    } else {
        std::snprintf(folder, sizeof folder, "./");
    }
    DIR* directory = opendir(folder);
    if (directory == nullptr) return false;
    char best[256] = "";
    while (const dirent* entry = readdir(directory)) {
        if (AsciiEqualIgnoringCase(entry->d_name, base) &&
            (best[0] == '\0' || std::strcmp(entry->d_name, best) < 0)) {
            std::snprintf(best, sizeof best, "%s", entry->d_name);
        }
    }
    closedir(directory);
    if (best[0] == '\0') return false;
    std::snprintf(path, capacity, "%s%s", slash != nullptr ? folder : "", best);
    return true;
}

MIDASmodule MIDASloadModule(const char* fileName) {
    if (!Initialised) {
        SetMusicError(MusicErrorNotStarted, nullptr);
        return nullptr;
    }
    if (Context != nullptr) {
        SetMusicError(MusicErrorBusy, nullptr);
        return nullptr;
    }
    char path[1280];
    if (!FindModuleFile(fileName, path, sizeof path)) {
        SetMusicError(MusicErrorModuleMissing, fileName);
        return nullptr;
    }
    char detail[1400];
    struct stat info;
    const char* reason = nullptr;
    if (stat(path, &info) != 0) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        reason = "not a plain file";
    }
    if (reason != nullptr) {
        std::snprintf(detail, sizeof detail, "\"%s\" (%s)", path, reason);
        SetMusicError(MusicErrorModuleUnreadable, detail);
        return nullptr;
    }
    if (std::FILE* file = std::fopen(path, "rb")) {
        std::fclose(file);
    } else {
        std::snprintf(detail, sizeof detail, "\"%s\" (%s)", path, std::strerror(errno));
        SetMusicError(MusicErrorModuleUnreadable, detail);
        return nullptr;
    }
    xmp_context context = xmp_create_context();
    const int result = xmp_load_module(context, path);
    if (result != 0) {
        if (result == -XMP_ERROR_SYSTEM) {
            std::snprintf(detail, sizeof detail, "\"%s\" (%s)", path, std::strerror(xmp_syserrno()));
            SetMusicError(MusicErrorModuleUnreadable, detail);
        } else {
            std::snprintf(detail, sizeof detail, "\"%s\"", path);
            SetMusicError(result == -XMP_ERROR_LOAD ? MusicErrorModuleDamaged : MusicErrorNotModule, detail);
        }
        xmp_free_context(context);
        return nullptr;
    }
    Context = context;
    std::snprintf(ModuleDetail, sizeof ModuleDetail, "\"%s\"", path);
    return ModuleHandle();
}

MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, bool loopSong) {
    if (!Initialised) {
        SetMusicError(MusicErrorNotStarted, nullptr);
        return 0;
    }
    if (module != ModuleHandle() || Context == nullptr) {
        SetMusicError(MusicErrorBadHandle, nullptr);
        return 0;
    }
    if (ActivePlay.load() != 0) {
        SetMusicError(MusicErrorBusy, nullptr);
        return 0;
    }
    if (xmp_start_player(Context, MusicSampleRate, 0) != 0) {
        SetMusicError(MusicErrorModuleDamaged, "\"system.xm\"");
        return 0;
    }
    xmp_module_info moduleInfo;
    xmp_get_module_info(Context, &moduleInfo);
    ModuleChannels = moduleInfo.mod->chn;
    // The tempo of the order the song starts at, as the player's scan of the module found it: 0
    // when the scan never reached that order (a module without channels whose first order names
    // no pattern).
    xmp_frame_info start;
    xmp_get_frame_info(Context, &start);
    NoTempo = start.bpm <= 0;
    for (int channel = 0; channel < MaxMusicChannels; channel++) {
        RequestedFade[channel].store(63);
        AppliedFade[channel] = 63;
    }
    LoopSong = loopSong;
    SongEnded = false;
    EmptyTicks = 0;
    Stalled.store(false);
    TickFrames = 0;
    TickUsed = 0;
    RenderedFrames.store(0);
    MarkCount.store(0);
    StampCount.store(0);
    HeardFloor.store(0);
    HeardLimit.store(UINT64_MAX);
    PlayCounter = PlayCounter == UINT32_MAX ? 1 : PlayCounter + 1;
    ActivePlay.store(PlayCounter);
    // From here the audio thread owns the player.
    if (DeviceLive) Playing.store(true, std::memory_order_release);
    return PlayCounter;
}

bool MIDASgetPlayStatus(MIDASmodulePlayHandle playHandle, MIDASplayStatus* status) {
    status->position = status->pattern = status->row = status->syncInfo = 0;
    if (playHandle == 0 || playHandle != ActivePlay.load()) {
        SetMusicErrorCode(MusicErrorBadHandle);
        return false;
    }
    uint64_t sample = 0;
    if (!HeardSample(&sample)) return true;  // nothing heard yet: the start of the song
    MusicStatusAtSample(sample, status);
    return true;
}

bool MIDASfadeMusicChannel(MIDASmodulePlayHandle playHandle, uint32_t channel, uint32_t fade) {
    if (playHandle == 0 || playHandle != ActivePlay.load() || channel >= MaxMusicChannels) {
        SetMusicErrorCode(MusicErrorBadHandle);
        return false;
    }
    RequestedFade[channel].store(static_cast<uint8_t>(fade > 63 ? 63 : fade), std::memory_order_relaxed);
    return true;
}

// Takes the player back from the audio thread: once the device lock has been taken and given
// back, no callback is running and every later one sees Playing off.
static void TakePlayerBack() {
    Playing.store(false, std::memory_order_release);
    if (DeviceLive) SyncAudioOutput();
}

bool MIDASstopModule(MIDASmodulePlayHandle playHandle) {
    if (playHandle == 0 || playHandle != ActivePlay.load()) {
        SetMusicError(MusicErrorBadHandle, nullptr);
        return false;
    }
    TakePlayerBack();
    xmp_end_player(Context);
    ActivePlay.store(0);
    return true;
}

bool MIDASfreeModule(MIDASmodule module) {
    if (module != ModuleHandle() || Context == nullptr) {
        SetMusicError(MusicErrorBadHandle, nullptr);
        return false;
    }
    if (ActivePlay.load() != 0) MIDASstopModule(ActivePlay.load());
    xmp_release_module(Context);
    xmp_free_context(Context);
    Context = nullptr;
    return true;
}

bool MIDASstopBackgroundPlay() {
    if (!BackgroundStarted) return true;
    TakePlayerBack();
    CloseAudioOutput();
    BackgroundStarted = false;
    DeviceLive = false;
    return true;
}

// Safe in any state, since the failure path calls it after whatever went wrong.
bool MIDASclose() {
    if (Context != nullptr) MIDASfreeModule(ModuleHandle());
    MIDASstopBackgroundPlay();
    StopAudioOutput();
    Initialised = false;
    return true;
}
