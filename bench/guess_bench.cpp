// guess_bench --dir CORPUS: how often lpcm2wav --guess finds the true format of the files of a
// corpus (bench/guess_corpus.sh makes one: CORPUS/SET/FORMAT/SOURCE-RATE.raw; a corpus of one set
// may hold the format directories itself). For each set and each true format: the files, how
// often the true format ranks first and among the first two, and how often the guess would not
// tell; the same by source; every file it got wrong; then the table over all sets. Not a test:
// it measures accuracy.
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
  void Count(bool told, bool first, bool second) {
    ++files;
    untold += !told;
    top1 += first;
    top2 += second;
  }
  void Add(const Tally& other) {
    files += other.files;
    top1 += other.top1;
    top2 += other.top2;
    untold += other.untold;
  }
};

double Percent(int part, int whole) { return whole ? 100.0 * part / whole : 0.0; }

void Print(const char* name, const Tally& t, int width = 14) {
  std::printf("%-*s %6d %7.1f%% %7.1f%% %10d\n", width, name, t.files, Percent(t.top1, t.files), Percent(t.top2, t.files),
              t.untold);
}

// Tallies one set (a directory of format directories) into `total`, printing its tables.
void BenchSet(const std::filesystem::path& set, std::map<std::string, Tally>& total) {
  std::vector<std::string> misses;
  std::map<std::string, Tally> bySource;
  Tally all;
  std::printf("%-14s %6s %8s %8s %10s\n", "true format", "files", "top-1", "top-2", "not told");
  for (const auto& d : kDirectories) {
    Tally tally;
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(set / d.directory, error))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
      std::vector<std::vector<uint8_t>> pieces;
      if (!ReadPieces(path, pieces)) continue;
      const GuessResult result = GuessFormatOf(pieces);
      const std::string stem = path.stem().string();
      Tally& source = bySource[stem.substr(0, stem.rfind('-'))];
      std::string got;
      bool first = false, second = false;
      if (result.verdict != GuessVerdict::kTold) {
        got = "not told";
      } else {
        first = result.ranked[0].format == d.format;
        second = first || result.ranked[1].format == d.format;
        char text[160];
        std::snprintf(text, sizeof(text), "%s (%.1f %%), then %s (%.1f %%)", result.ranked[0].format.Name().c_str(),
                      result.ranked[0].confidence * 100, result.ranked[1].format.Name().c_str(),
                      result.ranked[1].confidence * 100);
        got = text;
      }
      for (Tally* t : {&tally, &source, &all, &total[d.directory]}) t->Count(result.verdict == GuessVerdict::kTold, first, second);
      if (!first) misses.push_back(std::string(d.directory) + "/" + path.filename().string() + ": " + got);
    }
    Print(d.directory, tally);
  }
  Print("all", all);
  std::printf("\n%-16s %6s %8s %8s %10s\n", "source", "files", "top-1", "top-2", "not told");
  for (const auto& s : bySource) Print(s.first.c_str(), s.second, 16);
  std::printf("\n%zu files not guessed first:\n", misses.size());
  for (const std::string& miss : misses) std::printf("  %s\n", miss.c_str());
}

bool HoldsFormats(const std::filesystem::path& dir) {
  std::error_code error;
  for (const auto& d : kDirectories)
    if (std::filesystem::is_directory(dir / d.directory, error)) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--dir") != 0) {
    std::fprintf(stderr, "usage: guess_bench --dir CORPUS\n");
    return 2;
  }
  const std::filesystem::path corpus = argv[2];
  std::vector<std::filesystem::path> sets;
  std::error_code error;
  if (HoldsFormats(corpus)) {
    sets.push_back(corpus);
  } else {
    for (const auto& entry : std::filesystem::directory_iterator(corpus, error))
      if (entry.is_directory() && HoldsFormats(entry.path())) sets.push_back(entry.path());
    std::sort(sets.begin(), sets.end());
  }
  std::map<std::string, Tally> total;
  for (const auto& set : sets) {
    std::printf("== set %s\n", set.filename().string().c_str());
    BenchSet(set, total);
    std::printf("\n");
  }
  if (sets.size() > 1) {
    std::printf("== all sets\n%-14s %6s %8s %8s %10s\n", "true format", "files", "top-1", "top-2", "not told");
    Tally all;
    for (const auto& d : kDirectories) {
      const Tally& t = total[d.directory];
      Print(d.directory, t);
      all.Add(t);
    }
    Print("all", all);
  }
  int files = 0;
  for (const auto& t : total) files += t.second.files;
  return files ? 0 : 1;
}
