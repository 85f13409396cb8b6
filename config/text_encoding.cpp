/*
 * Converts file bytes to UTF-8 text and back. DecodeText picks the encoding from a UTF-16
 * byte-order mark; otherwise it keeps bytes that pass the strict UTF-8 check; failing that, it
 * maps each byte through the Windows-1251 table. EncodeText reverses this for the encoding
 * DecodeText reported. It walks the UTF-8 again with the same NextUtf8 decoder and emits UTF-16
 * units after a byte-order mark, or single Windows-1251 bytes. AppendUtf8 and AppendUtf16 are the
 * shared writers.
 */
#include "config/text_encoding.h"

#include <array>

namespace Module2 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1251, bytes 0x80 to 0xFF; 0x98 has no character and is kept as the control
// character of its number, so that every byte of a file read so is written back as it was.
constexpr std::array<char16_t, 128> kCp1251High{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Byte count follows the range. For example, 0x416 is below 0x800, so it becomes 0xC0|0x10 = 0xD0
// and then 0x80|0x16 = 0x96.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next character of UTF-8 text at `at`, which it moves past; false where the
// bytes there are no well-formed UTF-8 (overlong, a surrogate, past U+10FFFF).
bool NextUtf8(std::string_view text, size_t& at, char32_t& c) {
  const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    c = lead;
    ++at;
    return true;
  }
  // Starting at 0xC2 rejects 0xC0 and 0xC1, which could only begin overlong two-byte forms;
  // continuation bytes 0x80..0xBF and leads above 0xF4 fail here too.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1Fu;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0Fu;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07u;
    least = 0x10000;
  } else {
    return false;
  }
  // A sequence cut off by the end of the text fails instead of reading past it; `at` moves only on
  // success.
  if (at + length > text.size()) return false;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    c = (c << 6) | (byte(at + i) & 0x3Fu);
  }
  // E0 80 80 builds 0, below 0x800, so it is overlong. ED A0 80 builds 0xD800, a surrogate. F4 90
  // 80 80 builds 0x110000, past the limit.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  at += length;
  return true;
}

// Empty text counts as valid, so DecodeText reports empty input as UTF-8.
bool ValidUtf8(std::string_view text) {
  char32_t c = 0;
  for (size_t at = 0; at < text.size();)
    if (!NextUtf8(text, at, c)) return false;
  return true;
}

// Callers have already seen the byte-order mark in the first two bytes.
std::string FromUtf16(std::string_view bytes, bool little) {
  std::string out;
  const auto unit = [&bytes, little](size_t i) {
    const auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    return static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b));
  };
  size_t i = 2;  // past the byte-order mark
  for (; i + 1 < bytes.size(); i += 2) {
    const char16_t u = unit(i);
    // A high surrogate followed by a low one becomes one character. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{low} - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A high surrogate with no low after it, or a lone low one, becomes U+FFFD.
    AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : char32_t{u});
  }
  if (i < bytes.size()) AppendUtf8(out, kReplacement);  // an odd byte at the end
  return out;
}

// Every byte has an entry, so this decoding never fails and is the last fallback.
std::string FromCp1251(std::string_view bytes) {
  std::string out;
  for (const char b : bytes) {
    const auto byte = static_cast<uint8_t>(b);
    AppendUtf8(out, byte < 0x80 ? char32_t{byte} : char32_t{kCp1251High[byte - 0x80u]});
  }
  return out;
}

// Little-endian writes the low byte first, so 0xFEFF comes out as FF FE.
void AppendUtf16(std::string& out, char16_t u, bool little) {
  const auto high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
  out += little ? low : high;
  out += little ? high : low;
}

}  // namespace

DecodedText DecodeText(std::string_view bytes) {
  // Both marks are checked before UTF-8, and FF or FE can never begin valid UTF-8. A UTF-8
  // byte-order mark passes the check and stays in the text.
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    return {FromUtf16(bytes, true), TextEncoding::Utf16Le};
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
    return {FromUtf16(bytes, false), TextEncoding::Utf16Be};
  if (ValidUtf8(bytes)) return {std::string(bytes), TextEncoding::Utf8};
  return {FromCp1251(bytes), TextEncoding::Cp1251};
}

std::string EncodeText(std::string_view utf8, TextEncoding encoding) {
  // UTF-8 text goes out unchanged, without being validated again.
  if (encoding == TextEncoding::Utf8) return std::string(utf8);
  std::string out;
  const bool little = encoding == TextEncoding::Utf16Le;
  if (encoding != TextEncoding::Cp1251) AppendUtf16(out, 0xFEFF, little);
  for (size_t at = 0; at < utf8.size();) {
    char32_t c = kReplacement;
    // The text is walked again with NextUtf8; this single-byte step keeps the loop moving on
    // malformed input.
    if (!NextUtf8(utf8, at, c)) ++at;  // a stray byte: the text was never valid here
    if (encoding == TextEncoding::Cp1251) {
      char byte = '?';
      if (c < 0x80) {
        byte = static_cast<char>(c);
      } else {
        // This searches all 128 entries; a character found nowhere stays '?'.
        for (size_t i = 0; i < kCp1251High.size(); ++i)
          if (kCp1251High[i] == c && c != kReplacement) byte = static_cast<char>(0x80 + i);
      }
      out += byte;
    } else if (c >= 0x10000) {
      AppendUtf16(out, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), little);
      AppendUtf16(out, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)), little);
    } else {
      AppendUtf16(out, static_cast<char16_t>(c), little);
    }
  }
  return out;
}

}  // namespace Module2
