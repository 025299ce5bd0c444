// ConvertCharset beside one raw iconv call over the same bytes in the same
// run, three ways: 64 MiB of UTF-8 Chinese prose to GBK, 64 MiB of UTF-8
// mostly-ASCII markup to GBK, and the prose in GBK (48 MiB) to UTF-8; each
// with the cost of writing its output into fresh memory alone. Also the
// prose arriving in 256 KiB pieces, as a reply body does, converted piece by
// piece (Utf8PiecesToGbk) beside joining the pieces and converting the whole;
// and 16 MiB of characters GBK lacks beside 16 MiB of Chinese.
//
// Counters: bytes_per_second (over the input), peak_heap_x (the most heap held
// at once during the call, the input included, in multiples of the input's
// size) and maxrss_MiB (the process's peak resident size so far).
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/heap_meter.h"
#include "platform/memory.h"
#include "text/charset.h"

namespace {

constexpr std::size_t kSize = 64u << 20;

// The bytes of `input` converted by one iconv call into a buffer of `room`
// bytes; what iconv could not convert is left out.
ByteString RawConversion(const char* to, const char* from, const std::string& input, std::size_t room) {
  ByteString output(room);
  iconv_t cd = iconv_open(to, from);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char* out = reinterpret_cast<char*>(output.data());
  std::size_t outLeft = output.size();
  iconv(cd, &in, &inLeft, &out, &outLeft);
  iconv_close(cd);
  output.resize(output.size() - outLeft);
  return output;
}

// UTF-8 `gbk` cut to at most kSize bytes at a character boundary.
ByteString Utf8Of(const std::string& gbk) {
  ByteString utf8 = RawConversion("UTF-8", "CP936", gbk, gbk.size() * 3 / 2 + 16);
  std::size_t size = std::min(kSize, utf8.size());
  while (size < utf8.size() && (utf8[size] & 0xC0) == 0x80) --size;
  utf8.resize(size);
  utf8.shrink_to_fit();
  return utf8;
}

std::string Hanzi(std::mt19937& random) {
  return {static_cast<char>(0xB0 + random() % 0x28), static_cast<char>(0xA1 + random() % 0x59)};
}

// Chinese prose in GBK: level-1 hanzi (B0A1-D7F9) with short runs of ASCII
// and Chinese punctuation between them, 48 MiB, which is 64 MiB in UTF-8.
const std::string& GbkProse() {
  static const std::string text = [] {
    std::mt19937 random(1);
    std::string gbk;
    gbk.reserve(kSize);
    const char ascii[] = "abcdefghijklmnopqrstuvwxyz0123456789 <>/=\"";
    while (gbk.size() < kSize * 3 / 4) {
      if (random() % 10 == 0) {
        for (unsigned n = 1 + random() % 12; n > 0; --n) gbk += ascii[random() % (sizeof ascii - 1)];
      } else if (random() % 10 == 0) {
        gbk += "\xA3\xAC";  // full-width comma
      } else {
        gbk += Hanzi(random);
      }
    }
    return gbk;
  }();
  return text;
}

// The prose in UTF-8, cut to 64 MiB.
const ByteString& Utf8Text() {
  static const ByteString text = Utf8Of(GbkProse());
  return text;
}

// A page of markup as a rank service writes it: table rows whose tags,
// attributes and numbers are ASCII, with a name or a tier of a few hanzi in
// some cells. About one byte in thirteen belongs to a Chinese character.
const ByteString& Utf8Markup() {
  static const ByteString text = [] {
    std::mt19937 random(2);
    std::string gbk;
    gbk.reserve(kSize);
    while (gbk.size() < kSize) {
      gbk += "<tr class=\"row\">\n  <td class=\"name\"><a href=\"/player?id=";
      gbk += std::to_string(random() % 1000000);
      gbk += "\">";
      for (unsigned n = 2 + random() % 4; n > 0; --n) gbk += Hanzi(random);
      gbk += "</a></td>\n  <td class=\"score\">" + std::to_string(random() % 3000) + "</td>\n  <td class=\"wins\">" +
             std::to_string(random() % 2000) + "</td>\n</tr>\n";
    }
    return Utf8Of(gbk);
  }();
  return text;
}

void Finish(benchmark::State& state, const ByteString& input) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
  state.counters["peak_heap_x"] = static_cast<double>(heap_meter::PeakBytes()) / static_cast<double>(input.size());
  state.counters["input_MiB"] = static_cast<double>(input.size()) / (1 << 20);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["maxrss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One raw iconv call over `input` into a fresh buffer of `room` bytes (the
// most the conversion can write), as the conversion makes one.
void RawIconv(benchmark::State& state, const char* to, const char* from, const ByteString& input, std::size_t room) {
  iconv_t cd = iconv_open(to, from);
  heap_meter::ResetPeak();
  for (auto _ : state) {
    auto* output = static_cast<char*>(std::malloc(room));
    char* in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    std::size_t inLeft = input.size();
    char* out = output;
    std::size_t outLeft = room;
    iconv(cd, &in, &inLeft, &out, &outLeft);
    benchmark::DoNotOptimize(output);
    std::free(output);
  }
  iconv_close(cd);
  Finish(state, input);
}

// ConvertCharset over `input`, whose output must be iconv's (the texts hold
// only characters both map alike).
void Conversion(benchmark::State& state, const char* from, const char* to, const ByteString& input) {
  {
    const std::string bytes(input.begin(), input.end());
    const bool toGbk = std::string_view(to) == "GBK";
    const ByteString expected =
        RawConversion(toGbk ? "CP936" : "UTF-8", toGbk ? "UTF-8" : "CP936", bytes, input.size() * 3 / 2 + 16);
    if (ConvertCharset(input, from, to) != expected) state.SkipWithError("output differs from iconv's");
  }
  heap_meter::ResetPeak();
  for (auto _ : state) {
    ByteString output = ConvertCharset(input, from, to);
    benchmark::DoNotOptimize(output.data());
  }
  Finish(state, input);
}

const ByteString& GbkText() {
  static const ByteString text(GbkProse().begin(), GbkProse().end());
  return text;
}

// The least that the conversion pays for its output, in the same run: a
// fresh ByteString of the output's size, advised to the system as one to be
// filled whole, and written 32 KiB at a time from a buffer that stays in the
// cache, as the conversion does it. Where fresh pages are dear (a virtual
// machine that hands freed memory back to its host), the faults are much of
// the time of iconv, which writes the same bytes into a fresh buffer that
// nobody advised.
void FreshOutput(benchmark::State& state, std::size_t size) {
  const ByteString block(32 * 1024, 'a');
  for (auto _ : state) {
    ByteString output;
    output.reserve(size);
    PrepareLargeFill(output.data(), output.capacity());
    while (output.size() < size) {
      const std::size_t n = std::min(block.size(), size - output.size());
      output.insert(output.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.counters["output_MiB"] = static_cast<double>(size) / (1 << 20);
}

void BM_RawIconv(benchmark::State& state) { RawIconv(state, "CP936", "UTF-8", Utf8Text(), Utf8Text().size()); }
void BM_ConvertCharset(benchmark::State& state) { Conversion(state, "UTF-8", "GBK", Utf8Text()); }
void BM_RawIconv_Markup(benchmark::State& state) {
  RawIconv(state, "CP936", "UTF-8", Utf8Markup(), Utf8Markup().size());
}
void BM_ConvertCharset_Markup(benchmark::State& state) { Conversion(state, "UTF-8", "GBK", Utf8Markup()); }
void BM_RawIconv_GbkToUtf8(benchmark::State& state) {
  RawIconv(state, "UTF-8", "CP936", GbkText(), GbkText().size() * 3 / 2 + 16);
}
void BM_ConvertCharset_GbkToUtf8(benchmark::State& state) { Conversion(state, "GBK", "UTF-8", GbkText()); }
void BM_FreshOutput(benchmark::State& state) {
  static const std::size_t size = ConvertCharset(Utf8Text()).size();
  FreshOutput(state, size);
}
void BM_FreshOutput_Markup(benchmark::State& state) {
  static const std::size_t size = ConvertCharset(Utf8Markup()).size();
  FreshOutput(state, size);
}
void BM_FreshOutput_GbkToUtf8(benchmark::State& state) {
  static const std::size_t size = ConvertCharset(GbkText(), "GBK", "UTF-8").size();
  FreshOutput(state, size);
}

// The input as the blocks a reply body is read into.
std::vector<ByteString> Pieces(const ByteString& input) {
  constexpr std::size_t kPiece = 256 * 1024;
  std::vector<ByteString> pieces;
  for (std::size_t at = 0; at < input.size(); at += kPiece) {
    pieces.emplace_back(input.begin() + static_cast<std::ptrdiff_t>(at),
                        input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), at + kPiece)));
  }
  return pieces;
}

// Times `convert` on the input in pieces. peak_heap_x: the most heap held at
// once, the pieces included, in multiples of the input's size.
template <typename Convert>
void PiecesBenchmark(benchmark::State& state, Convert convert) {
  const ByteString& input = Utf8Text();
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ByteString> pieces = Pieces(input);
    const std::size_t base = heap_meter::ResetPeak();  // the pieces are live already
    state.ResumeTiming();
    Text text = convert(pieces);
    benchmark::DoNotOptimize(text.data());
    worst = std::max(worst, static_cast<double>(heap_meter::PeakBytes() - base + input.size()) / input.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
  state.counters["peak_heap_x"] = worst;
}

void BM_PiecesToGbk(benchmark::State& state) { PiecesBenchmark(state, Utf8PiecesToGbk); }

// Baseline: the pieces joined into one buffer, converted whole, then made Text.
void BM_JoinedToGbk(benchmark::State& state) {
  PiecesBenchmark(state, [](std::vector<ByteString>& pieces) {
    ByteString joined;
    std::size_t total = 0;
    for (const ByteString& piece : pieces) total += piece.size();
    joined.reserve(total);
    for (ByteString& piece : pieces) {
      joined.insert(joined.end(), piece.begin(), piece.end());
      ByteString().swap(piece);
    }
    return ToText(ConvertCharset(joined));
  });
}

// A 16 MiB reply of characters GBK lacks (emoji), each of which the
// conversion writes as "??" on its own; beside the same size of Chinese text.
void LackingBenchmark(benchmark::State& state, std::string_view unit) {
  ByteString input;
  while (input.size() < kSize / 4) input.insert(input.end(), unit.begin(), unit.end());
  for (auto _ : state) {
    ByteString output = ConvertCharset(input);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}
void BM_ConvertEmoji(benchmark::State& state) { LackingBenchmark(state, "\xF0\x9F\x98\x80"); }
void BM_ConvertChineseBaseline(benchmark::State& state) { LackingBenchmark(state, "\xE4\xBD\xA0"); }

}  // namespace

BENCHMARK(BM_ConvertEmoji)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ConvertChineseBaseline)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PiecesToGbk)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_JoinedToGbk)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_RawIconv)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ConvertCharset)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_RawIconv_Markup)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ConvertCharset_Markup)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_RawIconv_GbkToUtf8)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ConvertCharset_GbkToUtf8)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_FreshOutput)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_FreshOutput_Markup)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_FreshOutput_GbkToUtf8)->Unit(benchmark::kMillisecond)->MinTime(3);
