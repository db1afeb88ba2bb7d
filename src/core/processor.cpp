// core/processor.cpp: the processor flag, false until start-up has asked the processor.
#include "core/processor.h"

bool MmxAvailable = false;
