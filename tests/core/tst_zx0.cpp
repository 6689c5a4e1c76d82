#include "core/zx0.h"
#include "sample_planes.h"

#include <QTest>

#include <bit>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

Q_DECLARE_METATYPE(Bytes)

namespace {

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes countingUp(int count, int from = 0)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(from + i));
    return bytes;
}

Bytes randomBytes(int count, std::uint32_t seed, std::vector<std::uint8_t> alphabet)
{
    std::mt19937 random(seed);
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(alphabet[random() % alphabet.size()]);
    return bytes;
}

// Random bytes, then bytes each taken from a random earlier place: short
// matches everywhere and long literal runs between them.
Bytes echoes(int count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(i < count / 2 ? std::uint8_t(random()) : bytes[random() % bytes.size()]);
    return bytes;
}

Bytes alternating(int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(i % 2 == 0 ? 0x55 : 0xaa);
    return bytes;
}

// A stream put together by hand, bits and bytes in the order a decoder meets
// them: a new byte of bits is taken where the next bit is first needed.
class HandMade
{
public:
    HandMade& bits(std::string_view digits)
    {
        for (const char digit : digits) {
            if (m_mask == 0) {
                m_bitByte = m_bytes.size();
                m_bytes.push_back(0);
                m_mask = 0x80;
            }
            if (digit == '1')
                m_bytes[m_bitByte] |= std::uint8_t(m_mask);
            m_mask >>= 1;
        }
        return *this;
    }
    HandMade& byte(std::uint8_t value)
    {
        m_bytes.push_back(value);
        return *this;
    }
    Bytes bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
    std::size_t m_bitByte = 0;
    int m_mask = 0;
};

// A leading 1, then the code of 256 with its value bits inverted.
constexpr std::string_view endMarker = "1"
                                       "0101010101010101"
                                       "1";

// The smallest ZX0 stream of `data` in bytes, found by trying every parse
// (each block kind at each position with each length and offset the data
// allows), the cheapest continuation remembered per position, last offset
// and kind of the block before. Costs restated from the format: a leading bit
// per block (none for the first), interlaced Elias gamma codes of 2 floor(log2
// v) + 1 bits, eight bits per literal and offset byte, and the end marker.
class ExhaustiveSearch
{
public:
    explicit ExhaustiveSearch(const Bytes& data) : m_data(data) {}

    // Nothing for the empty input, which no stream holds.
    std::optional<int> smallestBytes()
    {
        if (m_data.empty())
            return std::nullopt;
        return (cheapest(0, 1, Before::Start) + 7) / 8;
    }

private:
    enum class Before { Start, Literals, Copy };

    static int gamma(int value) { return 2 * (std::bit_width(unsigned(value)) - 1) + 1; }

    // How many bytes from `position` on equal those `offset` back.
    int matchLength(int position, int offset) const
    {
        int length = 0;
        while (position + length < int(m_data.size()) &&
               m_data[position + length] == m_data[position + length - offset])
            ++length;
        return length;
    }

    int cheapest(int position, int lastOffset, Before before)
    {
        const int n = int(m_data.size());
        if (position == n)
            return 1 + gamma(256);
        const auto key = std::make_tuple(position, lastOffset, before);
        if (const auto known = m_memo.find(key); known != m_memo.end())
            return known->second;

        int best = 1 << 30;
        if (before != Before::Literals) {
            for (int length = 1; position + length <= n; ++length)
                best =
                    std::min(best, (before == Before::Start ? 0 : 1) + gamma(length) + 8 * length +
                                       cheapest(position + length, lastOffset, Before::Literals));
        }
        if (before == Before::Literals && lastOffset <= position) {
            const int longest = matchLength(position, lastOffset);
            for (int length = 1; length <= longest; ++length)
                best = std::min(best, 1 + gamma(length) +
                                          cheapest(position + length, lastOffset, Before::Copy));
        }
        if (before != Before::Start) {
            for (int offset = 1; offset <= std::min(position, 32640); ++offset) {
                const int longest = matchLength(position, offset);
                const int high = (offset - 1) / 128 + 1;
                for (int length = 2; length <= longest; ++length)
                    best = std::min(best, 1 + gamma(high) + 8 + gamma(length - 1) - 1 +
                                              cheapest(position + length, offset, Before::Copy));
            }
        }
        m_memo[key] = best;
        return best;
    }

