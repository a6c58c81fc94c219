// Writes a canonical PCM WAV file (44-byte header, one data chunk) from samples as they arrive.
// The file is written under a temporary name beside the target and only takes the target's name
// when Finish succeeds, so a failed conversion leaves nothing behind.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class WavFileWriter {
 public:
  WavFileWriter() = default;
  ~WavFileWriter();  // abandons an unfinished file
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  // Creates the temporary file; answers false and the Win32 error on failure.
  bool Open(const std::wstring& target, const WAVEFORMATEX& format, DWORD& error);
  // Appends audio bytes; thread-safe. A write failure is kept and reported by Finish.
  void Append(const uint8_t* data, size_t length);
  // Cuts the data to whole frames, writes the final header and moves the file into place.
  bool Finish(DWORD& error);
  void Abandon();

  uint64_t BytesReceived() const;
  uint64_t FramesWritten() const { return framesWritten; }

 private:
  bool Flush();

  std::wstring target;
  std::wstring temporary;
  WAVEFORMATEX format = {};
  HANDLE file = INVALID_HANDLE_VALUE;
  mutable std::mutex mutex;
  std::vector<uint8_t> buffer;
  uint64_t received = 0;
  uint64_t framesWritten = 0;
  DWORD writeError = 0;
};
