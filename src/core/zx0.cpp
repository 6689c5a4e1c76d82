#include "core/zx0.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <string>

namespace {

constexpr int initialOffset = 1;
// Offset high parts run from 1 to 255; 256 is the end marker.
constexpr int endMarkerHigh = 256;
constexpr int largestOffset = (endMarkerHigh - 1) * 128;

constexpr int gammaBits(int value)
{
    return 2 * std::bit_width(static_cast<unsigned>(value)) - 1;
}

int offsetHigh(int offset)
{
    return (offset - 1) / 128 + 1;
}

// What each block costs in bits, its leading bit included.
int literalBits(int length)
{
    return 1 + gammaBits(length) + 8 * length;
}

int lastOffsetBits(int length)
{
    return 1 + gammaBits(length);
}

// The low byte carries seven bits of the offset and the first bit of the length.
int newOffsetBits(int offset, int length)
{
    return 1 + gammaBits(offsetHigh(offset)) + 7 + gammaBits(length - 1);
}

constexpr int endBits = 1 + 17; // a leading 1 and the code of 256

constexpr int unreachable = INT_MAX / 4;

// Where blocks that end at the current position may start, each with the
// cost of the parse up to its start (less whatever grows with its length, for
// literals). A later start means a shorter block, whose length code is never
// longer: it pushes out every earlier start that costs as much or more, and it
// can never win if it costs `spread` (the widest difference between two length
// codes) more than the oldest. So the costs kept rise strictly within less
// than `spread`, and few starts are ever kept.
class Starts
{
public:
    void clear() { m_count = 0; }

    void add(int start, int cost, int spread)
    {
        while (m_count > 0 && m_entries[m_count - 1].cost >= cost)
            --m_count;
        if (m_count > 0 && cost - m_entries[0].cost >= spread)
            return;
        m_entries[m_count++] = {start, cost};
    }

