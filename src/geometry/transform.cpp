#include "geometry/transform.h"
void InitTransform() {}
