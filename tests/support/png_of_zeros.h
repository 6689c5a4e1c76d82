#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <png.h>
#include <zlib.h>

#include <cstdint>

// PNG files made byte by byte: chunks with their checksums, and pictures of any
// size whose samples are all 0, whose image data takes a few megabytes for
// half a gigabyte of pixels and no time to make. Tests that use them link
// libpng and zlib.

inline QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char(value >> shift & 0xFF));
    return bytes;
}

inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    const auto crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
    return bigEndian32(quint32(data.size())) + typed + bigEndian32(crc);
}

inline const QByteArray pngSignature("\x89PNG\r\n\x1A\n", 8);

inline QByteArray pngHeaderChunk(quint32 width, quint32 height, int bitDepth, int colourType,
                                 int interlace = 0)
{
    return pngChunk("IHDR", bigEndian32(width) + bigEndian32(height) + char(bitDepth) +
                                char(colourType) + '\0' + '\0' + char(interlace));
}

inline int pngChannels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// A deflate stream of `count` zero bytes in fixed-Huffman copies of 258 bytes:
// about 13 bits for each.
inline QByteArray zlibOfZeros(std::uint64_t count)
{
    QByteArray out("\x78\x01", 2);
    std::uint32_t pending = 0;
    int bits = 0;
    const auto put = [&](std::uint32_t value, int length) {
        pending |= value << bits;
        for (bits += length; bits >= 8; bits -= 8) {
            out.append(char(pending & 0xFF));
            pending >>= 8;
        }
    };
    // Huffman codes go most significant bit first.
    const auto putCode = [&](std::uint32_t code, int length) {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= (code >> i & 1) << (length - 1 - i);
        put(reversed, length);
    };
    put(1, 1);        // the last block
    put(1, 2);        // fixed Huffman codes
    putCode(0x30, 8); // a literal 0
    std::uint64_t left = count - 1;
    for (; left >= 258; left -= 258) {
        putCode(0xC5, 8); // length 258
        putCode(0, 5);    // distance 1
    }
    for (; left > 0; --left)
        putCode(0x30, 8);
    putCode(0, 7); // end of block
    if (bits > 0)
        out.append(char(pending & 0xFF));
    const std::uint32_t adler = std::uint32_t(1 + (count % 65521 << 16)); // all zeros
    return out + bigEndian32(adler);
}

// A PNG whose samples are all 0, in one IDAT chunk, however large.
inline QByteArray pngOfZeros(quint32 width, quint32 height, int bitDepth, int colourType,
                             bool interlaced = false)
{
    const auto rowBytes = [&](std::uint64_t columns) {
        return (columns * std::uint64_t(pngChannels(colourType)) * std::uint64_t(bitDepth) + 7) / 8;
    };
    std::uint64_t raw = 0;
    if (!interlaced) {
        raw = std::uint64_t(height) * (1 + rowBytes(width));
    } else {
        for (int pass = 0; pass < 7; ++pass) {
            const std::uint64_t columns = PNG_PASS_COLS(std::uint64_t(width), pass);
            if (columns > 0)
                raw += PNG_PASS_ROWS(std::uint64_t(height), pass) * (1 + rowBytes(columns));
        }
    }
    return pngSignature + pngHeaderChunk(width, height, bitDepth, colourType, interlaced ? 1 : 0) +
           pngChunk("IDAT", zlibOfZeros(raw)) + pngChunk("IEND", {});
}
