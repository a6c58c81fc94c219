// The stream's audio format record, its validity rule, and the conversions between byte positions
// and media time (100 ns units) on which stamps, seeking and the duration rest.
#pragma once

#include "platform/wave_format.h"
// The one builder of a PCM record, shared with clients; it builds the WAVEFORMATEX declared above.
#include "include/velmora_pcm_format.h"

constexpr int64_t kUnitsPerSecond = 10000000;

// 44100 Hz, 16 bit, two channels: what every new filter starts with.
WAVEFORMATEX DefaultPcmFormat();

// The first failing rule rejects: PCM tag, 1 or 2 channels, 8 or 16 bits, consistent block
// alignment and byte rate (32-bit product), no extra bytes, a non-zero byte rate.
bool IsValidPcmFormat(const WAVEFORMATEX& format);

// bytes x 10^7 / byte rate in 64-bit integers, truncated: the duration and the current position.
int64_t BytesToMediaTime(int64_t bytes, const WAVEFORMATEX& format);

// The same quotient in doubles, truncated: the stamps of packets.
int64_t BytesToStampTime(int64_t bytes, const WAVEFORMATEX& format);

// time x byte rate x 1e-7 in doubles, truncated, then lowered to a block boundary: where reading
// begins for a segment.
int64_t MediaTimeToByteStart(int64_t time, const WAVEFORMATEX& format);

// Swaps the bytes of every pair from `source` into `destination`. An unpaired final byte is copied
// unchanged, so an odd-length piece keeps the stream's byte rather than leaving it undefined.
void SwapBytePairs(const uint8_t* source, uint8_t* destination, uint32_t length);
