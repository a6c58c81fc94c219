#include "wav_file_writer.h"

#include "wav_header.h"

namespace {
constexpr size_t kBufferSize = 1 << 20;

// Whether the system removes the file when its last handle closes, as it does when the process
// ends in any way (a closed console window, a kill) before Finish.
bool SetDeleteOnClose(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition));
}

bool WriteAll(HANDLE file, const uint8_t* data, size_t length) {
  while (length > 0) {
    DWORD written = 0;
    const DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    length -= written;
  }
  return true;
}
}  // namespace

WavFileWriter::~WavFileWriter() { Abandon(); }

bool WavFileWriter::Open(const std::wstring& path, const WAVEFORMATEX& wave, DWORD& error) {
  target = path;
  format = wave;
  temporary = path + L".part" + std::to_wstring(GetCurrentProcessId());
  file = OwnFile(CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = GetLastError();
    return false;
  }
  // Until Finish, the file goes with the process: whatever ends it leaves no temporary file.
  deleteOnClose = SetDeleteOnClose(file.get(), true);
  uint8_t header[kWavHeaderSize];
  BuildWavHeader(header, format, 0);
  if (!WriteAll(file.get(), header, sizeof(header))) {
    error = GetLastError();
    Abandon();
    return false;
  }
  buffer.reserve(kBufferSize);
  return true;
}

void WavFileWriter::Append(const uint8_t* data, size_t length) {
  std::lock_guard<std::mutex> lock(mutex);
  received += length;
  if (writeError) return;
  buffer.insert(buffer.end(), data, data + length);
  if (buffer.size() >= kBufferSize) Flush();
}

bool WavFileWriter::Flush() {
  if (buffer.empty() || writeError) return writeError == 0;
  if (!WriteAll(file.get(), buffer.data(), buffer.size()))
    writeError = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  buffer.clear();
  return writeError == 0;
}

DWORD WavFileWriter::WriteError() const {
  std::lock_guard<std::mutex> lock(mutex);
  return writeError;
}

uint64_t WavFileWriter::BytesReceived() const {
  std::lock_guard<std::mutex> lock(mutex);
  return received;
}

bool WavFileWriter::Finish(DWORD& error, bool replace) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!file) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  Flush();
  // A RIFF chunk holds at most 4 GiB: more audio cannot be described, and cutting it would lose
  // audio while reporting success.
  const WavData data = WavDataOf(received, format.nBlockAlign);
  if (data.tooLarge && writeError == 0) writeError = ERROR_FILE_TOO_LARGE;
  framesWritten = data.frames;
  const uint64_t dataBytes = data.bytes;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(kWavHeaderSize + dataBytes);
  uint8_t header[kWavHeaderSize];
  BuildWavHeader(header, format, static_cast<uint32_t>(dataBytes));
  LARGE_INTEGER zero = {};
  bool ok = writeError == 0 && SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
  if (ok && (dataBytes & 1)) {
    const uint8_t pad = 0;
    ok = WriteAll(file.get(), &pad, 1);
  }
  ok = ok && SetFilePointerEx(file.get(), zero, nullptr, FILE_BEGIN) && WriteAll(file.get(), header, sizeof(header));
  // The complete file is kept from here on.
  ok = ok && (!deleteOnClose || SetDeleteOnClose(file.get(), false));
  if (!ok) {
    error = writeError ? writeError : GetLastError();
    file.reset();
    DeleteFileW(temporary.c_str());
    return false;
  }
  file.reset();
  if (!MoveFileExW(temporary.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    error = GetLastError();
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

void WavFileWriter::Abandon() {
  if (!file) return;
  file.reset();
  DeleteFileW(temporary.c_str());
}
