#include "text/charset.h"

#include <gtest/gtest.h>

#include <random>

namespace {

ByteString Bytes(std::string_view text) { return ByteString(text.begin(), text.end()); }

using namespace std::string_view_literals;

struct ConvertCase {
  std::string_view data;
  Text from;
  Text to;
  std::string_view expected;
};

TEST(ConvertCharset, ReEncodesTheBytes) {
  // clang-format off
  const ConvertCase cases[] = {
      {"\xE4\xBD\xA0\xE5\xA5\xBD"sv, "", "", "\xC4\xE3\xBA\xC3"sv},
      {"\xE7\x94\xB5\xE4\xBF\xA1\xE4\xB8\x80"sv, "", "", "电信一"},
      {"<td>abc 123</td>\r\n"sv, "", "", "<td>abc 123</td>\r\n"sv},
      {""sv, "", "", ""sv},
      {"\xE4\xBD\xA0"sv, "", "GBK", "\xC4\xE3"sv},
      {"\xE4\xBD\xA0"sv, "UTF-8", "", "\xC4\xE3"sv},
      {"电信一", "GBK", "UTF-8", "\xE7\x94\xB5\xE4\xBF\xA1\xE4\xB8\x80"sv},
      {"\xE4\xBD\xA0"sv, "utf8", "gb2312", "\xC4\xE3"sv},
      {"\xE4\xBD\xA0"sv, "Utf-8", "CP936", "\xC4\xE3"sv},
      // A byte-order mark at the start is no character; elsewhere GBK lacks it.
      {"\xEF\xBB\xBF" "abc"sv, "", "", "abc"sv},
      {"a\xEF\xBB\xBF" "b"sv, "", "", "a?b"sv},
      {"\xEF\xBB\xBF"sv, "", "", ""sv},
      // The text read from the input ends at its first NUL character.
      {"ab\0cd"sv, "", "", "ab"sv},
      {"\0ab"sv, "", "", ""sv},
      {"\xC4\xE3\x81\0x"sv, "GBK", "UTF-8", "\xE4\xBD\xA0?"sv},
      // Bad input stays in place as "?", characters GBK lacks too.
      {"a\xFF" "b\xE4\xBD" "c"sv, "", "", "a?b?c"sv},
      {"\xF0\x9F\x98\x80!"sv, "", "", "??" "!"sv},
      // UTF-8 to UTF-8 keeps what GBK lacks.
      {"\xF0\x9F\x98\x80\xC2\xA0"sv, "UTF-8", "utf-8", "\xF0\x9F\x98\x80\xC2\xA0"sv},
  };
  // clang-format on
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(c.data) << " " << c.from << " to " << c.to);
    EXPECT_EQ(ConvertCharset(Bytes(c.data), c.from, c.to), Bytes(c.expected));
  }
}

TEST(ConvertCharset, StartsTheOutputAtStartPosition) {
  EXPECT_EQ(ConvertCharset(Bytes("abc"), "", "", 2), Bytes("c"));
  EXPECT_EQ(ConvertCharset(Bytes("abc"), "", "", 0), Bytes("abc"));
  // clang-format off
  EXPECT_EQ(ConvertCharset(Bytes("\xE4\xBD\xA0" "ab"), "", "", 2), Bytes("ab"));
  // clang-format on
  EXPECT_EQ(ConvertCharset(Bytes("abc"), "", "", 3), ByteString());
  EXPECT_EQ(ConvertCharset(Bytes("abc"), "", "", 99), ByteString());
  EXPECT_EQ(ConvertCharset(Bytes("abc"), "", "", -1), Bytes("abc"));  // refused, so read from the start
}

TEST(ConvertCharset, UnknownCharsetsGiveNothing) {
  EXPECT_EQ(ConvertCharset(Bytes("abc"), "latin1"), ByteString());
  EXPECT_EQ(ConvertCharset(Bytes("abc"), "", "big5"), ByteString());
  // StreamConvert takes its charsets as given: an empty one is unknown.
  EXPECT_EQ(StreamConvert(Bytes("abc"), "", "GBK"), ByteString());
  EXPECT_EQ(StreamConvert(Bytes("abc"), "UTF-8", ""), ByteString());
  // clang-format off
  EXPECT_EQ(StreamConvert(Bytes("\xE4\xBD\xA0" "b"), "UTF-8", "GBK", 1), Bytes("\xE3" "b"));
  // clang-format on
}

