// The canonical PCM WAV header (44 bytes, one data chunk) and how much of the audio received a
// WAV file holds: the writer's logic apart from its file, so that the native build tests it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tool_wave_format.h"

constexpr size_t kWavHeaderSize = 44;
// The largest data chunk a WAV file can describe: its RIFF size field has 32 bits, and an odd
// chunk carries a pad byte.
constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - kWavHeaderSize - 1;

// What a WAV file holds of `received` audio bytes: whole frames only (a trailing partial frame
// cannot be played), and no more than kMaxWavDataBytes; `tooLarge` when audio had to be left out
// for that limit.
struct WavData {
  uint64_t frames = 0;
  uint64_t bytes = 0;
  bool tooLarge = false;
};
WavData WavDataOf(uint64_t received, uint16_t blockAlign);

// The header of a file whose data chunk holds `dataBytes`, little-endian as the format has it.
void BuildWavHeader(uint8_t (&header)[kWavHeaderSize], const WAVEFORMATEX& format, uint32_t dataBytes);
