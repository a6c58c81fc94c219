// guess_bench --dir CORPUS: how often lpcm2wav --guess finds the true format of the files of a
// corpus (bench/guess_corpus.sh makes one: CORPUS/FORMAT/SOURCE-RATE.raw). For each true format:
// the files, how often the true format ranks first and among the first two, and how often the
// guess would not tell; then every file it got wrong. Not a test: it measures accuracy.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "format_guess.h"

namespace {

// The corpus's directory names of the formats.
const struct {
  const char* directory;
  GuessFormat format;
} kDirectories[] = {
    {"u8-mono", {SampleLayout::kUnsigned8, 1}},         {"u8-stereo", {SampleLayout::kUnsigned8, 2}},
    {"s16be-mono", {SampleLayout::kBigEndian16, 1}},    {"s16be-stereo", {SampleLayout::kBigEndian16, 2}},
    {"s16le-mono", {SampleLayout::kLittleEndian16, 1}}, {"s16le-stereo", {SampleLayout::kLittleEndian16, 2}},
    {"s8-mono", {SampleLayout::kSigned8, 1}},           {"s8-stereo", {SampleLayout::kSigned8, 2}},
};

// The places the converter reads, read the same way.
bool ReadPieces(const std::filesystem::path& path, std::vector<std::vector<uint8_t>>& pieces) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  for (const auto& place : GuessPieces(std::filesystem::file_size(path))) {
    std::vector<uint8_t> piece(place.second);
    file.seekg(static_cast<std::streamoff>(place.first));
    file.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    piece.resize(static_cast<size_t>(file.gcount()));
    pieces.push_back(std::move(piece));
  }
  return true;
}

struct Tally {
  int files = 0, top1 = 0, top2 = 0, untold = 0;
};

double Percent(int part, int whole) { return whole ? 100.0 * part / whole : 0.0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--dir") != 0) {
    std::fprintf(stderr, "usage: guess_bench --dir CORPUS\n");
    return 2;
  }
  const std::filesystem::path corpus = argv[2];
  Tally total;
  std::vector<std::string> misses;
  std::map<std::string, Tally> bySource;
  std::printf("%-14s %6s %8s %8s %10s\n", "true format", "files", "top-1", "top-2", "not told");
  for (const auto& d : kDirectories) {
    Tally tally;
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / d.directory, error))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
      std::vector<std::vector<uint8_t>> pieces;
      if (!ReadPieces(path, pieces)) continue;
      const GuessResult result = GuessFormatOf(pieces);
      ++tally.files;
      const std::string stem = path.stem().string();
      Tally& source = bySource[stem.substr(0, stem.rfind('-'))];
      ++source.files;
      std::string got;
      if (result.verdict != GuessVerdict::kTold) {
        ++tally.untold;
        ++source.untold;
        got = "not told";
      } else {
        const bool first = result.ranked[0].format == d.format;
        const bool second = first || result.ranked[1].format == d.format;
        tally.top1 += first;
        tally.top2 += second;
        source.top1 += first;
        source.top2 += second;
        if (first) continue;
        char text[160];
        std::snprintf(text, sizeof(text), "%s (%.1f %%), then %s (%.1f %%)", result.ranked[0].format.Name().c_str(),
                      result.ranked[0].confidence * 100, result.ranked[1].format.Name().c_str(),
                      result.ranked[1].confidence * 100);
        got = text;
      }
      misses.push_back(std::string(d.directory) + "/" + path.filename().string() + ": " + got);
    }
    std::printf("%-14s %6d %7.1f%% %7.1f%% %10d\n", d.directory, tally.files, Percent(tally.top1, tally.files),
                Percent(tally.top2, tally.files), tally.untold);
    total.files += tally.files;
    total.top1 += tally.top1;
    total.top2 += tally.top2;
    total.untold += tally.untold;
  }
  std::printf("%-14s %6d %7.1f%% %7.1f%% %10d\n", "all", total.files, Percent(total.top1, total.files),
              Percent(total.top2, total.files), total.untold);
  std::printf("\n%-16s %6s %8s %8s %10s\n", "source", "files", "top-1", "top-2", "not told");
  for (const auto& s : bySource)
    std::printf("%-16s %6d %7.1f%% %7.1f%% %10d\n", s.first.c_str(), s.second.files,
                Percent(s.second.top1, s.second.files), Percent(s.second.top2, s.second.files), s.second.untold);
  std::printf("\n%zu files not guessed first:\n", misses.size());
  for (const std::string& miss : misses) std::printf("  %s\n", miss.c_str());
  return total.files ? 0 : 1;
}
