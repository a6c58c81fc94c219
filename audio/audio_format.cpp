#include "audio/audio_format.h"

#include "framework/reference_time.h"
#include "platform/kernel.h"

WAVEFORMATEX DefaultPcmFormat() { return VelmoraPcmFormat(44100, 16, 2); }

bool IsValidPcmFormat(const WAVEFORMATEX& format) {
  if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (format.nChannels != 1 && format.nChannels != 2) return false;
  if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
  if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) return false;
  // The true product: a 32-bit product would wrap for rates above 2^30 and accept a byte rate that
  // does not describe the stream.
  if (format.nAvgBytesPerSec != static_cast<uint64_t>(format.nSamplesPerSec) * format.nBlockAlign) return false;
  if (format.cbSize != 0) return false;
  return format.nAvgBytesPerSec != 0;
}

int64_t BytesToMediaTime(int64_t bytes, const WAVEFORMATEX& format) {
  if (format.nAvgBytesPerSec == 0) return 0;
  // The product is taken modulo 2^64 as the platform's 64-bit multiply does; positions that large
  // do not occur in a readable stream.
  const int64_t product = static_cast<int64_t>(static_cast<uint64_t>(bytes) * static_cast<uint64_t>(kUnitsPerSecond));
  return product / static_cast<int64_t>(format.nAvgBytesPerSec);
}

int64_t BytesToStampTime(int64_t bytes, const WAVEFORMATEX& format) {
  const double scaled = static_cast<double>(bytes) * 10000000.0;
  return TruncateToInt64(scaled / static_cast<double>(format.nAvgBytesPerSec));
}

int64_t MediaTimeToByteStart(int64_t time, const WAVEFORMATEX& format) {
  const double value = static_cast<double>(time) * static_cast<double>(format.nAvgBytesPerSec) * 1e-7;
  const int64_t bytes = TruncateToInt64(value);
  if (format.nBlockAlign == 0) return bytes;
  return bytes - bytes % static_cast<int64_t>(format.nBlockAlign);
}

void SwapBytePairs(const uint8_t* source, uint8_t* destination, uint32_t length) {
  _swab(reinterpret_cast<char*>(const_cast<uint8_t*>(source)), reinterpret_cast<char*>(destination),
        static_cast<int>(length));
  if (length % 2 != 0) destination[length - 1] = source[length - 1];
}
