// The ZX0 decoder over any bytes, as the unpack path feeds it untrusted files:
// it never writes more than asked nor reads out of bounds, and what it
// accepts is a ZX0 stream, so the compressor, whose parse is optimal, never
// needs more bytes for what it unpacks to. That check runs on short outputs
// only: the parse's cost grows with the square of the length, and a whole
// plane would slow the fuzzer to a crawl under the sanitizers.

#include "core/zx0.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> block(data, size);
    const Result<std::vector<std::uint8_t>> unpacked = decompressZX0Bytes(block, bitPlaneBytes);
    (void)decompressZX0(block);
    if (!unpacked)
        return 0;
    if (unpacked->empty() || unpacked->size() > std::size_t(bitPlaneBytes))
        std::abort();
    if (unpacked->size() > 256)
        return 0;
    const Result<std::vector<std::uint8_t>> again = compressZX0Bytes(*unpacked);
    if (!again || again->size() > size)
        std::abort();
    const Result<std::vector<std::uint8_t>> back = decompressZX0Bytes(*again, unpacked->size());
    if (!back || *back != *unpacked)
        std::abort();
    return 0;
}
