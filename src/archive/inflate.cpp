#include "archive/inflate.h"
void InitInflate() {}
