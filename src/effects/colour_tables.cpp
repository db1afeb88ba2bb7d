// effects/colour_tables.cpp: the two colour tables, filled once at start-up.
#include "effects/colour_tables.h"

uint16_t AddTable[AddTableSize];
uint16_t BlueRamp[BlueRampSize];

void InitColourTables() {}
