/*
 * Parses a "speed,parity,data,stop" text such as "9600,n,8,2" into LineSettings and derives the
 * silence that ends a frame. parseLineSettings splits on commas and checks each field in turn;
 * frameGap only reads the result.
 */
#include "sim/line_settings.h"

#include "sim/parse.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace vtksim {

namespace {

// Speeds that every POSIX termios offers; libmodbus silently falls back to 9600 on others.
constexpr std::array kBauds = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

// Empty fields are kept, so "" gives one empty part and "9600,n,8," gives four with the last one
// empty, and the caller's count check sees them.
std::vector<std::string_view> splitCommas(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return parts;
        start = comma + 1;
    }
}

} // namespace

std::optional<LineSettings> parseLineSettings(std::string_view text)
{
    const auto parts = splitCommas(text);
    if (parts.size() != 4)
        return std::nullopt;
    const auto baud = parseUnsigned(parts[0], 10'000'000);
    if (!baud || std::find(kBauds.begin(), kBauds.end(), static_cast<int>(*baud)) == kBauds.end())
        return std::nullopt;
    if (parts[1].size() != 1)
        return std::nullopt;
    // Parity is case-insensitive and stored in upper case, so "e" and "E" both give 'E'.
    const char parity = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1][0])));
    if (parity != 'N' && parity != 'E' && parity != 'O')
        return std::nullopt;
    const auto data = parseUnsigned(parts[2], 8);
    const auto stop = parseUnsigned(parts[3], 2);
    // Data bits must be 5..8 and stop bits 1..2; the upper limits are the maximums passed to
    // parseUnsigned.
    if (!data || *data < 5 || !stop || *stop < 1)
        return std::nullopt;
    return LineSettings{static_cast<int>(*baud), parity, static_cast<int>(*data), static_cast<int>(*stop)};
}

std::chrono::microseconds frameGap(const LineSettings& settings)
{
    if (settings.baud > 19200)
        return std::chrono::microseconds(1750);
    // Example: 9600 baud, no parity, 8 data and 2 stop bits give 11 bits, and 35*11*1,000,000 /
    // 96,000 = 4010.4, rounded up to 4011 µs.
    const int bitsPerChar = 1 + settings.dataBits + (settings.parity == 'N' ? 0 : 1) + settings.stopBits;
    // 3.5 characters in microseconds, rounded up.
    const long long micros = (35LL * bitsPerChar * 1'000'000 + 10LL * settings.baud - 1) / (10LL * settings.baud);
    return std::chrono::microseconds(micros);
}

} // namespace vtksim
