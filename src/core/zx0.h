#pragma once

#include "core/result.h"
#include "core/screen.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// ZX0, the current (second) version of the format: an LZ77 stream that Z80
// programs unpack in well under a hundred bytes of code.
//
// The stream is a sequence of blocks, each but the first led by one bit:
// - literal bytes: an Elias gamma code of their count, then the bytes;
// - a copy from the last offset: the code of its length (only after literals);
// - a copy from a new offset (1 to 32640 back): the code of the offset's high
//   part, (offset - 1) / 128 + 1, with its value bits inverted; a byte whose
//   top seven bits are 127 - (offset - 1) % 128 and whose lowest bit is the
//   first bit of the code of the length - 1 (a new offset copies at least two
//   bytes).
// The first block is always literals, so it has no leading bit; after literals
// a 0 leads a copy from the last offset, after a copy a 0 leads literals, and
// a 1 always leads a new offset. The last offset is 1 at the start. A new
// offset whose high part is 256 ends the stream.
//
// The Elias gamma codes are interlaced: after the leading 1 of the value, each
// further bit (high to low) follows a 0, and a 1 ends the code, so 1 is "1",
// 2 is "001", 5 is "00011". The bits are packed from the top bit of a byte
// down; a new byte of bits is taken where the next bit is first needed, so
// bit bytes sit between the literal and offset bytes in the order a decoder
// meets them.

// The most bytes compressZX0Bytes takes: its optimal parse keeps tables that
// grow with the square of the input (a few megabytes at this size).
inline constexpr std::size_t zx0LargestInput = 2048;

// `data` in the fewest bits the format allows: every parse into literals,
// copies from the last offset and copies from new offsets is weighed, so no
// other ZX0 stream of `data` is shorter. Fails for an empty input (every
// stream begins with at least one literal byte) and for one longer than
// zx0LargestInput.
Result<std::vector<std::uint8_t>> compressZX0Bytes(std::span<const std::uint8_t> data);

// The plane as one stream, rows running on into each other.
std::vector<std::uint8_t> compressZX0(const BitPlane& plane);

// Unpacks a stream into at most `capacity` bytes. Safe on any input: a stream
// that ends early, writes more than `capacity` bytes, copies from before the
// start, holds a code longer than 16 bits or an offset beyond the format's
// range, or goes on after its end marker is refused as damaged. The work is
// bounded by the sizes of the block and of `capacity`.
Result<std::vector<std::uint8_t>> decompressZX0Bytes(std::span<const std::uint8_t> block,
                                                     std::size_t capacity);

// A stream that unpacks to exactly one plane; anything else is damaged.
Result<BitPlane> decompressZX0(std::span<const std::uint8_t> block);
