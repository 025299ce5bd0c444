// The direct conversion between UTF-8 and GBK must give the bytes of the
// conversion through iconv that its tables were made from, for every input:
// every one- and two-byte GBK code and every code point, alone and all in one
// text, each through both directions; and generated texts that mix ASCII,
// Chinese, bad bytes, sequences cut short and NUL, long enough to fill the
// output buffer several times over.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/posix/codepage_iconv.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using codepage_iconv::Form;

Bytes Direct(Form from, const Bytes& input) {
  Bytes out = {1, 2, 3};
  const bool toGbk = from == Form::kUtf8;
  EXPECT_TRUE(ConvertCodePage(toGbk ? kCodePageUtf8 : kCodePageGbk, toGbk ? kCodePageGbk : kCodePageUtf8, input.data(),
                              input.size(), out));
  return out;
}

Bytes ThroughIconv(Form from, const Bytes& input) {
  Bytes out;
  EXPECT_TRUE(
      codepage_iconv::Convert(from, from == Form::kUtf8 ? Form::kGbk : Form::kUtf8, input.data(), input.size(), out));
  return out;
}

// Converts `input` both ways, then the result back the other way, and says
// whether the direct conversion agreed with iconv's each time.
bool AgreesBothWays(Form from, const Bytes& input) {
  const Bytes there = Direct(from, input);
  if (there != ThroughIconv(from, input)) {
    ADD_FAILURE() << (from == Form::kUtf8 ? "UTF-8 to GBK: " : "GBK to UTF-8: ") << testing::PrintToString(input);
    return false;
  }
  const Form back = from == Form::kUtf8 ? Form::kGbk : Form::kUtf8;
  if (Direct(back, there) != ThroughIconv(back, there)) {
    ADD_FAILURE() << "back from " << testing::PrintToString(input) << ": " << testing::PrintToString(there);
    return false;
  }
  return true;
}

void Append(Bytes& text, char32_t c) {
  if (c < 0x80) {
    text.push_back(static_cast<std::uint8_t>(c));
  } else if (c < 0x800) {
    text.insert(text.end(), {static_cast<std::uint8_t>(0xC0 | c >> 6), static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
  } else if (c < 0x10000) {
    // Surrogates too: written like this they are bad UTF-8.
    text.insert(text.end(),
                {static_cast<std::uint8_t>(0xE0 | c >> 12), static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)),
                 static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
  } else {
    text.insert(text.end(),
                {static_cast<std::uint8_t>(0xF0 | c >> 18), static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F)),
                 static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)), static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
  }
}

TEST(DirectConversion, EveryGbkCodeBothWays) {
  Bytes all;
  int failures = 0;
  for (unsigned byte = 0; byte < 0x100; ++byte) {
    failures += !AgreesBothWays(Form::kGbk, {static_cast<std::uint8_t>(byte)});
  }
  for (unsigned lead = 0; lead < 0x100; ++lead) {
    for (unsigned trail = 0; trail < 0x100 && failures < 10; ++trail) {
      const Bytes code = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
      failures += !AgreesBothWays(Form::kGbk, code);
      all.insert(all.end(), code.begin(), code.end());
    }
  }
  EXPECT_TRUE(AgreesBothWays(Form::kGbk, all));
}

TEST(DirectConversion, EveryCodePointBothWays) {
  Bytes all;
  int failures = 0;
  for (char32_t c = 0; c < 0x10000 && failures < 10; ++c) {
    Bytes alone;
    Append(alone, c);
    failures += !AgreesBothWays(Form::kUtf8, alone);
    all.insert(all.end(), alone.begin(), alone.end());
  }
  EXPECT_TRUE(AgreesBothWays(Form::kUtf8, all));
  // Beyond the BMP, the tag characters among them, in one text.
  Bytes beyond;
  for (char32_t c = 0x10000; c < 0x110000; ++c) Append(beyond, c);
  EXPECT_TRUE(AgreesBothWays(Form::kUtf8, beyond));
}

// Pieces of text that meet each other at random: ASCII, Chinese, other
// characters of one to four bytes, and what Windows reads as bad input.
Bytes RandomText(std::mt19937& random, std::size_t length) {
  static const std::vector<std::string> kPieces = {"a",
                                                   "<td>",
                                                   " ",
                                                   "\xE4\xBD\xA0",
                                                   "\xE7\x94\xB5",
                                                   "\xC3\xA9",
                                                   "\xCE\xB1",
                                                   "\xEF\xBF\xBD",
                                                   "\xF0\x9F\x98\x80",
                                                   "\xF3\xA0\x81\x9F",
                                                   "\xE2\x82\xAC",
                                                   "\xEF\xBB\xBF",
                                                   "\x80",
                                                   "\xBF",
                                                   "\xC0\xAF",
                                                   "\xE0\x80\xAF",
                                                   "\xED\xA0\x80",
                                                   "\xF4\x90\x80\x80",
                                                   "\xE4\xBD",
                                                   "\xF0\x9F",
                                                   "\xC3",
                                                   "\xFF",
                                                   "\xFE",
                                                   std::string(1, '\0'),
                                                   "\xA1\xA1",
                                                   "\x81\x40",
                                                   "\xB0\x41",  // a lead byte and an ASCII letter
                                                   "\x81\x7F",
                                                   "\xAA\xA1",
                                                   "\xA3\xAC"};
  Bytes text;
  while (text.size() < length) {
    if (random() % 8 == 0) {
      for (int n = static_cast<int>(random() % 40); n > 0; --n) text.push_back(static_cast<std::uint8_t>('a' + n % 26));
    } else if (random() % 8 == 0) {
      text.push_back(static_cast<std::uint8_t>(random()));
    } else {
      const std::string& piece = kPieces[random() % kPieces.size()];
      text.insert(text.end(), piece.begin(), piece.end());
    }
  }
  return text;
}

TEST(DirectConversion, GeneratedTextsBothWays) {
  std::mt19937 random(936);  // NOLINT(cert-msc51-cpp): a fixed seed, the same cases on every run
  for (int round = 0; round < 3000; ++round) {
    // Mostly short texts, where the end of the input cuts sequences short;
    // now and then one that passes the output buffer's 32 KiB several times.
    const std::size_t length = round % 100 == 0 ? 100000 + random() % 1000 : random() % 64;
    const Bytes text = RandomText(random, length);
    if (!AgreesBothWays(Form::kUtf8, text) || !AgreesBothWays(Form::kGbk, text)) return;
  }
}

}  // namespace
