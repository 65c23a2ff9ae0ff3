#pragma once
// Free helpers that every reader uses to make, measure, duplicate and copy streams.

#include "io/SCIOStreamInf.h"

class SCFileSpec;

// A new, open SCIOFileStream over the file in the given fopen mode; null (nothing left over) when
// initializing or opening fails. Owned by the caller (closeAndDeleteStream).
SCIOStreamInf* openFileStream(const SCFileSpec& fileSpec, const char* mode);
// openFileStream with mode "rb": the stream for image, world and metadata files.
SCIOStreamInf* openFileStreamForRead(const SCFileSpec& fileSpec);
// A new, open SCIODynamicMemStream of 4096 bytes growing by 1.6; null on failure.
SCIOStreamInf* openDynamicMemStream();

// Closes and deletes the stream and clears the pointer; returns the close status (0 when the
// pointer was null).
SCStatus closeAndDeleteStream(SCIOStreamInf*& stream);

// The stream's size in bytes (the position of its end); the position is kept. -1 when the stream
// cannot tell or seek.
int64_t getStreamSize(SCIOStreamInf& stream);

// A copy of the stream owned by the caller. The copy of a closed stream is closed; the copy of an
// open stream is open at the same position. Null on failure.
SCIOStreamInf* duplicateStream(SCIOStreamInf& stream);

// Copies count bytes from the source's position to the destination's position, moving at most
// 65536 bytes per read. Returns 0 when count bytes were copied or the source ended first; the
// source's last error after a short read that is not at its end; the destination's last error when
// it writes short, except 11 and 4 (EAGAIN, EINTR: try again), after which the rest is written
// again. A short transfer whose stream reports last error 0 gives 1, never success; 8 when the
// copy buffer cannot be allocated.
[[nodiscard]] SCStatus copyStream(SCIOStreamInf& destination, SCIOStreamInf& source, int64_t count);
