#pragma once
// Text files as Windows users write them: UTF-8 (with or without its byte-order
// mark), UTF-16 with its byte-order mark, or, where the bytes are no valid UTF-8,
// the Russian ANSI code page (Windows-1251) that older editors save by default.
// The program works on UTF-8; a file it rewrites goes back in the encoding read.
#include <cstdint>
#include <string>
#include <string_view>

namespace Module2 {

enum class TextEncoding : uint8_t { Utf8, Utf16Le, Utf16Be, Cp1251 };

struct DecodedText {
  std::string utf8;  // a UTF-8 byte-order mark stays as it was; a UTF-16 one is dropped
  TextEncoding encoding = TextEncoding::Utf8;
};

// The text of a file's bytes, and how it was encoded. Bytes that no encoding
// explains (an odd UTF-16 byte, a lone surrogate, 0x98 in Windows-1251) become
// U+FFFD.
DecodedText DecodeText(std::string_view bytes);

// UTF-8 text back in `encoding`; UTF-16 gets its byte-order mark. A character that
// Windows-1251 cannot hold becomes "?".
std::string EncodeText(std::string_view utf8, TextEncoding encoding);

}  // namespace Module2
