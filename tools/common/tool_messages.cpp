/*
 * Puts paths, Win32 errors and wave formats into words for messages, and tests whether an input
 * can be read. ProbeInput ties the helpers together: it rules out a directory, opens the file,
 * measures it and reads a byte, and words a refusal with Utf8Of and DescribeError. Its `size` is
 * written only on success.
 */
#include "tool_messages.h"

#include "unique_file.h"

std::string Utf8Of(const std::wstring& text) {
  // A length of -1 makes the count include the terminator: "abc" gives 4, so the string gets 3
  // characters.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
  return out;
}

std::string DescribeError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return "no such file";
    case ERROR_PATH_NOT_FOUND: return "no such directory";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_SHARING_VIOLATION: return "the file is in use";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case ERROR_WRITE_PROTECT: return "the medium is write-protected";
    case ERROR_FILE_TOO_LARGE: return "more audio than a WAV file can hold (4 GiB)";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "it exists (and --no-overwrite was given)";
    default: break;
  }
  char text[256] = {};
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                     sizeof(text), nullptr)) {
    // System texts end in a full stop and a line break; both go, so that the words can close a
    // one-line message.
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
    return s;
  }
  return "error " + std::to_string(error);
}

std::string DescribeFormat(const WAVEFORMATEX& f) {
  return std::to_string(f.nSamplesPerSec) + " Hz " + std::to_string(f.wBitsPerSample) + "-bit " +
         (f.nChannels == 1 ? "mono" : "stereo");
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ProbeInput(const std::wstring& path, uint64_t& size, std::string& error) {
  // CreateFileW without backup semantics refuses a directory as "access denied", which would
  // mislead, so this test comes first.
  if (IsDirectory(path)) {
    error = "cannot read input '" + Utf8Of(path) + "': it is a directory";
    return false;
  }
  const UniqueFile file = OwnFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = "cannot read input '" + Utf8Of(path) + "': " + DescribeError(GetLastError());
    return false;
  }
  LARGE_INTEGER length = {};
  uint8_t probe = 0;
  DWORD got = 0;
  // Opening does not prove that reading works: a locked range fails only at ReadFile. An empty
  // file asks for 0 bytes and passes.
  const bool ok =
      GetFileSizeEx(file.get(), &length) && ReadFile(file.get(), &probe, length.QuadPart ? 1 : 0, &got, nullptr);
  // Taken at once, since the calls that build the message may replace the thread's last error.
  const DWORD readError = GetLastError();
  if (!ok) {
    error = "cannot read input '" + Utf8Of(path) + "': " + DescribeError(readError);
    return false;
  }
  size = static_cast<uint64_t>(length.QuadPart);
  return true;
}
