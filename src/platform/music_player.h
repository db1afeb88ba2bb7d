// platform/music_player.h: the tracker-module player behind the calls the show makes to its music system.
// The real file plays with libxmp through an SDL audio device; the null file is a test double whose
// play position the test sets and which records the fades it is asked for.
#pragma once
#include <cstdint>

// Opaque handles; zero (nullptr) means failure.
using MIDASmodule = void*;
using MIDASmodulePlayHandle = uint32_t;

// What the player reports: the first three fields are what the show reads. All three come from the
// same rendered tick, the one whose sound is being heard at the time of the query.
struct MIDASplayStatus {
    uint32_t position;  // order position in the song, from 0
    uint32_t pattern;   // pattern number at that position
    uint32_t row;       // row within the pattern, from 0
    uint32_t syncInfo;  // always 0; kept so the record has the library's size
};

// Last-error codes. Every failing call sets one; MIDASgetErrorMessage turns it into a text a person
// can act on.
enum MusicErrorCode : int {
    MusicErrorNone = 0,
    MusicErrorNotStarted,        // a call came before MIDASinit or after MIDASclose
    MusicErrorNoAudio,           // the audio system or device could not be opened
    MusicErrorModuleMissing,     // no file of that name (in any ASCII case) in the working directory
    MusicErrorModuleUnreadable,  // the file exists but cannot be read
    MusicErrorNotModule,         // the file is empty or in no format the player knows
    MusicErrorModuleDamaged,     // a known format whose contents cannot be loaded
    MusicErrorBadHandle,         // a handle that is not the one handed out, or already freed
    MusicErrorBusy,              // a second module loaded or played while one still is
    MusicErrorCount
};

// Sample rate of the output, in sample frames per second, and its layout: stereo, signed 16-bit.
constexpr int MusicSampleRate = 48000;
constexpr int MaxMusicChannels = 64;

bool MIDASstartup();  // resets the library state; never fails
// True: the audio system is up. When no audio system or device can be had (no sound card, no
// sound server, an audio driver that does not exist), the player plays to a silent output that
// consumes the song at the real sample rate instead, so positions and rows advance as if heard;
// MusicFellBackToSilence then tells. The libraries' own complaints about the missing device are
// kept off standard error, since the caller says it in one line of its own.
bool MIDASinit();
bool MIDASstartBackgroundPlay(uint32_t pollRate);   // 0 = default; true: the device plays
MIDASmodule MIDASloadModule(const char* fileName);  // exact name first, then any ASCII case
MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, bool loopSong);
// Fills the status with the place being heard now. Safe from any one thread at a time while the
// audio thread plays; it never waits for the audio thread.
bool MIDASgetPlayStatus(MIDASmodulePlayHandle playHandle, MIDASplayStatus* status);
// Channel 0 .. MaxMusicChannels-1, fade 0 (silent) .. 63 (full volume); larger fades count as 63.
// Takes effect from the next rendered tick. Safe from any thread while the audio thread plays.
bool MIDASfadeMusicChannel(MIDASmodulePlayHandle playHandle, uint32_t channel, uint32_t fade);
bool MIDASstopModule(MIDASmodulePlayHandle playHandle);
bool MIDASfreeModule(MIDASmodule module);
bool MIDASstopBackgroundPlay();
bool MIDASclose();
int MIDASgetLastError();
// A text for the code; for the last error it names the file and the system's reason.
const char* MIDASgetErrorMessage(int errorCode);

// Before MIDASinit: play to the silent output without trying a device (the "nosound" switch).
// MIDASstartup forgets the request.
void RequestSilentMusic();
// Since MIDASinit: the output is silent because no device could be opened, not because it was
// asked for.
bool MusicFellBackToSilence();

// Ticks in a row that give no sample frame before the playing module counts as damaged. Every
// tick of a module that plays lasts 2.5 / BPM seconds, at least 470 sample frames; libxmp renders
// empty ticks only for a module it cannot play (no channels and an order list naming a missing
// pattern), and those would keep the renderer asking for the next tick without end.
constexpr int MaxEmptyMusicTicks = 256;

// Main thread. True once the playing module has given MaxEmptyMusicTicks empty ticks in a row:
// from then on it renders silence and its place stays where it stopped. The last error is then
// MusicErrorModuleDamaged with the module's name, for the show to report as any damaged module.
bool MusicModuleStalled();

// Shared by both files (music_player_errors.cpp): records a failure, with detail (may be nullptr) worked
// into the text where the code's text has a place for it.
// Main thread only (it writes the text).
void SetMusicError(int errorCode, const char* detail);
// The code alone, for the status and fade calls that other threads make; the text is then the
// code's generic one.
void SetMusicErrorCode(int errorCode);

// Real player only. Offline mixing, for tests and renderers whose sound output has no device
// (no background play, or the offline output): renders frameCount stereo sample frames of the
// playing module into out (interleaved, 16-bit). False when a device plays or nothing plays (out
// is then silent).
bool RenderMusic(int16_t* out, int frameCount);
// A song played without loop has reached its end: everything rendered from then on is silence.
bool MusicSongEnded();
// The status of the tick that contains sample frame sampleIndex (counted from MIDASplayModule);
// false when that sample has not been rendered or has left the history.
bool MusicStatusAtSample(uint64_t sampleIndex, MIDASplayStatus* status);
// Offline mixing, for a renderer that mixes ahead of the time its clock has reached: the sample
// frame heard now. MIDASgetPlayStatus then reports the tick containing it (or the last one
// rendered, when it lies beyond). MIDASplayModule forgets it.
void SetHeardMusicSample(uint64_t sample);
// Sample frames rendered since MIDASplayModule.
uint64_t RenderedMusicSamples();

// Null player only: the place MIDASgetPlayStatus reports, the fades it was asked for, and a call
// that should fail with a given error code.
void SetNullPlayStatus(uint32_t position, uint32_t pattern, uint32_t row);
int NullFadeLevel(uint32_t channel);  // last fade asked for, -1 when none
int NullFadeCallCount();              // MIDASfadeMusicChannel calls since MIDASstartup
int NullStatusCallCount();            // MIDASgetPlayStatus calls since MIDASstartup
// The call named (for example "MIDASloadModule") fails with errorCode from now on; nullptr: none.
void SetNullMusicFailure(const char* callName, int errorCode);
// MusicModuleStalled reports a stalled module from now on (true) or not (false).
void SetNullMusicStalled(bool stalled);
// MIDASinit acts as if no audio device could be opened: MusicFellBackToSilence is then true
// unless RequestSilentMusic came first.
void SetNullNoAudioDevice(bool none);
// Names of the calls made since MIDASstartup, separated by blanks (status and fade calls left out).
const char* NullMusicCallLog();