    const Bytes& m_data;
    std::map<std::tuple<int, int, Before>, int> m_memo;
};

Bytes streamOf(const Bytes& data)
{
    const Result<Bytes> stream = compressZX0Bytes(data);
    if (!stream)
        qFatal("compressZX0Bytes failed: %s", stream.error().why.c_str());
    return *stream;
}

} // namespace

class TestZx0 : public QObject
{
    Q_OBJECT

private slots:
    // A stream published with the format's tools decodes here, and the
    // compressor writes the same bits for the same text.
    void publishedExample()
    {
        const Bytes published = {0x1f, 0x41, 0x42, 0x52, 0x41, 0x20, 0xf6,
                                 0xab, 0x43, 0x44, 0xf5, 0xf2, 0x55, 0x58};
        const Result<Bytes> text = decompressZX0Bytes(published, 100);
        QVERIFY2(text, text ? "" : text.error().why.c_str());
        QCOMPARE(*text, bytesOf("ABRA ABRACADABRA"));
        QCOMPARE(streamOf(bytesOf("ABRA ABRACADABRA")), published);
    }

    void parseIsOptimal_data()
    {
        QTest::addColumn<Bytes>("data");
        QTest::newRow("empty") << Bytes{};
        QTest::newRow("one byte") << Bytes{0x42};
        QTest::newRow("two equal bytes") << Bytes{7, 7};
        QTest::newRow("three equal bytes") << Bytes{7, 7, 7};
        QTest::newRow("literals only") << countingUp(16);
        QTest::newRow("run at offset 1") << Bytes(40, 0);
        QTest::newRow("run after literals") << concat(countingUp(5, 1), Bytes(30, 0xff));
        QTest::newRow("repeats at offset 2") << Bytes{1, 2, 1, 2, 1, 2, 9, 1, 2, 1, 2, 1};
        QTest::newRow("alternation at offset 2") << alternating(24);
        // 128 is the last offset with a one-bit high part; 129 the first
        // with a three-bit one.
        QTest::newRow("repeat at offset 128") << concat(countingUp(128, 1), countingUp(5, 1));
        QTest::newRow("repeat at offset 129") << concat(countingUp(129, 1), countingUp(5, 1));
        QTest::newRow("offsets 128 and 129")
            << concat(concat(countingUp(129, 1), countingUp(3, 2)), countingUp(3, 4));
        QTest::newRow("last offset again after literals") << bytesOf("abcdXabcdYabcdZabcd");
        QTest::newRow("short copies between literals") << bytesOf("aXaYaZaWaVaUaTa");
        QTest::newRow("published example") << bytesOf("ABRA ABRACADABRA");
        for (std::uint32_t seed = 1; seed <= 4; ++seed)
            QTest::addRow("two values, seed %u", seed) << randomBytes(36, seed, {0x00, 0xff});
        for (std::uint32_t seed = 1; seed <= 3; ++seed)
            QTest::addRow("three values, seed %u", seed)
                << randomBytes(30, seed, {0x00, 0x0f, 0x80});
        for (std::uint32_t seed = 1; seed <= 8; ++seed)
            QTest::addRow("echoes, seed %u", seed) << echoes(32, seed);
    }

    // On inputs small enough to try every parse, nothing beats the compressor.
    void parseIsOptimal()
    {
        QFETCH(Bytes, data);
        const std::optional<int> smallest = ExhaustiveSearch(data).smallestBytes();
        const Result<Bytes> stream = compressZX0Bytes(data);
        if (!smallest) {
            QVERIFY(!stream);
            return;
        }
        QVERIFY2(stream, stream ? "" : stream.error().why.c_str());
        QCOMPARE(int(stream->size()), *smallest);
        const Result<Bytes> back = decompressZX0Bytes(*stream, data.size());
        QVERIFY2(back, back ? "" : back.error().why.c_str());
        QCOMPARE(*back, data);
    }

