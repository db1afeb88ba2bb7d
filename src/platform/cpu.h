// platform/cpu.h: processor features.
#pragma once
// The 64-bit packed integer unit (identification leaf 1, EDX bit 23); false off x86.
bool DetectMmx();
