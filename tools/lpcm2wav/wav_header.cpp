/*
 * Works out how many received bytes one WAV file can hold and lays out the header for them, byte
 * by byte through shifts, so the result does not depend on the host's byte order.
 */
#include "wav_header.h"

#include <cstring>

namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

WavData WavDataOf(uint64_t received, uint16_t blockAlign) {
  WavData data;
  data.tooLarge = received > kMaxWavDataBytes;
  const uint64_t kept = data.tooLarge ? kMaxWavDataBytes : received;
  // A zero blockAlign gives no frames instead of a division by zero; 10 bytes at 4 a frame keep 2
  // frames, 8 bytes.
  data.frames = blockAlign ? kept / blockAlign : 0;
  data.bytes = data.frames * blockAlign;
  return data;
}

void BuildWavHeader(uint8_t (&h)[kWavHeaderSize], const WAVEFORMATEX& f, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The size leaves out the first 8 bytes, hence 44 - 8 = 36, and counts an odd chunk's pad byte:
  // 5 data bytes give 42.
  Put32(h + 4, 36 + dataBytes + (dataBytes & 1));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, WAVE_FORMAT_PCM);
  Put16(h + 22, f.nChannels);
  Put32(h + 24, f.nSamplesPerSec);
  Put32(h + 28, f.nAvgBytesPerSec);
  Put16(h + 32, f.nBlockAlign);
  Put16(h + 34, f.wBitsPerSample);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}
