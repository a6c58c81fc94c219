/*
 * Copies a byte range of the input into the WAV writer piece by piece, swapping each on the way.
 * ConvertDirectly only appends, whatever its outcome; SaveOutput is the separate step that
 * finishes the writer, so it has to follow a conversion whose result is to be kept.
 */
#include "direct_conversion.h"

#include <algorithm>
#include <vector>

#include "parser_stream.h"
#include "unique_file.h"

ConversionEnd ConvertDirectly(const std::wstring& input, uint64_t startByte, uint64_t endByte, WavFileWriter& writer,
                              const std::function<bool()>& carryOn, DWORD& error) {
  const UniqueFile file = OwnFile(CreateFileW(input.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    error = GetLastError();
    return ConversionEnd::kReadFailed;
  }
  std::vector<uint8_t> piece(kConversionPieceBytes), swapped(kConversionPieceBytes);
  LARGE_INTEGER offset;
  offset.QuadPart = static_cast<LONGLONG>(startByte);
  ConversionEnd end = ConversionEnd::kComplete;
  if (!SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN)) {
    error = GetLastError();
    end = ConversionEnd::kReadFailed;
  }
  // `end` is part of the loop's condition, so a failed seek reads nothing. An empty range reads
  // nothing either and counts as complete.
  for (uint64_t at = startByte; end == ConversionEnd::kComplete && at < endByte;) {
    const DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(kConversionPieceBytes, endByte - at));
    DWORD got = 0;
    if (!ReadFile(file.get(), piece.data(), wanted, &got, nullptr)) {
      error = GetLastError();
      end = ConversionEnd::kReadFailed;
      break;
    }
    // The file became shorter since it was measured: what is there is the stream.
    if (got == 0) break;
    SwapLikeTheParser(piece.data(), swapped.data(), got);
    writer.Append(swapped.data(), got);
    at += got;
    // The write error is looked at before `carryOn`, so a failure is not reported as a stop. A
    // refusal after the last piece still answers kStopped.
    if ((error = writer.WriteError()) != 0) end = ConversionEnd::kWriteFailed;
    else if (!carryOn()) end = ConversionEnd::kStopped;
  }
  return end;
}

bool SaveOutput(WavFileWriter& writer, const ConverterOptions& options, DWORD& error) {
  return writer.Finish(error, !options.noOverwrite);
}
