// Only the audio layer's declarations here: the SDK's would clash with the platform's own.
#include "parser_stream.h"

#include "audio/audio_format.h"

void SwapLikeTheParser(const uint8_t* source, uint8_t* destination, uint32_t length) {
  SwapBytePairs(source, destination, length);
}

int64_t ParserStartByte(int64_t time, uint32_t rate, uint16_t bits, uint16_t channels) {
  return MediaTimeToByteStart(time, VelmoraPcmFormat(rate, bits, channels));
}
