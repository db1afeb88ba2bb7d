#include "effects/colour_tables.h"
void InitColourTables() {}
