#include "archive/member_stream.h"
void InitMemberStreams() {}
