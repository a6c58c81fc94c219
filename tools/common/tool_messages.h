// What the converter and the player say about their files and formats, in the same words.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <string>

// A path or other text for a message: UTF-8.
std::string Utf8Of(const std::wstring& text);
// A system error as a message's last words: "no such file", "access denied", ...
std::string DescribeError(DWORD error);
// "44100 Hz 16-bit stereo".
std::string DescribeFormat(const WAVEFORMATEX& format);
bool IsDirectory(const std::wstring& path);
// Whether the input can be read, and its size; on failure `error` is the whole message:
// "cannot read input 'x.pcm': no such file".
bool ProbeInput(const std::wstring& path, uint64_t& size, std::string& error);
