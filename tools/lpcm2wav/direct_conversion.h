// The converter's own reading: the input in large pieces, each swapped by the parser's own code and
// appended to the WAV writer, so that the WAV is the one the parser's graph delivers, at the speed
// of the disk and with no registered module.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "converter_options.h"
#include "wav_file_writer.h"

// An even size, so that every piece begins on a byte pair as the parser counts them.
constexpr uint32_t kConversionPieceBytes = 1 << 20;

enum class ConversionEnd { kComplete, kStopped, kReadFailed, kWriteFailed };

// Reads `input` from `startByte` up to `endByte` and appends it, pair-swapped, to `writer`. After
// each piece `carryOn` is asked whether to go on (the progress shows, an interrupt answers false).
// kReadFailed and kWriteFailed come with the Win32 error in `error`.
ConversionEnd ConvertDirectly(const std::wstring& input, uint64_t startByte, uint64_t endByte, WavFileWriter& writer,
                              const std::function<bool()>& carryOn, DWORD& error);

// Moves the complete WAV into place. With --no-overwrite an OUTPUT that another program made
// during the conversion stays, and the conversion fails.
bool SaveOutput(WavFileWriter& writer, const ConverterOptions& options, DWORD& error);
