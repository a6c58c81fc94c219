// A stream of more than 4 GiB through the platform's asynchronous file source. The file is sparse:
// its length is set without writing, and only its last 2 MiB hold data, so it costs no disk to
// speak of. The duration must come from the full 64-bit length, and a seek to a time past 4 GiB
// must deliver the bytes of that very position, swapped, stamped from the segment's start.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_test_kit.h"
#include "velmora_lpcm.h"

namespace {

using graphkit::Recording;

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new graphkit::GraphEnvironment);

constexpr LONGLONG kFourGiB = 4LL * 1024 * 1024 * 1024;
constexpr LONGLONG kTailBytes = 2 * 1024 * 1024;
constexpr LONGLONG kFileBytes = kFourGiB + kTailBytes;
constexpr DWORD kBytesPerSecond = 176400;  // the parser's default: 44100 Hz, 16 bit, stereo

// The byte at `position` of the file's data region: a pattern that differs at every offset within
// a piece and from piece to piece, so a piece from the wrong place cannot pass.
uint8_t PatternAt(LONGLONG position) { return static_cast<uint8_t>((position * 7 + (position >> 10)) % 253); }

// A file of kFileBytes whose first 4 GiB are a hole and whose tail holds the pattern.
class SparseStreamFile {
 public:
  SparseStreamFile() {
    wchar_t directory[MAX_PATH];
    GetTempPathW(MAX_PATH, directory);
    path = std::wstring(directory) + L"velmora-long-" + std::to_wstring(GetCurrentProcessId()) + L".pcm";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD returned = 0;
    // Where the file system knows sparse files; elsewhere the hole is left unwritten all the same.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    std::vector<uint8_t> tail(kTailBytes);
    for (LONGLONG i = 0; i < kTailBytes; ++i) tail[i] = PatternAt(kFourGiB + i);
    LARGE_INTEGER at;
    at.QuadPart = kFourGiB;
    DWORD written = 0;
    ready = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
            WriteFile(file, tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr) && written == tail.size();
    LARGE_INTEGER size;
    ready = ready && GetFileSizeEx(file, &size) && size.QuadPart == kFileBytes;
    CloseHandle(file);
  }
  ~SparseStreamFile() { DeleteFileW(path.c_str()); }
  std::wstring path;
  bool ready = false;
};

// Where reading begins for a segment that starts at `time`: time x byte rate x 1e-7 in doubles,
// truncated, lowered to the 4-byte block.
LONGLONG ByteStartOf(LONGLONG time) {
  const LONGLONG bytes = static_cast<LONGLONG>(static_cast<double>(time) * static_cast<double>(kBytesPerSecond) * 1e-7);
  return bytes - bytes % 4;
}

TEST(LongStreamGraphTest, ASeekPast4GiBDeliversTheBytesOfThatPositionWithTheirStamps) {
  SparseStreamFile file;
  ASSERT_TRUE(file.ready) << "the sparse file could not be made";
  Recording recording;
  ParserGraph graph;
  ASSERT_EQ(S_OK, graph.Build(file.path, nullptr, &recording)) << graph.Failure();

  // The duration comes from all 64 bits of the length.
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, graph.Seeking()->GetDuration(&duration));
  EXPECT_EQ(kFileBytes * 10000000 / kBytesPerSecond, duration);
  EXPECT_GT(duration, 4 * 60 * 60 * 10000000LL) << "more than four hours of audio";

  // A time whose segment begins 1 MiB past 4 GiB.
  const LONGLONG target = kFourGiB + 1024 * 1024;
  LONGLONG time = target * 10000000 / kBytesPerSecond;
  while (ByteStartOf(time) < target) ++time;
  const LONGLONG begin = ByteStartOf(time);
  ASSERT_GE(begin, kFourGiB);
  ASSERT_LT(begin, kFileBytes - 8 * 1024);

  LONGLONG current = time;
  ASSERT_TRUE(SUCCEEDED(graph.Seeking()->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr,
                                                      AM_SEEKING_NoPositioning)));
  ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph));
  ASSERT_EQ(S_OK, graph.Control()->Stop());

  // From the seek position to the end of the file, every byte pair swapped.
  const std::vector<uint8_t> delivered = recording.Bytes();
  ASSERT_EQ(static_cast<size_t>(kFileBytes - begin), delivered.size());
  size_t wrong = 0;
  for (size_t i = 0; i + 1 < delivered.size(); i += 2) {
    if (delivered[i] != PatternAt(begin + i + 1) || delivered[i + 1] != PatternAt(begin + i)) ++wrong;
  }
  EXPECT_EQ(0u, wrong) << "byte pairs not the swapped stream of their position";

  // Stamped from the segment's start: the first piece at 0, each later one at its byte's time.
  const std::vector<graphkit::DeliveredSample> samples = recording.Samples();
  ASSERT_GE(samples.size(), 3u);
  EXPECT_EQ(0, samples[0].start);
  EXPECT_EQ(1, samples[0].stop);
  for (size_t k = 1; k < samples.size(); ++k) {
    const LONGLONG position = begin + static_cast<LONGLONG>(samples[k].offset);
    const REFERENCE_TIME expected = graphkit::StampOf(position, kBytesPerSecond) - time;
    ASSERT_EQ(expected, samples[k].start) << "piece " << k << " at byte " << position;
    ASSERT_EQ(expected + 1, samples[k].stop) << "piece " << k;
  }
}

}  // namespace
