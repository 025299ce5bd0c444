// A reference for the code-page layer, written from the rules in
// platform/codepage.h: UTF-8 and UTF-16 are read and written here by hand;
// GBK is read and written one character at a time through tables made by
// asking the layer about every single character on its own. Comparing a
// whole conversion with the reference therefore checks the layer's own
// UTF-8 and UTF-16 handling outright, and checks that it converts a GBK text
// exactly as it converts each of its characters alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ref {

enum class Form { kUtf8, kGbk, kUtf16 };

// The form of a code page the layer serves (0, 936, 65001), or none.
std::optional<Form> FormOfCodePage(unsigned codePage);

// Characters as the layer reads them. A bad UTF-8 run becomes U+FFFD; a lone
// surrogate read from UTF-16 stays itself, so that each target can write it
// its own way (U+FFFD in UTF-8, GBK's own choice).
std::u32string ReadUtf8(std::string_view bytes);
std::u32string ReadGbk(std::string_view bytes);
std::u32string ReadUtf16(std::u16string_view units);

std::string WriteUtf8(std::u32string_view chars);
std::string WriteGbk(std::u32string_view chars);
std::u16string WriteUtf16(std::u32string_view chars);

std::u32string Read(Form form, std::string_view bytes);  // UTF-16 as native-order units
std::string Write(Form form, std::u32string_view chars);

// A whole conversion, zero bytes and all.
std::string Convert(Form from, Form to, std::string_view bytes);

// Whether a GBK character (one byte, or lead and trail byte) comes back as the
// same bytes after a trip through its code point.
bool GbkRoundTrips(std::string_view character);

// The GBK bytes of UTF-8 `bytes` when it is good UTF-8 without a NUL and GBK
// holds each of its characters so that it reads back as the same one.
std::optional<std::string> ExactGbk(std::string_view bytes);

// The UTF-16 units of `text` (native order) and back, for the units the layer
// takes.
std::u16string Units(std::string_view bytes);  // a trailing odd byte is ignored
std::string Bytes(std::u16string_view units);

}  // namespace ref
