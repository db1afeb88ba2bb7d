#pragma once
void InitMemberStreams();
