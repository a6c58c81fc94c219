// The converter's own reading in process: the pieces it reads and swaps, how it stops, and what it
// does with an OUTPUT that appears while it converts. The hook between pieces is where a test holds
// the conversion in its window.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "direct_conversion.h"
#include "graph_test_kit.h"

namespace {

using graphkit::ReadFileBytes;
using graphkit::WriteFileBytes;

class DirectConversionTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch.Created()); }

  const graphkit::ScratchDirectory scratch{L"direct conversion"};
  const std::wstring input = scratch.Path() + L"input.pcm";
  const std::wstring target = scratch.Path() + L"out file.wav";
};

// Every piece is swapped by pairs counted from where reading starts, across the pieces' seams, up
// to the end it was given; the hook is asked once a piece.
TEST_F(DirectConversionTest, ThePiecesAreTheStreamSwappedFromTheStartByte) {
  const struct {
    const char* name;
    size_t bytes;
    uint64_t startByte;
    uint64_t endByte;  // 0: the input's size
    int pieces;
  } cases[] = {
      {"empty", 0, 0, 0, 0},
      {"one short piece", 4001, 0, 0, 1},
      {"exactly one piece", kConversionPieceBytes, 0, 0, 1},
      {"three pieces and an odd byte", 2 * kConversionPieceBytes + 4097, 0, 0, 3},
      {"from an odd byte", 2 * kConversionPieceBytes + 1010, 1001, 0, 3},
      {"an end short of the file's", 2 * kConversionPieceBytes, 2, kConversionPieceBytes + 6, 2},
  };
  const WAVEFORMATEX format = VelmoraPcmFormat(8000, 8, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> stream = graphkit::MakeStream(c.bytes, 5);
    ASSERT_TRUE(WriteFileBytes(input, stream));
    const uint64_t end = c.endByte ? c.endByte : c.bytes;
    WavFileWriter writer;
    DWORD error = 0;
    ASSERT_TRUE(writer.Open(target, format, error)) << error;
    int asked = 0;
    EXPECT_EQ(ConversionEnd::kComplete, ConvertDirectly(input, c.startByte, end, writer, [&] {
                ++asked;
                return true;
              }, error));
    EXPECT_EQ(c.pieces, asked);
    ASSERT_TRUE(writer.Finish(error)) << error;
    std::vector<uint8_t> wav;
    ASSERT_TRUE(ReadFileBytes(target, wav));
    graphkit::ExpectCanonicalWav(
        wav, format, graphkit::Swapped(std::vector<uint8_t>(stream.begin() + c.startByte, stream.begin() + end)));
    DeleteFileW(target.c_str());
  }
}

// An interrupt between pieces stops at once; an input that cannot be read ends the conversion with
// the system's error.
TEST_F(DirectConversionTest, AStopOrAFailedReadEndsTheConversion) {
  const std::vector<uint8_t> stream = graphkit::MakeStream(3 * kConversionPieceBytes, 9);
  ASSERT_TRUE(WriteFileBytes(input, stream));
  const WAVEFORMATEX format = VelmoraPcmFormat(44100, 16, 2);
  {
    WavFileWriter writer;
    DWORD error = 0;
    ASSERT_TRUE(writer.Open(target, format, error)) << error;
    EXPECT_EQ(ConversionEnd::kStopped, ConvertDirectly(input, 0, stream.size(), writer, [] { return false; }, error));
    EXPECT_EQ(kConversionPieceBytes, writer.BytesReceived());
  }
  WavFileWriter writer;
  DWORD error = 0;
  ASSERT_TRUE(writer.Open(target, format, error)) << error;
  EXPECT_EQ(ConversionEnd::kReadFailed,
            ConvertDirectly(scratch.Path() + L"no such input.pcm", 0, 100, writer, [] { return true; }, error));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), error);
  writer.Abandon();
  EXPECT_EQ(std::vector<std::wstring>{input}, scratch.FilesOtherThan({})) << "no WAV, no temporary file";
}

// An OUTPUT that another program makes while the conversion runs: with --no-overwrite it stays and
// the conversion fails; without, the WAV replaces it.
TEST_F(DirectConversionTest, AnOutputMadeDuringTheConversionIsKeptWithNoOverwrite) {
  const std::vector<uint8_t> stream = graphkit::MakeStream(2 * kConversionPieceBytes + 8, 13);
  ASSERT_TRUE(WriteFileBytes(input, stream));
  const WAVEFORMATEX format = VelmoraPcmFormat(44100, 16, 2);
  const std::vector<uint8_t> theirs(100, 0xAB);
  for (bool noOverwrite : {true, false}) {
    SCOPED_TRACE(noOverwrite ? "-n" : "without -n");
    ConverterOptions options;
    options.input = input;
    options.output = target;
    options.noOverwrite = noOverwrite;
    WavFileWriter writer;
    DWORD error = 0;
    ASSERT_TRUE(writer.Open(target, format, error)) << error;
    bool made = false;
    ASSERT_EQ(ConversionEnd::kComplete, ConvertDirectly(input, 0, stream.size(), writer, [&] {
                // Held after the first piece: the other program's file appears.
                if (!made) made = WriteFileBytes(target, theirs);
                return true;
              }, error));
    ASSERT_TRUE(made);
    std::vector<uint8_t> after;
    if (noOverwrite) {
      EXPECT_FALSE(SaveOutput(writer, options, error));
      EXPECT_TRUE(error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) << error;
      ASSERT_TRUE(ReadFileBytes(target, after));
      EXPECT_EQ(theirs, after);
    } else {
      ASSERT_TRUE(SaveOutput(writer, options, error)) << error;
      ASSERT_TRUE(ReadFileBytes(target, after));
      graphkit::ExpectCanonicalWav(after, format, graphkit::Swapped(stream));
    }
    EXPECT_EQ(std::vector<std::wstring>{target}, scratch.FilesOtherThan({input})) << "no temporary file is left";
    DeleteFileW(target.c_str());
  }
}

}  // namespace
