// show/manifest.cpp: the assets arrive with the scenes that use them; nothing to load yet.
#include "show/manifest.h"
void LoadDemoData() {}
