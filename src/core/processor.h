// core/processor.h: what the processor offers to the routines with a packed-integer path.
#pragma once

// The processor has the 64-bit packed integer unit (identification leaf 1, EDX bit 23). Set once
// at start-up; tests assign it to run both arithmetic paths on any machine.
extern bool MmxAvailable;

// Called where floating-point work follows routines that may have run a packed path. Our packed
// paths use vector registers that the floating-point unit does not share, so there is no state
// to hand back; the call marks the places where the order matters.
inline void LeavePackedState() {}

// Routines with a 256-bit path take it only while this is set (it is, from program start).
// Tests clear it so that the 128-bit paths also run over whole inputs on processors that have
// the wider registers. The two paths give the same results.
extern bool WideVectorsAllowed;

// WideVectorsAllowed and the processor has the 256-bit integer instructions (AVX2) with the
// system saving their registers; the processor is asked once. False off x86-64.
bool WideVectorsUsable();

// Routines with a 512-bit path take it only while this is set (it is, from program start) and
// WideVectorsUsable() holds. Tests clear it so that the 256-bit paths also run on processors
// that have the widest registers. The paths give the same results.
extern bool Vectors512Allowed;

// Vectors512Allowed, WideVectorsUsable(), and the processor has the 512-bit integer
// instructions on bytes and words in every register width (AVX-512 F, BW and VL) with the
// system saving their registers. False off x86-64.
bool Vectors512Usable();
