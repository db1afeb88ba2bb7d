// core/processor.h: what the processor offers to the routines with a packed-integer path.
#pragma once

// The processor has the 64-bit packed integer unit (identification leaf 1, EDX bit 23). Set once
// at start-up; tests assign it to run both arithmetic paths on any machine.
extern bool MmxAvailable;