    // The cheapest block that ends at `end`, costing lengthBits(length) on
    // top of the cost of its start; unreachable without starts.
    template<typename LengthBits> int best(int end, LengthBits lengthBits, int* start) const
    {
        int cheapest = unreachable;
        for (int i = 0; i < m_count; ++i) {
            const int cost = m_entries[i].cost + lengthBits(end - m_entries[i].start);
            if (cost < cheapest) {
                cheapest = cost;
                *start = m_entries[i].start;
            }
        }
        return cheapest;
    }

private:
    struct Entry
    {
        int start;
        int cost;
    };
    // Costs are distinct integers less than spread apart.
    std::array<Entry, 32> m_entries{};
    int m_count = 0;
};
static_assert(gammaBits(int(zx0LargestInput)) - 1 < 32, "room for every start kept");
// The tables of how each state was reached hold starts in 15 bits.
static_assert(zx0LargestInput < 0x8000);

enum class BlockKind { Literals, LastOffset, NewOffset };

struct Block
{
    BlockKind kind;
    int start;
    int length;
    int offset; // copies only
};

// Index of (position j, offset r) in a triangular table, r = 0..j.
std::size_t cell(int j, int r)
{
    return std::size_t(j) * std::size_t(j + 1) / 2 + std::size_t(r);
}

// The cheapest parse, by dynamic programming over positions and last offsets.
// States at position j: the parse of data[0, j) ends in a copy with last
// offset r (copy[j][r]), or in literals with last offset r (kept only where a
// copy from offset r could start at j: no other literal state needs its
// offset). A new offset copy and the end marker do not care what came before,
// so they start from the cheapest state at their position (best[j]).
std::vector<Block> cheapestParse(std::span<const std::uint8_t> data)
{
    const int n = static_cast<int>(data.size());
    const int spread = gammaBits(n) - 1;
    const auto at = [&data](int i) { return data[static_cast<std::size_t>(i)]; };
    // Literals are weighed from starts whose cost was kept less 8 bits per
    // byte before them, so that one start serves every end.
    const auto literalCost = [](int end) {
        return [end](int length) { return literalBits(length) + 8 * (end - length); };
    };
    const auto lastOffsetCost = [](int length) { return lastOffsetBits(length); };

    const std::size_t cells = cell(n + 1, 0);
    // How each state was reached: the start of its last block, and for
    // copies, in the lowest bit, whether that block took a new offset.
    std::vector<std::uint16_t> copyFrom(cells, 0);
    std::vector<std::uint16_t> literalFrom(cells, 0);

    std::vector<Starts> literalsAfter(std::size_t(n) + 1);    // after a copy with offset r
    std::vector<Starts> lastOffsetCopies(std::size_t(n) + 1); // from literals with offset r
    std::vector<Starts> newOffsetCopies(std::size_t(n) + 1);  // from any state
    std::vector<int> runStart(std::size_t(n) + 1);            // data matches r back from here on
    for (int r = 0; r <= n; ++r)
        runStart[std::size_t(r)] = r;
    std::vector<int> literalsBefore(std::size_t(n) + 1, unreachable);
    std::vector<int> literalsNow(std::size_t(n) + 1, unreachable);

    std::vector<int> bestCopy(std::size_t(n) + 1, unreachable);
    std::vector<int> bestCopyOffset(std::size_t(n) + 1, initialOffset);
    std::vector<int> bestLiterals(std::size_t(n) + 1, unreachable);
    std::vector<int> bestLiteralsStart(std::size_t(n) + 1, 0);
    std::vector<int> best(std::size_t(n) + 1, unreachable);
    Starts literalsAfterAny;

    // The start counts as a copy with the initial offset at position 0 that
    // costs -1: the first literals have no leading bit.
    literalsAfter[initialOffset].add(0, -1, spread);
    literalsAfterAny.add(0, -1, spread);

    for (int j = 1; j <= n; ++j) {
        int rowBestCopy = unreachable;
        int rowBestOffset = initialOffset;
        const int lastOffset = std::min(j, largestOffset);
        for (int r = 1; r <= lastOffset; ++r) {
            const std::size_t ri = std::size_t(r);
            int copyCost = unreachable;
            if (r <= j - 1) {
                if (at(j - 1) != at(j - 1 - r)) {
                    lastOffsetCopies[ri].clear();
                    newOffsetCopies[ri].clear();
                    runStart[ri] = j;
                } else {
                    if (literalsBefore[ri] < unreachable)
                        lastOffsetCopies[ri].add(j - 1, literalsBefore[ri], spread);
                    if (j - 2 >= runStart[ri] && best[std::size_t(j - 2)] < unreachable)
                        newOffsetCopies[ri].add(j - 2, best[std::size_t(j - 2)], spread);
                    int lastStart = 0;
                    int newStart = 0;
                    const int viaLast = lastOffsetCopies[ri].best(j, lastOffsetCost, &lastStart);
                    const int viaNew = newOffsetCopies[ri].best(
                        j, [r](int length) { return newOffsetBits(r, length); }, &newStart);
                    if (viaLast <= viaNew && viaLast < unreachable) {
                        copyCost = viaLast;
                        copyFrom[cell(j, r)] = static_cast<std::uint16_t>(lastStart << 1);
                    } else if (viaNew < unreachable) {
                        copyCost = viaNew;
                        copyFrom[cell(j, r)] = static_cast<std::uint16_t>(newStart << 1 | 1);
                    }
                }
            }
            int literals = unreachable;
            if (j < n && at(j) == at(j - r)) {
                int start = 0;
                literals = literalsAfter[ri].best(j, literalCost(j), &start);
                literalFrom[cell(j, r)] = static_cast<std::uint16_t>(start);
            }
            literalsNow[ri] = literals;
            if (copyCost < unreachable) {
                literalsAfter[ri].add(j, copyCost - 8 * j, spread);
                if (copyCost < rowBestCopy) {
                    rowBestCopy = copyCost;
                    rowBestOffset = r;
                }
            }
        }
        std::swap(literalsBefore, literalsNow);

        const std::size_t ji = std::size_t(j);
        bestCopy[ji] = rowBestCopy;
        bestCopyOffset[ji] = rowBestOffset;
        bestLiterals[ji] = literalsAfterAny.best(j, literalCost(j), &bestLiteralsStart[ji]);
        best[ji] = std::min(bestLiterals[ji], bestCopy[ji]);
        if (rowBestCopy < unreachable)
            literalsAfterAny.add(j, rowBestCopy - 8 * j, spread);
    }

    // Walk back from the end, state by state.
    std::vector<Block> blocks;
    enum class State { Any, Copy, Literals } state = State::Any;
    int offset = 0;
    int position = n;
    while (position > 0) {
        const std::size_t p = std::size_t(position);
        switch (state) {
        case State::Any:
            if (bestLiterals[p] <= bestCopy[p]) {
                const int start = bestLiteralsStart[p];
                blocks.push_back({BlockKind::Literals, start, position - start, 0});
                position = start;
                state = State::Copy;
                offset = bestCopyOffset[std::size_t(start)];
            } else {
                state = State::Copy;
                offset = bestCopyOffset[p];
            }
            break;
        case State::Copy: {
            const int from = copyFrom[cell(position, offset)];
            const int start = from >> 1;
            const bool newOffset = (from & 1) != 0;
            blocks.push_back({newOffset ? BlockKind::NewOffset : BlockKind::LastOffset, start,
                              position - start, offset});
            position = start;
            state = newOffset ? State::Any : State::Literals;
            break;
        }
        case State::Literals: {
            const int start = literalFrom[cell(position, offset)];
            blocks.push_back({BlockKind::Literals, start, position - start, 0});
            position = start;
            state = State::Copy;
            break;
        }
        }
    }
    std::reverse(blocks.begin(), blocks.end());
    return blocks;
}

class BitWriter
{
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : m_out(out) {}

