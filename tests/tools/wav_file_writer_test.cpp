// The converter's WAV writer in process: the canonical file it leaves, the whole frames it keeps,
// and that nothing but a finished file ever takes the target's name.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "graph_test_kit.h"
#include "wav_file_writer.h"

namespace {

using graphkit::ReadFileBytes;
using graphkit::WriteFileBytes;

std::vector<uint8_t> Bytes(size_t count, uint8_t first) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

using graphkit::ExpectCanonicalWav;

class WavFileWriterTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch.Created()); }

  const graphkit::ScratchDirectory scratch{L"wav writer"};
  const std::wstring target = scratch.Path() + L"out file.wav";
};

// Appended pieces of any size become whole frames: a trailing partial frame is cut, an odd number
// of data bytes gets its pad byte.
TEST_F(WavFileWriterTest, FinishLeavesACanonicalFileOfTheWholeFrames) {
  const struct {
    const char* name;
    WAVEFORMATEX format;
    std::vector<size_t> pieces;
    size_t dataBytes;
  } cases[] = {
      {"16-bit stereo in uneven pieces", VelmoraPcmFormat(44100, 16, 2), {1, 1023, 3000, 72}, 4096},
      {"16-bit stereo with a partial last frame", VelmoraPcmFormat(48000, 16, 2), {4096, 3}, 4096},
      {"8-bit mono, odd length", VelmoraPcmFormat(8000, 8, 1), {8001}, 8001},
      {"8-bit stereo, one byte short of a frame", VelmoraPcmFormat(11025, 8, 2), {1}, 0},
      {"nothing appended", VelmoraPcmFormat(22050, 16, 1), {}, 0},
      // More than the writer buffers before it writes.
      {"16-bit mono, several megabytes", VelmoraPcmFormat(11025, 16, 1), {3 << 20, 5}, (3 << 20) + 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> appended;
    WavFileWriter writer;
    DWORD error = 0;
    ASSERT_TRUE(writer.Open(target, c.format, error)) << error;
    for (size_t piece : c.pieces) {
      const std::vector<uint8_t> bytes = Bytes(piece, static_cast<uint8_t>(appended.size()));
      writer.Append(bytes.data(), bytes.size());
      appended.insert(appended.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(appended.size(), writer.BytesReceived());
    ASSERT_TRUE(writer.Finish(error)) << error;
    EXPECT_EQ(c.dataBytes / c.format.nBlockAlign, writer.FramesWritten());

    std::vector<uint8_t> wav;
    ASSERT_TRUE(ReadFileBytes(target, wav));
    ExpectCanonicalWav(wav, c.format, std::vector<uint8_t>(appended.begin(), appended.begin() + c.dataBytes));
    EXPECT_EQ(std::vector<std::wstring>{target}, scratch.FilesOtherThan({})) << "only the WAV is left";
    DeleteFileW(target.c_str());
  }
}

TEST_F(WavFileWriterTest, AnExistingTargetStaysAsItWasUntilFinishReplacesIt) {
  const std::vector<uint8_t> previous(1000, 0x5A);
  ASSERT_TRUE(WriteFileBytes(target, previous));
  const WAVEFORMATEX format = VelmoraPcmFormat(8000, 16, 1);
  const std::vector<uint8_t> audio = Bytes(64, 1);
  WavFileWriter writer;
  DWORD error = 0;
  ASSERT_TRUE(writer.Open(target, format, error)) << error;
  writer.Append(audio.data(), audio.size());

  std::vector<uint8_t> before;
  ASSERT_TRUE(ReadFileBytes(target, before));
  EXPECT_EQ(previous, before);
  ASSERT_TRUE(writer.Finish(error)) << error;
  std::vector<uint8_t> after;
  ASSERT_TRUE(ReadFileBytes(target, after));
  ExpectCanonicalWav(after, format, audio);
}

// A writer that is not finished is abandoned, or destroyed, with audio written.
void WriteUnfinished(const std::wstring& target, bool abandon) {
  const std::vector<uint8_t> audio = Bytes(4096, 0);
  WavFileWriter writer;
  DWORD error = 0;
  ASSERT_TRUE(writer.Open(target, VelmoraPcmFormat(44100, 16, 2), error)) << error;
  writer.Append(audio.data(), audio.size());
  if (abandon) writer.Abandon();
}

TEST_F(WavFileWriterTest, AnUnfinishedFileLeavesNoFile) {
  for (bool abandon : {false, true}) {
    SCOPED_TRACE(abandon ? "abandoned" : "destroyed");
    ASSERT_NO_FATAL_FAILURE(WriteUnfinished(target, abandon));
    EXPECT_EQ(std::vector<std::wstring>{}, scratch.FilesOtherThan({}));
  }
}

TEST_F(WavFileWriterTest, AnUnfinishedFileLeavesAnExistingTargetAsItWas) {
  const std::vector<uint8_t> previous(100, 0xAB);
  ASSERT_TRUE(WriteFileBytes(target, previous));
  for (bool abandon : {false, true}) {
    SCOPED_TRACE(abandon ? "abandoned" : "destroyed");
    ASSERT_NO_FATAL_FAILURE(WriteUnfinished(target, abandon));
    std::vector<uint8_t> left;
    ASSERT_TRUE(ReadFileBytes(target, left));
    EXPECT_EQ(previous, left);
    EXPECT_EQ(std::vector<std::wstring>{target}, scratch.FilesOtherThan({}));
  }
}

TEST_F(WavFileWriterTest, OpenInAMissingDirectoryFailsWithTheSystemsReason) {
  WavFileWriter writer;
  DWORD error = 0;
  EXPECT_FALSE(writer.Open(scratch.Path() + L"missing\\out.wav", VelmoraPcmFormat(8000, 8, 1), error));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), error);
  EXPECT_EQ(std::vector<std::wstring>{}, scratch.FilesOtherThan({}));
}

// The target is a directory: the finished file cannot take its name, so Finish fails, removes the
// file it wrote and leaves the directory alone.
TEST_F(WavFileWriterTest, AFinishThatCannotTakeTheTargetsNameFailsAndRemovesItsFile) {
  ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
  const std::vector<uint8_t> audio = Bytes(400, 0);
  WavFileWriter writer;
  DWORD error = 0;
  ASSERT_TRUE(writer.Open(target, VelmoraPcmFormat(8000, 16, 1), error)) << error;
  writer.Append(audio.data(), audio.size());
  EXPECT_FALSE(writer.Finish(error));
  EXPECT_NE(0u, error);
  EXPECT_EQ(std::vector<std::wstring>{}, scratch.FilesOtherThan({}));
  EXPECT_TRUE(RemoveDirectoryW(target.c_str())) << "the directory is left as it was, empty";
}

// The files in `directory` (a path ending with a backslash), the marker of a small disk left out.
std::vector<std::wstring> FilesIn(const std::wstring& directory) {
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((directory + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L".." && name != L".small-disk") files.push_back(directory + name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return files;
}

// A full disk: the first failed write is told at once, nothing more is written, Finish fails
// with the disk's error and removes its file, and an existing target stays as it was.
TEST_F(WavFileWriterTest, AFullDiskIsToldAtTheFirstFailedWriteAndLeavesNothing) {
  const std::wstring disk = WindowsPathOf(SMALL_DISK_PATH) + L"\\";
  if (GetFileAttributesW((disk + L".small-disk").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "no 1 MiB disk at " << SMALL_DISK_PATH << " (tests/graph/small_disk.sh mounts one as root)";
  const std::wstring full = disk + L"out file.wav";
  const std::vector<uint8_t> previous(1000, 0x5A);
  ASSERT_TRUE(WriteFileBytes(full, previous));
  WavFileWriter writer;
  DWORD error = 0;
  ASSERT_TRUE(writer.Open(full, VelmoraPcmFormat(44100, 16, 2), error)) << error;
  const std::vector<uint8_t> piece = Bytes(64 << 10, 0);
  size_t appended = 0;
  // 1 MiB of disk: well before 4 MiB a write fails.
  while (writer.WriteError() == 0 && appended < (4u << 20)) {
    writer.Append(piece.data(), piece.size());
    appended += piece.size();
  }
  const DWORD failure = writer.WriteError();
  EXPECT_TRUE(failure == ERROR_DISK_FULL || failure == ERROR_HANDLE_DISK_FULL) << failure;
  EXPECT_LT(appended, 4u << 20);
  writer.Append(piece.data(), piece.size());
  EXPECT_EQ(failure, writer.WriteError()) << "the first failure is kept";

  EXPECT_FALSE(writer.Finish(error));
  EXPECT_EQ(failure, error);
  EXPECT_EQ(std::vector<std::wstring>{full}, FilesIn(disk)) << "no temporary file is left";
  std::vector<uint8_t> left;
  ASSERT_TRUE(ReadFileBytes(full, left));
  EXPECT_EQ(previous, left);
  DeleteFileW(full.c_str());
}

// Without `replace`, a target that exists when the file is complete stays, and the file goes.
TEST_F(WavFileWriterTest, AFinishThatMayNotReplaceKeepsAnExistingTarget) {
  const WAVEFORMATEX format = VelmoraPcmFormat(8000, 16, 1);
  const std::vector<uint8_t> audio = Bytes(64, 1);
  for (bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "the target exists" : "no target");
    const std::vector<uint8_t> previous(100, 0xAB);
    WavFileWriter writer;
    DWORD error = 0;
    ASSERT_TRUE(writer.Open(target, format, error)) << error;
    writer.Append(audio.data(), audio.size());
    // It appears while the conversion runs, as another program may make it.
    if (exists) {
      ASSERT_TRUE(WriteFileBytes(target, previous));
    }
    std::vector<uint8_t> after;
    if (exists) {
      EXPECT_FALSE(writer.Finish(error, false));
      EXPECT_TRUE(error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) << error;
      ASSERT_TRUE(ReadFileBytes(target, after));
      EXPECT_EQ(previous, after);
    } else {
      ASSERT_TRUE(writer.Finish(error, false)) << error;
      ASSERT_TRUE(ReadFileBytes(target, after));
      ExpectCanonicalWav(after, format, audio);
    }
    EXPECT_EQ(std::vector<std::wstring>{target}, scratch.FilesOtherThan({}));
    DeleteFileW(target.c_str());
  }
}

// Samples arrive on the parser's delivery thread while the converter reads the count: appends from
// two threads at once lose no piece and split none.
TEST_F(WavFileWriterTest, AppendsFromTwoThreadsKeepEveryFrameWhole) {
  const WAVEFORMATEX format = VelmoraPcmFormat(44100, 16, 2);
  constexpr int kFramesPerThread = 20000;
  WavFileWriter writer;
  DWORD error = 0;
  ASSERT_TRUE(writer.Open(target, format, error)) << error;
  // Each frame names its thread and its index, so the file shows where every frame went.
  auto append = [&writer](uint8_t thread) {
    for (int i = 0; i < kFramesPerThread; ++i) {
      const uint8_t frame[4] = {thread, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                static_cast<uint8_t>(i >> 16)};
      writer.Append(frame, sizeof(frame));
    }
  };
  std::thread first(append, uint8_t{1});
  std::thread second(append, uint8_t{2});
  first.join();
  second.join();
  ASSERT_TRUE(writer.Finish(error)) << error;
  ASSERT_EQ(2u * kFramesPerThread, writer.FramesWritten());

  std::vector<uint8_t> wav;
  ASSERT_TRUE(ReadFileBytes(target, wav));
  ASSERT_EQ(44u + 2 * 4 * kFramesPerThread, wav.size());
  int next[3] = {0, 0, 0};
  for (size_t at = 44; at < wav.size(); at += 4) {
    const uint8_t thread = wav[at];
    ASSERT_TRUE(thread == 1 || thread == 2) << "a split frame at byte " << at;
    const int index = wav[at + 1] | (wav[at + 2] << 8) | (wav[at + 3] << 16);
    ASSERT_EQ(next[thread], index) << "thread " << int{thread} << "'s frames out of order at byte " << at;
    ++next[thread];
  }
}

}  // namespace
