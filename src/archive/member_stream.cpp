// archive/member_stream.cpp: data files and member streams.
#include "archive/member_stream.h"

#include <cstring>

uint8_t StreamBuffer[StreamBufferSize];

void InitMemberStreams() { std::memset(StreamBuffer, 0, sizeof StreamBuffer); }
void MemberOpen(MemberStream* stream, const char*) { stream->size = 0; stream->pos = 0; }
void MemberRead(MemberStream*, void*, int32_t) {}
void MemberPos(MemberStream* stream, int32_t position) { stream->pos = position; }
void MemberSkip(MemberStream*, int32_t) {}
void MemberClose(MemberStream*) {}
void DataFileOpen(DataFile* file, const char*) { file->kind = DataFileClosed; }
uint32_t DataFileSize(DataFile*) { return 0; }
uint32_t DataFilePos(DataFile*) { return 0; }
void DataFileSeek(DataFile*, uint32_t) {}
void DataFileRead(DataFile*, void*, uint32_t, uint32_t*) {}
void DataFileClose(DataFile*) {}
