#include "core/printable_name.h"

#include <cstdint>

namespace {

// One character decoded from UTF-8.
struct Utf8Character
{
    std::uint32_t code = 0;
    std::size_t length = 0; // 0: the bytes are not valid UTF-8
};

Utf8Character decodeUtf8(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return std::uint8_t(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
        return {lead, 1};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
        code = lead & 0x07;
    } else {
        return {};
    }
    if (at + length > text.size())
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {};
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return {code, length};
}

// Characters that show nothing of their own yet change what the text around
// them looks like, or where it goes: the format characters (bidirectional
// overrides, embeddings and isolates, which can turn "gpj.exe" into what reads
// as "exe.jpg"; zero-width spaces and joiners; the byte-order mark; tags),
// the line and paragraph separators, and the noncharacters.
bool nonPrinting(std::uint32_t code)
{
    struct Range
    {
        std::uint32_t first;
        std::uint32_t last;
    };
    static constexpr Range ranges[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
        {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
        {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
        {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    if ((code & 0xFFFE) == 0xFFFE) // U+FFFE, U+FFFF and their kin in every plane
        return true;
    for (const Range& range : ranges) {
        if (code >= range.first && code <= range.last)
            return true;
    }
    return false;
}

constexpr char hexDigits[] = "0123456789abcdef";

void appendEscape(std::string& out, std::uint8_t byte)
{
    switch (byte) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        out += "\\x";
        out += hexDigits[byte >> 4];
        out += hexDigits[byte & 0x0F];
    }
}

// "\u202e", or "\U000e0001" beyond the first plane.
void appendCharacterEscape(std::string& out, std::uint32_t code)
{
    const int digits = code > 0xFFFF ? 8 : 4;
    out += code > 0xFFFF ? "\\U" : "\\u";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += hexDigits[code >> shift & 0x0F];
}

} // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t at)
{
    return decodeUtf8(text, at).length;
}

std::string printableName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const std::uint8_t byte = std::uint8_t(name[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            if (byte == '\\')
                out += "\\\\";
            else
                out += char(byte);
            ++at;
            continue;
        }
        const Utf8Character character = decodeUtf8(name, at);
        // C1 controls (U+0080..U+009F) move terminals about like C0 ones:
        // their bytes are shown as bytes, as are those that are not UTF-8.
        if (character.length == 0 || character.code < 0xA0) {
            appendEscape(out, byte);
            ++at;
            continue;
        }
        if (nonPrinting(character.code))
            appendCharacterEscape(out, character.code);
        else
            out.append(name.substr(at, character.length));
        at += character.length;
    }
    return out;
}
