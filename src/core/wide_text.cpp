#include "core/wide_text.h"

#include <algorithm>
#include <array>

namespace {

struct WideEncoding
{
    const char* name;
    std::size_t unit;   // bytes per code unit
    std::size_t letter; // where in a unit an ASCII letter's byte stands
    std::string_view byteOrderMark;
};

using namespace std::string_view_literals;

// UTF-32 first: its little-endian mark begins with UTF-16's.
constexpr std::array<WideEncoding, 4> encodings{{
    {"UTF-32 text (little-endian)", 4, 0, "\xFF\xFE\0\0"sv},
    {"UTF-32 text (big-endian)", 4, 3, "\0\0\xFE\xFF"sv},
    {"UTF-16 text (little-endian)", 2, 0, "\xFF\xFE"sv},
    {"UTF-16 text (big-endian)", 2, 1, "\xFE\xFF"sv},
}};

// Whether every whole code unit of `start` is an ASCII character other than
// NUL in `encoding`, and there are at least two.
bool asciiThroughout(std::string_view start, const WideEncoding& encoding)
{
    const std::size_t units = start.size() / encoding.unit;
    if (units < 2)
        return false;
    for (std::size_t u = 0; u < units; ++u) {
        const std::string_view unit = start.substr(u * encoding.unit, encoding.unit);
        for (std::size_t i = 0; i < encoding.unit; ++i) {
            const auto byte = static_cast<unsigned char>(unit[i]);
            const bool letter = i == encoding.letter;
            if (letter ? (byte == 0 || byte >= 0x80) : byte != 0)
                return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::string> wideTextFailure(std::string_view start)
{
    start = start.substr(0, wideTextSniffBytes);
    const auto found =
        std::find_if(encodings.begin(), encodings.end(), [&](const WideEncoding& encoding) {
            return start.starts_with(encoding.byteOrderMark) || asciiThroughout(start, encoding);
        });
    if (found == encodings.end())
        return std::nullopt;
    return std::string(found->name) + "; save it as UTF-8 or ASCII";
}