    void bit(bool value)
    {
        if (m_mask == 0) {
            m_bitByte = m_out.size();
            m_out.push_back(0);
            m_mask = 0x80;
        }
        if (value)
            m_out[m_bitByte] |= static_cast<std::uint8_t>(m_mask);
        m_mask >>= 1;
    }

    void byte(std::uint8_t value) { m_out.push_back(value); }

    // The interlaced code of `value`, its value bits flipped if `inverted`,
    // without its first bit when that went elsewhere already.
    void gamma(int value, bool inverted = false, bool skipFirst = false)
    {
        bool skip = skipFirst;
        const auto put = [this, &skip](bool b) {
            if (!skip)
                bit(b);
            skip = false;
        };
        for (int i = std::bit_width(static_cast<unsigned>(value)) - 2; i >= 0; --i) {
            put(false);
            put((((value >> i) & 1) != 0) != inverted);
        }
        put(true);
    }

private:
    std::vector<std::uint8_t>& m_out;
    std::size_t m_bitByte = 0;
    int m_mask = 0;
};

std::vector<std::uint8_t> writeStream(std::span<const std::uint8_t> data,
                                      const std::vector<Block>& blocks)
{
    std::vector<std::uint8_t> out;
    BitWriter writer(out);
    bool first = true;
    for (const Block& block : blocks) {
        switch (block.kind) {
        case BlockKind::Literals:
            if (!first)
                writer.bit(false);
            writer.gamma(block.length);
            for (int i = 0; i < block.length; ++i)
                writer.byte(data[std::size_t(block.start + i)]);
            break;
        case BlockKind::LastOffset:
            writer.bit(false);
            writer.gamma(block.length);
            break;
        case BlockKind::NewOffset: {
            writer.bit(true);
            writer.gamma(offsetHigh(block.offset), true);
            const int lowBits = 127 - (block.offset - 1) % 128;
            const bool lengthEndsAtOnce = block.length - 1 == 1;
            writer.byte(static_cast<std::uint8_t>(lowBits << 1 | (lengthEndsAtOnce ? 1 : 0)));
            writer.gamma(block.length - 1, false, true);
            break;
        }
        }
        first = false;
    }
    writer.bit(true);
    writer.gamma(endMarkerHigh, true);
    return out;
}

class BitReader
{
public:
    explicit BitReader(std::span<const std::uint8_t> block) : m_block(block) {}

    // Why the last read failed.
    const char* problem() const { return m_problem; }

    bool byte(std::uint8_t* value)
    {
        if (m_next >= m_block.size()) {
            m_problem = "the ZX0 data ends before its end marker";
            return false;
        }
        *value = m_block[m_next++];
        return true;
    }

    bool bit(bool* value)
    {
        if (m_backtrack) {
            m_backtrack = false;
            *value = (m_lastByte & 1) != 0;
            return true;
        }
        if (m_mask == 0) {
            if (!byte(&m_bits))
                return false;
            m_mask = 0x80;
        }
        *value = (m_bits & m_mask) != 0;
        m_mask >>= 1;
        return true;
    }

    // The next bit is the lowest bit of the byte just read.
    bool byteWithBacktrack(std::uint8_t* value)
    {
        if (!byte(value))
            return false;
        m_lastByte = *value;
        m_backtrack = true;
        return true;
    }

