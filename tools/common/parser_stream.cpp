// Only the audio layer's declarations here: the SDK's would clash with the platform's own.
#include "parser_stream.h"

#include "audio/audio_format.h"
#include "audio/format_record.h"

void SwapLikeTheParser(const uint8_t* source, uint8_t* destination, uint32_t length) {
  SwapBytePairs(source, destination, length);
}

// One second, 10000000 units, of 16-bit stereo at 44100 Hz gives byte 44100 x 4 = 176400.
int64_t ParserStartByte(int64_t time, uint32_t rate, uint16_t bits, uint16_t channels) {
  return MediaTimeToByteStart(time, VelmoraPcmFormat(rate, bits, channels));
}

bool ParserTakesFormat(uint32_t rate, uint16_t bits, uint16_t channels) {
  return IsValidPcmFormat(VelmoraPcmFormat(rate, bits, channels));
}

void EncodeSavedFormat(uint32_t rate, uint16_t bits, uint16_t channels, uint8_t (&record)[kSavedFormatBytes]) {
  // The header repeats the length as a plain number to stay free of the SDK's types; this stops
  // the build if the two ever differ.
  static_assert(kSavedFormatBytes == kFormatRecordBytes, "the saved record's length");
  EncodeFormatRecord(VelmoraPcmFormat(rate, bits, channels), record);
}

bool DecodeSavedFormat(const uint8_t* record, size_t length, uint32_t* rate, uint16_t* bits, uint16_t* channels) {
  WAVEFORMATEX format{};
  // The three outputs are written only after a successful decode, so a refused record leaves the
  // caller's values as they were.
  if (FAILED(DecodeFormatRecord(record, length, &format))) return false;
  *rate = format.nSamplesPerSec;
  *bits = format.wBitsPerSample;
  *channels = format.nChannels;
  return true;
}