    void roundTripsPlanes()
    {
        for (const BitPlane& plane : samplePlanes(60)) {
            const Bytes stream = compressZX0(plane);
            const Result<BitPlane> back = decompressZX0(stream);
            QVERIFY2(back, back ? "" : back.error().why.c_str());
            QVERIFY(*back == plane);
        }
    }

    void refusesInputsItCannotTake()
    {
        QVERIFY(!compressZX0Bytes({}));
        const Bytes largest(zx0LargestInput, 0x91);
        QCOMPARE(decompressZX0Bytes(streamOf(largest), largest.size()).value(), largest);
        QVERIFY(!compressZX0Bytes(Bytes(zx0LargestInput + 1, 0x91)));
    }

    // One literal byte and the end marker, made by hand, is what the
    // compressor writes; the damaged streams below change it.
    void handMadeStream()
    {
        const Bytes stream = HandMade().bits("1").byte('A').bits(endMarker).bytes();
        QCOMPARE(streamOf({'A'}), stream);
        QCOMPARE(decompressZX0Bytes(stream, 1).value(), Bytes{'A'});
    }

    void damagedStreams_data()
    {
        QTest::addColumn<Bytes>("stream");
        QTest::addColumn<int>("capacity");
        const Bytes valid = HandMade().bits("1").byte('A').bits(endMarker).bytes();
        QTest::newRow("empty") << Bytes{} << 16;
        QTest::newRow("cut in the end marker") << Bytes(valid.begin(), valid.end() - 1) << 16;
        QTest::newRow("byte after the end marker") << concat(valid, {0}) << 16;
        QTest::newRow("more than the capacity") << valid << 0;
        QTest::newRow("literals missing") << HandMade().bits("00011").byte('A').bytes() << 16;
        // Two literals, then a new offset of 128 - 62 = 66.
        QTest::newRow("copy from before the start")
            << HandMade().bits("001").byte('A').byte('B').bits("11").byte(62 << 1 | 1).bytes()
            << 16;
        QTest::newRow("run longer than the destination") << streamOf(Bytes(200, 0)) << 199;
        // Offset 1, then a length code that never ends.
        QTest::newRow("length code beyond 16 bits") << HandMade()
                                                           .bits("1")
                                                           .byte('A')
                                                           .bits("11")
                                                           .byte(0xfe)
                                                           .bits(std::string(40, '0'))
                                                           .bytes()
                                                    << 16;
        // 257 = 1 00000001, its value bits inverted.
        QTest::newRow("offset high part beyond 256") << HandMade()
                                                            .bits("1")
                                                            .byte('A')
                                                            .bits("1"
                                                                  "0101010101010100"
                                                                  "1")
                                                            .bytes()
                                                     << 16;
    }

    // Damaged data is refused, whatever it claims, without reading or writing
    // out of bounds (the sanitizer build runs this too).
    void damagedStreams()
    {
        QFETCH(Bytes, stream);
        QFETCH(int, capacity);
        QVERIFY(!decompressZX0Bytes(stream, std::size_t(capacity)));
    }

    // Every shortened or extended valid stream of a plane is refused: the
    // plane reader never takes a cut file for a whole one.
    void cutPlaneStreams()
    {
        const Bytes stream = compressZX0(samplePlanes(2).back());
        for (std::size_t size = 0; size < stream.size(); ++size)
            QVERIFY(!decompressZX0(std::span(stream).first(size)));
        QVERIFY(decompressZX0(stream));
        QVERIFY(!decompressZX0(streamOf(Bytes(1023, 0))));
        QVERIFY(!decompressZX0(streamOf(Bytes(1025, 0))));
    }
};

QTEST_APPLESS_MAIN(TestZx0)
#include "tst_zx0.moc"