    // An interlaced Elias gamma code of at most 16 bits (what Z80 decoders
    // hold), or nothing.
    bool gamma(int* value, bool inverted = false)
    {
        int v = 1;
        for (;;) {
            bool end = false;
            if (!bit(&end))
                return false;
            if (end)
                break;
            if (v >= 0x8000) {
                m_problem = "the ZX0 data holds a code longer than 16 bits";
                return false;
            }
            bool b = false;
            if (!bit(&b))
                return false;
            v = v << 1 | (b != inverted ? 1 : 0);
        }
        *value = v;
        return true;
    }

    bool atEnd() const { return m_next == m_block.size(); }

private:
    std::span<const std::uint8_t> m_block;
    std::size_t m_next = 0;
    std::uint8_t m_bits = 0;
    int m_mask = 0;
    std::uint8_t m_lastByte = 0;
    bool m_backtrack = false;
    const char* m_problem = "";
};

} // namespace

Result<std::vector<std::uint8_t>> compressZX0Bytes(std::span<const std::uint8_t> data)
{
    if (data.empty())
        return fail("nothing to compress: a ZX0 stream holds at least one byte");
    if (data.size() > zx0LargestInput)
        return fail("more than " + std::to_string(zx0LargestInput) + " bytes to compress");
    return writeStream(data, cheapestParse(data));
}

std::vector<std::uint8_t> compressZX0(const BitPlane& plane)
{
    return writeStream(plane, cheapestParse(plane));
}

Result<std::vector<std::uint8_t>> decompressZX0Bytes(std::span<const std::uint8_t> block,
                                                     std::size_t capacity)
{
    const auto tooLong = [capacity] {
        return fail("the ZX0 data unpacks to more than " + std::to_string(capacity) + " bytes");
    };
    std::vector<std::uint8_t> out;
    BitReader in(block);
    const auto readFailed = [&in] { return fail(in.problem()); };
    std::size_t offset = initialOffset;
    // Blocks alternate as the leading bits say; the first is literals.
    enum class Next { Literals, LastOffset, NewOffset } next = Next::Literals;
    for (;;) {
        int length = 0;
        switch (next) {
        case Next::Literals:
            if (!in.gamma(&length))
                return readFailed();
            if (std::size_t(length) > capacity - out.size())
                return tooLong();
            for (int i = 0; i < length; ++i) {
                std::uint8_t value = 0;
                if (!in.byte(&value))
                    return readFailed();
                out.push_back(value);
            }
            break;
        case Next::LastOffset:
            if (!in.gamma(&length))
                return readFailed();
            break;
        case Next::NewOffset: {
            int high = 0;
            if (!in.gamma(&high, true))
                return readFailed();
            if (high == endMarkerHigh) {
                if (!in.atEnd())
                    return fail("the ZX0 data goes on after its end marker");
                return out;
            }
            if (high > endMarkerHigh)
                return fail("the ZX0 data holds an offset beyond the format's range");
            std::uint8_t low = 0;
            if (!in.byteWithBacktrack(&low) || !in.gamma(&length))
                return readFailed();
            offset = std::size_t(high) * 128 - std::size_t(low >> 1);
            ++length;
            break;
        }
        }
        if (next != Next::Literals) {
            if (offset > out.size())
                return fail("the ZX0 data copies from before its start");
            if (std::size_t(length) > capacity - out.size())
                return tooLong();
            for (int i = 0; i < length; ++i) {
                const std::uint8_t copied = out[out.size() - offset];
                out.push_back(copied);
            }
        }
        bool leadingBit = false;
        if (!in.bit(&leadingBit))
            return readFailed();
        if (leadingBit)
            next = Next::NewOffset;
        else
            next = next == Next::Literals ? Next::LastOffset : Next::Literals;
    }
}

Result<BitPlane> decompressZX0(std::span<const std::uint8_t> block)
{
    const Result<std::vector<std::uint8_t>> bytes = decompressZX0Bytes(block, bitPlaneBytes);
    if (!bytes)
        return fail(bytes.error());
    if (bytes->size() != std::size_t(bitPlaneBytes))
        return fail("the ZX0 data unpacks to " + std::to_string(bytes->size()) +
                    " bytes, not 1024");
    BitPlane plane{};
    std::copy(bytes->begin(), bytes->end(), plane.begin());
    return plane;
}