// Text in which every way UTF-8 can go wrong is common: characters of one to
// four bytes, sequences cut short or overlong, stray continuation bytes, runs
// of lead bytes, a rare NUL, and a byte-order mark at the start now and then.
ByteString HostileUtf8(std::mt19937& random, std::size_t length) {
  static const std::vector<std::string_view> kTokens = {"a",
                                                        "<td>",
                                                        "\r\n",
                                                        " ",
                                                        "\xC2\xA0",
                                                        "\xD0\x96",
                                                        "\xE4\xBD\xA0",
                                                        "\xE6\xAE\xB5",
                                                        "\xF0\x9F\x98\x80",
                                                        "\xE4\xBD",
                                                        "\xE4",
                                                        "\xF0\x9F",
                                                        "\xF0",
                                                        "\xC2",
                                                        "\x80",
                                                        "\xBF\xBF",
                                                        "\xC0\xAF",
                                                        "\xE0\x80\x80",
                                                        "\xED\xA0\x80",
                                                        "\xF4\x90\x80\x80",
                                                        "\xF5",
                                                        "\xFF",
                                                        "\xE4\xE4\xE4",
                                                        "\xEF\xBB\xBF",
                                                        "\xF3\xA0\x80\x81"};
  ByteString data;
  if (random() % 8 == 0) data = {0xEF, 0xBB, 0xBF};
  while (data.size() < length) {
    if (random() % 500 == 0) {
      data.push_back(0);
      continue;
    }
    const std::string_view token = kTokens[random() % kTokens.size()];
    data.insert(data.end(), token.begin(), token.end());
  }
  return data;
}

// The pieces a body may arrive in: cut at random places.
std::vector<ByteString> RandomPieces(std::mt19937& random, const ByteString& data, std::size_t largest) {
  std::vector<ByteString> pieces;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t size = std::min<std::size_t>(1 + random() % largest, data.size() - at);
    pieces.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                        data.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  }
  return pieces;
}

TEST(Utf8PiecesToGbk, GivesTheBytesOfConvertingThePiecesJoined) {
  std::mt19937 random(20261211);  // NOLINT(cert-msc51-cpp): a fixed seed, the same cases on every run
  struct Round {
    int count;
    std::size_t length, largestPiece;
  } rounds[] = {{3000, 120, 20}, {300, 2000, 300}, {4, 300000, 200000}};
  for (const Round& round : rounds) {
    for (int i = 0; i < round.count; ++i) {
      const ByteString data = HostileUtf8(random, random() % (round.length + 1));
      std::vector<ByteString> pieces = RandomPieces(random, data, round.largestPiece);
      const Text expected = ToText(ConvertCharset(data));
      const Text got = Utf8PiecesToGbk(pieces);
      ASSERT_EQ(got, expected) << testing::PrintToString(Text(data.begin(), data.end()));
      for (const ByteString& piece : pieces) ASSERT_TRUE(piece.empty());
    }
  }
}

TEST(Utf8PiecesToGbk, ConvertsTextAndStopsAtTheFirstNul) {
  struct Case {
    std::vector<std::string_view> pieces;
    std::string_view expected;
    // clang-format off
  } cases[] = {
      {{}, ""sv},
      {{"\xE4\xBD\xA0\xE5\xA5\xBD"sv}, "\xC4\xE3\xBA\xC3"sv},
      {{"\xE4"sv, "\xBD"sv, "\xA0"sv, "\xE5\xA5"sv, "\xBD"sv}, "\xC4\xE3\xBA\xC3"sv},
      {{"\xEF"sv, "\xBB"sv, "\xBF" "ab"sv}, "ab"sv},
      {{"ab"sv, "c\0d"sv, "ef"sv}, "abc"sv},
      {{"\xE4\xBD"sv, "\0"sv, "\xA0"sv}, "?"sv},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<ByteString> pieces;
    pieces.reserve(c.pieces.size());
    for (std::string_view piece : c.pieces) pieces.push_back(Bytes(piece));
    EXPECT_EQ(Utf8PiecesToGbk(pieces), Text(c.expected));
  }
}

TEST(ExactGbkFromUtf8, GivesGbkOnlyWhenEveryCharacterComesThroughUnchanged) {
  struct Case {
    std::string_view utf8;
    std::optional<std::string_view> gbk;
    // clang-format off
  } cases[] = {
      {""sv, ""sv},
      {"Faker Jr"sv, "Faker Jr"sv},
      {"?"sv, "?"sv},
      {"\xE7\x94\xB5\xE4\xBF\xA1\xE4\xB8\x80"sv, "电信一"},
      {"\xE5\xB0\x8F \xE6\x98\x8E"sv, "小 明"},
      {"\xE3\x80\x80"sv, "\xA1\xA1"sv},  // the full-width space
      // Characters GBK lacks: an emoji, a Korean syllable, the byte-order mark,
      // U+FFFD itself, and U+00AD, which GBK writes as a plain "-".
      {"Abc\xF0\x9F\x98\x80"sv, std::nullopt},
      {"\xED\x95\x9C"sv, std::nullopt},
      {"\xEF\xBB\xBF" "Abc"sv, std::nullopt},
      {"\xEF\xBF\xBD"sv, std::nullopt},
      {"a\xC2\xAD" "b"sv, std::nullopt},
      // Bad UTF-8, and a NUL.
      {"a\xFF" "b"sv, std::nullopt},
      {"\xE4\xBD"sv, std::nullopt},
      {"\xC0\xAF"sv, std::nullopt},
      {"a\0b"sv, std::nullopt},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
    const std::optional<Text> got = ExactGbkFromUtf8(c.utf8);
    ASSERT_EQ(got.has_value(), c.gbk.has_value());
    if (got) {
      EXPECT_EQ(*got, Text(*c.gbk));
    }
  }
}

}  // namespace
