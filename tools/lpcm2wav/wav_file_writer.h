// Writes a canonical PCM WAV file (44-byte header, one data chunk) from samples as they arrive.
// The file is written under a temporary name beside the target and only takes the target's name
// when Finish succeeds, so a failed conversion leaves nothing behind; until then the system removes
// it when its handle closes, so neither does a process that is ended from outside.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "unique_file.h"

class WavFileWriter {
 public:
  WavFileWriter() = default;
  ~WavFileWriter();  // abandons an unfinished file
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  // Creates the temporary file; answers false and the Win32 error on failure.
  bool Open(const std::wstring& target, const WAVEFORMATEX& format, DWORD& error);
  // Appends audio bytes; thread-safe. After a failed write nothing more is written; WriteError
  // tells it at once and Finish reports it.
  void Append(const uint8_t* data, size_t length);
  // Cuts the data to whole frames, writes the final header and moves the file into place; an
  // existing target is replaced only with `replace` (otherwise Finish fails and the target stays).
  bool Finish(DWORD& error, bool replace = true);
  void Abandon();

  // The Win32 error of the first failed write, 0 while every write succeeded; thread-safe.
  DWORD WriteError() const;

  uint64_t BytesReceived() const;
  uint64_t FramesWritten() const { return framesWritten; }

 private:
  bool Flush();

  std::wstring target;
  std::wstring temporary;
  WAVEFORMATEX format = {};
  UniqueFile file;
  mutable std::mutex mutex;
  std::vector<uint8_t> buffer;
  uint64_t received = 0;
  uint64_t framesWritten = 0;
  DWORD writeError = 0;
  bool deleteOnClose = false;  // the system removes the temporary file when its handle closes
};
