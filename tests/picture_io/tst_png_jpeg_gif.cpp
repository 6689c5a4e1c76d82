// The PNG, JPEG and GIF decoders against the toolkit's own readers, which
// decoded every picture before them: the same pixels over many pictures that
// the field's libraries write, the corner only as far as it goes, and bounded
// time and memory for inputs made to cost as much as possible.

#include "picture_io/byte_source.h"
#include "picture_io/decoders.h"
#include "picture_io/picture_reader.h"
#include "picture_io/png_writer.h"
#include "support/picture_bytes.h"
#include "support/png_of_zeros.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTest>

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Decoder = Result<void> (*)(ByteSource&, RowSink&);

// Keeps the top-left corner of what a decoder delivers and notes every breach
// of the sink's contract: a call out of order, a pixel outside the picture or
// delivered twice, a pixel of the corner never delivered.
class CornerSink final : public RowSink
{
public:
    // The defaults give the 128 × 64 corner that the tests compare. `reduction` is what
    // reductionFor hands back to the decoder, so 1 asks for the picture at its stored size and 4
    // asks for a quarter of each side.
    explicit CornerSink(int maxWidth = 128, int maxHeight = 64, int reduction = 1)
        : m_maxWidth(maxWidth), m_maxHeight(maxHeight), m_reduction(reduction)
    {}

    // The decoder calls this before start, with the size the file stores. The size is kept so that
    // mismatchWithToolkit can ask the toolkit for the same reduced size. A call after start is
    // recorded as a fault but is still answered.
    int reductionFor(PictureSize stored) const override
    {
        if (m_started)
            m_faults << QStringLiteral("reductionFor called after start");
        m_askedFor = stored;
        return m_reduction;
    }

    // Fixes the corner as the delivered size clipped to the maxima, so a 300 × 40 picture gives a
    // 128 × 40 corner. It then zeroes both the pixels and their delivery counts. A second call is
    // noted as a fault, and it still resets everything delivered so far.
    void start(PictureSize delivered) override
    {
        if (m_started)
            m_faults << QStringLiteral("start called twice");
        m_started = true;
        m_size = delivered;
        // The minimum is taken in 64 bits, so a delivered size beyond int's range is clipped
        // before the cast.
        m_width = int(std::min<std::int64_t>(delivered.width, m_maxWidth));
        m_height = int(std::min<std::int64_t>(delivered.height, m_maxHeight));
        m_pixels.assign(std::size_t(m_width) * std::size_t(m_height), Rgba{});
        m_deliveries.assign(m_pixels.size(), 0);
    }

    // Reports the full maxima even when the delivered picture is smaller. The decoder is told how
    // many rows and columns this sink keeps, not how large the picture is.
    std::int64_t rowsWanted() const override { return m_maxHeight; }
    std::int64_t columnsWanted() const override { return m_maxWidth; }

    // Takes `pixels.size()` pixels of row y, at columns x0, x0 + step, x0 + 2 × step and so on. A
    // step above 1 is how a pass of an interlaced picture arrives: y 3, x0 1, step 2 and three
    // pixels fill columns 1, 3 and 5 of row 3.
    void pixels(std::int64_t y, std::int64_t x0, std::int64_t step,
                std::span<const Rgba> pixels) override
    {
        if (!m_started) {
            m_faults << QStringLiteral("pixels before start");
            return;
        }
        const auto count = std::int64_t(pixels.size());
        // A fault is a row outside the delivered picture, a negative start, a step below 1, or a
        // last column x0 + (count − 1) × step past the width. Nothing of such a call is kept. An
        // empty span is checked only for its row, start and step.
        if (y < 0 || y >= m_size.height || x0 < 0 || step < 1 ||
            (count > 0 && x0 + (count - 1) * step >= m_size.width)) {
            m_faults << QStringLiteral("row %1 (x0 %2, step %3, %4 pixels) outside the picture")
                            .arg(y)
                            .arg(x0)
                            .arg(step)
                            .arg(count);
            return;
        }
        // The largest step seen lets a check tell that a picture came pass by pass rather than in
        // whole rows.
        m_largestStep = std::max(m_largestStep, step);
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t x = x0 + i * step;
            // Pixels inside the picture but outside the corner are dropped without a fault. A
            // decoder may deliver whole rows wider than 128.
            if (y >= m_height || x >= m_width)
                continue;
            const std::size_t at = std::size_t(y) * std::size_t(m_width) + std::size_t(x);
            // The count rises on every delivery, and the fault is noted only when it goes from 1
            // to 2. A third delivery of the same pixel adds no message of its own, and the latest
            // value still replaces the earlier one.
            if (m_deliveries[at]++ == 1)
                m_faults << QStringLiteral("pixel (%1, %2) delivered twice").arg(x).arg(y);
            m_pixels[at] = pixels[std::size_t(i)];
        }
    }

    // The first breach of the contract, or empty.
    QString problem() const
    {
        // Faults noted while decoding come before anything found afterwards, so the message names
        // the earliest breach of the contract.
        if (!m_faults.isEmpty())
            return m_faults.first();
        // Even an empty picture must have been started.
        if (!m_started)
            return QStringLiteral("start never called");
        // The scan runs row by row, so the gap reported is the first in reading order, such as (0,
        // 5) before (3, 7).
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                if (m_deliveries[std::size_t(y) * std::size_t(m_width) + std::size_t(x)] == 0)
                    return QStringLiteral("pixel (%1, %2) never delivered").arg(x).arg(y);
            }
        }
        return {};
    }

    // The corner as a non-premultiplied ARGB32 image, the same form toolkitPicture returns, so
    // difference compares raw channel values. It has the corner's size, not the picture's.
    QImage corner() const
    {
        QImage image(m_width, m_height, QImage::Format_ARGB32);
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                const Rgba p = m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)];
                image.setPixel(x, y, qRgba(p.red, p.green, p.blue, p.alpha));
            }
        }
        return image;
    }

    // A pixel of the corner. x and y must lie inside it, since nothing here checks them.
    Rgba at(int x, int y) const
    {
        return m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)];
    }
    // The size passed to start, cast to int; it is 0 × 0 if start never came.
    QSize delivered() const { return {int(m_size.width), int(m_size.height)}; }
    // Stays empty unless the decoder called reductionFor.
    std::optional<PictureSize> askedFor() const { return m_askedFor; }
    // Stays 0 until a first pixel call passes the checks.
    std::int64_t largestStep() const { return m_largestStep; }

private:
    // The most columns the corner keeps, also reported by columnsWanted.
    int m_maxWidth;
    int m_maxHeight;
    // Handed back unchanged by every reductionFor call.
    int m_reduction;
    // Set by start; pixel calls before it are refused as faults.
    bool m_started = false;
    // The delivered size. Rows and columns are checked against this, not against the smaller
    // corner.
    PictureSize m_size;
    // The corner's width and height, each the smaller of the delivered size and the maximum.
    int m_width = 0;
    int m_height = 0;
    // The corner's pixels in row-major order, index y × m_width + x.
    std::vector<Rgba> m_pixels;
    // How often each corner pixel was delivered. A 0 left after decoding is reported by problem.
    std::vector<int> m_deliveries;
    std::int64_t m_largestStep = 0;
    // Mutable because reductionFor is const and must still record the size it was asked about.
    mutable std::optional<PictureSize> m_askedFor;
    // Mutable for the same reason. Only the first entry is ever reported.
    mutable QStringList m_faults;
};

// A view of the array's bytes. It stays valid only while the QByteArray lives unchanged.
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// Runs a decoder over bytes in memory. The source only borrows `bytes`, which must outlive the
// call.
Result<void> decodeBytes(Decoder decoder, const QByteArray& bytes, RowSink& sink)
{
    MemorySource source(bytesOf(bytes));
    return decoder(source, sink);
}

// Empty on success. Tests compare it with QString() to demand success, and with the exact wording
// to demand a particular refusal.
QString messageOf(const Result<void>& result)
{
    return result ? QString() : QString::fromStdString(result.error().message());
}

// The picture as the toolkit's reader decodes it, in ARGB32, not premultiplied.
QImage toolkitPicture(const QByteArray& bytes, QSize scaledSize = {})
{
    // The reader works on an in-memory copy, so the toolkit and the decoder see the same bytes.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Orientation metadata is not applied, so the toolkit's rows stay in stored order like the
    // sink's.
    reader.setAutoTransform(false);
    // The default invalid size leaves the picture at its stored size.
    if (scaledSize.isValid())
        reader.setScaledSize(scaledSize);
    // A null image stays null after the conversion, which callers take to mean the toolkit cannot
    // read the file.
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// Clips the requested corner to the image, so a picture smaller than the corner is compared whole:
// 50 × 40 against 128 × 64 gives 50 × 40.
QImage cornerOf(const QImage& image, QSize corner)
{
    return image.copy(0, 0, std::min(image.width(), corner.width()),
                      std::min(image.height(), corner.height()));
}

// The first pixel in which two pictures differ in any channel, alpha included.
QString difference(const QImage& actual, const QImage& expected)
{
    // Sizes are compared first, so pixel() is only ever read inside both images.
    if (actual.size() != expected.size())
        return QStringLiteral("%1 × %2 pixels, expected %3 × %4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            // Compares whole QRgb values, alpha included. The message prints each as eight hex
            // digits, alpha first.
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(expected.pixel(x, y), 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

// Decodes `file` into a corner sink and compares it with the toolkit's reading
// of the same bytes: the size delivered and every pixel of the corner.
QString mismatchWithToolkit(Decoder decoder, const QByteArray& file, QSize corner = {128, 64},
                            int reduction = 1)
{
    // The sink and the toolkit use the same corner size. The reduction only reaches the decoder
    // through reductionFor.
    CornerSink sink(corner.width(), corner.height(), reduction);
    const Result<void> result = decodeBytes(decoder, file, sink);
    // A refusal is reported first, then any breach of the sink's contract, then sizes, then
    // pixels. The first finding wins.
    if (!result)
        return QStringLiteral("refused: ") + messageOf(result);
    if (const QString problem = sink.problem(); !problem.isEmpty())
        return problem;
    QSize scaled;
    // The toolkit is asked for the stored size divided by the reduction, rounded up, so stored 201
    // × 99 at reduction 2 gives 101 × 50. Without a reductionFor call the toolkit reads at full
    // size.
    if (reduction > 1 && sink.askedFor())
        scaled = QSize(int((sink.askedFor()->width + reduction - 1) / reduction),
                       int((sink.askedFor()->height + reduction - 1) / reduction));
    const QImage expected = toolkitPicture(file, scaled);
    // A file the toolkit cannot read cannot be checked pixel by pixel, so it counts as a mismatch.
    if (expected.isNull())
        return QStringLiteral("the toolkit cannot read it");
    // The delivered size is checked for the whole picture, not just for the corner.
    if (sink.delivered() != expected.size())
        return QStringLiteral("delivered %1 × %2, the toolkit reads %3 × %4")
            .arg(sink.delivered().width())
            .arg(sink.delivered().height())
            .arg(expected.width())
            .arg(expected.height());
    // Only the corners are compared, with the toolkit's picture clipped the same way as the
    // sink's.
    return difference(sink.corner(), cornerOf(expected, corner));
}

// ---------------------------------------------------------------------------
// PNG files, written by libpng.

struct PngLayout
{
    // The data rows fill these fields by position. {50, 40, rgb, 8, false, 0, 0, true} is a 50 ×
    // 40 8-bit RGB picture, not interlaced, with no palette and with a transparent colour.
    int width = 1;
    int height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    int paletteSize = 0;  // palette pictures
    int paletteAlpha = 0; // entries with a tRNS alpha
    // Writes a tRNS colour key for grey or RGB pictures, and makes a quarter of the pixels exactly
    // that colour.
    bool transparentColour = false;
};

// Writes sample number `index` of a row. 16-bit samples go high byte first, 8-bit ones take one
// byte, and smaller depths are packed from the high bit down. For depth 2 and index 5 the sample
// starts at bit 10, so it lands in byte 1 shifted left by 4. Small depths are ORed in, so the row
// must start zeroed.
void putSample(std::vector<png_byte>& row, int index, int depth, unsigned value)
{
    if (depth == 16) {
        row[std::size_t(index) * 2] = png_byte(value >> 8);
        row[std::size_t(index) * 2 + 1] = png_byte(value & 0xFF);
    } else if (depth == 8) {
        row[std::size_t(index)] = png_byte(value);
    } else {
        const int bit = index * depth;
        row[std::size_t(bit / 8)] |= png_byte(value << (8 - depth - bit % 8));
    }
}

// libpng's write callback. The io pointer is the QByteArray handed to png_set_write_fn, and every
// block libpng emits is appended to it.
void appendToByteArray(png_structp png, png_bytep data, std::size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// There is nothing to flush, since the bytes already sit in memory.
void flushNothing(png_structp) {}

// Random samples; where the layout asks for a transparent colour, a quarter of
// the pixels have exactly that colour. Palette indices run over the whole
// range of the bit depth, so indices beyond a short palette occur too.
QByteArray writePng(const PngLayout& layout, quint32 seed, bool withTransparency = true)
{
    QRandomGenerator random(seed);
    const int channels = pngChannels(layout.colourType);
    // The largest sample value of the depth. Depth 4 gives 15, so samples and the key are drawn
    // from 0 to 15, and depth 16 gives 65535.
    const unsigned maxSample = (1u << layout.bitDepth) - 1;
    // The key is drawn before any pixel. The same seed then gives the same key and the same
    // samples whether or not tRNS is written, which pngSixteenBitColourKeyIsTransparent relies on.
    std::vector<unsigned> transparent(static_cast<std::size_t>(channels));
    for (unsigned& sample : transparent)
        sample = random.bounded(maxSample + 1);

    // Bits per row, rounded up to whole bytes. With one channel at 1 bit, a row 37 pixels wide
    // takes 37 bits, which is 5 bytes.
    const std::size_t rowBytes =
        (std::size_t(layout.width) * std::size_t(channels) * std::size_t(layout.bitDepth) + 7) / 8;
    // Zero-filled, as putSample's OR-ing for small depths needs.
    std::vector<std::vector<png_byte>> rows(std::size_t(layout.height),
                                            std::vector<png_byte>(rowBytes, 0));
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) {
            // Pixels where x + y is divisible by 4 take the key in every channel: (0, 0), (1, 3),
            // (2, 2) and so on.
            const bool clear = layout.transparentColour && (x + y) % 4 == 0;
            for (int c = 0; c < channels; ++c) {
                const unsigned value =
                    clear ? transparent[std::size_t(c)] : random.bounded(maxSample + 1);
                putSample(rows[std::size_t(y)], x * channels + c, layout.bitDepth, value);
            }
        }
    }

    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, appendToByteArray, flushNothing);
    // Interlacing is the one setting the layout can switch. Compression and filter types are left
    // at PNG's defaults.
    png_set_IHDR(png, info, png_uint_32(layout.width), png_uint_32(layout.height), layout.bitDepth,
                 layout.colourType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // At least one entry each, so neither vector is empty when the layout has no palette or no
    // alpha.
    std::vector<png_color> palette(std::size_t(std::max(layout.paletteSize, 1)));
    std::vector<png_byte> alphas(std::size_t(std::max(layout.paletteAlpha, 1)));
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (png_color& colour : palette)
            colour = {png_byte(random.bounded(256)), png_byte(random.bounded(256)),
                      png_byte(random.bounded(256))};
        // Only the first paletteSize entries go into PLTE. Indices from paletteSize up to the
        // depth's maximum remain in the pixels.
        png_set_PLTE(png, info, palette.data(), layout.paletteSize);
        // Turns off libpng's check for indices past the palette, so the random indices can be
        // written as they are.
        png_set_check_for_invalid_index(png, 0);
        // The alphas are drawn even when tRNS is not written, just as the palette is always drawn.
        for (png_byte& alpha : alphas)
            alpha = png_byte(random.bounded(256));
        // tRNS may be shorter than the palette. Entries past it carry no alpha of their own.
        if (layout.paletteAlpha > 0 && withTransparency)
            png_set_tRNS(png, info, alphas.data(), layout.paletteAlpha, nullptr);
    } else if (layout.transparentColour && withTransparency) {
        png_color_16 colour{};
        // Grey pictures use the gray field, and colour pictures the red, green and blue fields.
        // The key has as many samples as there are channels.
        if (channels == 1) {
            colour.gray = png_uint_16(transparent[0]);
        } else {
            colour.red = png_uint_16(transparent[0]);
            colour.green = png_uint_16(transparent[1]);
            colour.blue = png_uint_16(transparent[2]);
        }
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    // Turned on after the header is written. png_write_image then writes the seven Adam7 passes
    // itself from the whole rows.
    if (layout.interlaced)
        png_set_interlace_handling(png);
    std::vector<png_bytep> pointers;
    for (std::vector<png_byte>& row : rows)
        pointers.push_back(row.data());
    // All rows go in one call, which interlaced writing needs.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// Compresses at level 9 into a buffer of compressBound's size, then cuts it to the length
// compress2 reports. The result is a complete zlib stream, the form IDAT data takes.
QByteArray zlibCompressed(const QByteArray& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), 9);
    out.resize(qsizetype(size));
    return out;
}

// The image data of a 1 × 1 8-bit RGB picture of an orange pixel.
const QByteArray orangePixelData = zlibCompressed(QByteArray("\x00\xFF\x80\x00", 4));

// ---------------------------------------------------------------------------
// JPEG files, written by libjpeg.

struct JpegLayout
{
    // Filled by position like PngLayout. {100, 70, 4, JCS_YCCK, 2, 2} is 100 × 70, four components
    // stored as YCCK, with 2 × 2 sampling on the first component and on K.
    int width = 1;
    int height = 1;
    int components = 3;
    // The colour space stored in the file. The samples handed to libpng are grey, RGB or CMYK,
    // according to `components`.
    J_COLOR_SPACE stored = JCS_YCbCr;
    int hSampling = 2; // of the first component (and of K in YCCK)
    int vSampling = 2;
    bool progressive = false;
    bool arithmetic = false;
    // 0 writes no restart markers, and 1 writes one after every row of MCUs.
    int restartRows = 0;
    int quality = 90;
};

// Compresses generated samples with libjpeg into memory. The seed drives only the noise, so
// gradients and block edges are the same for every seed.
QByteArray writeJpeg(const JpegLayout& layout, quint32 seed)
{
    QRandomGenerator random(seed);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows `buffer` itself, and sets `size` when compression finishes.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(layout.width);
    info.image_height = JDIMENSION(layout.height);
    info.input_components = layout.components;
    // Samples are given as grey, RGB or CMYK according to their count. Any count other than 1 or 3
    // is taken as CMYK.
    info.in_color_space = layout.components == 1   ? JCS_GRAYSCALE
                          : layout.components == 3 ? JCS_RGB
                                                   : JCS_CMYK;
    // The defaults come first, since they would reset the colour space, quality and sampling set
    // below.
    jpeg_set_defaults(&info);
    // Sets the stored space and its components' default sampling, which the loop below then
    // overrides.
    jpeg_set_colorspace(&info, layout.stored);
    // TRUE keeps the quantisation values within the baseline range.
    jpeg_set_quality(&info, layout.quality, TRUE);
    for (int c = 0; c < info.num_components; ++c) {
        // Only the first component, and K in YCCK, takes the layout's factors; every other
        // component is 1 × 1. In RGB, CMYK and grey every component is 1 × 1, so "4:2:2" gives
        // luminance 2 × 1 and chroma 1 × 1.
        const bool full = c == 0 || (layout.stored == JCS_YCCK && c == 3);
        const bool subsampled = layout.stored == JCS_YCbCr || layout.stored == JCS_YCCK;
        info.comp_info[c].h_samp_factor = full && subsampled ? layout.hSampling : 1;
        info.comp_info[c].v_samp_factor = full && subsampled ? layout.vSampling : 1;
    }
    if (layout.progressive)
        jpeg_simple_progression(&info);
    info.arith_code = layout.arithmetic ? TRUE : FALSE;
    info.restart_in_rows = layout.restartRows;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(layout.width) * std::size_t(layout.components));
    // libjpeg advances next_scanline with each row written, so this loop writes exactly
    // image_height rows.
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < layout.width; ++x) {
            for (int c = 0; c < layout.components; ++c) {
                // Broad gradients that differ per channel, sharp block edges
                // and noise: colour conversion, subsampling and the IDCT all
                // leave their mark.
                const int base = (x * (5 + c) + y * (3 + 2 * c) + c * 60) % 256;
                // The edge term flips sign every 11 columns and every 7 rows. For x 10, y 0 and
                // channel 1, base is (60 + 0 + 60) % 256 = 120 and the edge adds 40. The noise
                // then moves it between 140 and 180 before the clamp.
                const int edge = (x / 11 + y / 7) % 2 == 0 ? 40 : -40;
                // bounded(41) gives 0 to 40, so the noise runs from −20 to 20.
                const int value = base + edge + int(random.bounded(41)) - 20;
                row[std::size_t(x) * std::size_t(layout.components) + std::size_t(c)] =
                    JSAMPLE(std::clamp(value, 0, 255));
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied before free, since the buffer came from libjpeg's allocation.
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// Builds a marker segment: 0xFF, the marker, then a big-endian length that counts its own two
// bytes as well as the data. The quantisation table's 65 data bytes give a length of 67.
QByteArray jpegSegment(quint8 marker, const QByteArray& data)
{
    const int length = int(data.size()) + 2;
    return QByteArray("\xFF", 1) + char(marker) + char(length >> 8) + char(length & 0xFF) + data;
}

// The markers of a progressive picture (or with `frameMarker` 0xC0 a baseline
// one) of `size` pixels with `components` components, each 1 × 1 sampled, up
// to its first scan: one quantisation table, and Huffman tables whose only
// codes are a DC difference of 0 and the end of block.
QByteArray progressiveJpegHeader(int size, int components, quint8 frameMarker = 0xC2)
{
    // The frame: precision 8, then height and width, each as two big-endian bytes of `size`, then
    // the component count. Each component follows with its id from 1, its sampling and
    // quantisation table 0.
    QByteArray frame;
    frame += char(8);
    frame += char(size >> 8);
    frame += char(size & 0xFF);
    frame += char(size >> 8);
    frame += char(size & 0xFF);
    frame += char(components);
    for (int c = 1; c <= components; ++c)
        frame += QByteArray(1, char(c)) + char(0x11) + char(0);
    QByteArray huffman;
    // The same one-code table serves as DC table 0 and AC table 0.
    for (const char table : {'\x00', '\x10'}) { // DC and AC table 0
        huffman += table;
        huffman += char(1); // one code of one bit
        huffman += QByteArray(15, '\0');
        huffman += char(0); // DC difference 0, or end of block
    }
    // Quantisation table 0 has 64 entries of 1. The segments are in the order start of image, DQT,
    // frame, DHT, so a scan can follow directly.
    return QByteArray("\xFF\xD8", 2) + jpegSegment(0xDB, QByteArray(1, '\0') + QByteArray(64, 1)) +
           jpegSegment(frameMarker, frame) + jpegSegment(0xC4, huffman);
}

// A first AC scan of component 1 with no coded data at all.
QByteArray emptyAcScan()
{
    return jpegSegment(0xDA, QByteArray("\x01\x01\x00\x01\x3F\x00", 6));
}

// The first DC scan of a grey picture of `size` pixels: a DC difference of 0,
// one bit, for each block.
QByteArray dcScan(int size)
{
    // size / 8 blocks on a side at one bit each, in whole bytes. 8192 gives 1024 × 1024 bits,
    // which is 131072 bytes of zeros. 256 gives 1024 bits, which is 128 bytes.
    return jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x00\x00", 6)) +
           QByteArray(qsizetype(size / 8) * (size / 8) / 8, '\0');
}

// The one scan of a baseline grey picture of `size` pixels: a DC difference
// of 0 and an end of block, two bits, for each block.
QByteArray baselineScan(int size)
{
    // Two bits a block, so 8192 gives 262144 bytes of zeros.
    return jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6)) +
           QByteArray(qsizetype(size / 8) * (size / 8) / 4, '\0');
}

// ---------------------------------------------------------------------------
// GIF files, written by giflib.

struct GifLayout
{
    // Filled by position like the other layouts. {{10, 10}, {2, 1, 4, 4}, 4, 0, false, -1, 3} is a
    // 4 × 4 frame at (2, 1) on a 10 × 10 screen. It has a 16-colour global table, no local table,
    // no interlacing, no transparent index, and background index 3.
    QSize screen{1, 1};
    QRect frame{0, 0, 1, 1};
    int globalBits = 8; // 0: no global colour table
    int localBits = 0;  // 0: no local colour table
    bool interlaced = false;
    // -1 writes no graphic control extension at all.
    int transparent = -1;
    // Written into the screen descriptor as given, even when it lies past the colour table.
    int background = 0;
    // Adds a whole-screen frame of index 1, which must not reach the corner.
    bool secondFrame = false;
};

// giflib's output callback. It returns `length` to report every byte as written.
int appendGifBytes(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<QByteArray*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(data), qsizetype(length));
    return length;
}

// Makes 1 << bits random colours, so 3 bits give 8 and 1 bit gives 2.
ColorMapObject* randomColourMap(int bits, QRandomGenerator& random)
{
    std::vector<GifColorType> colours(std::size_t(1) << bits);
    for (GifColorType& colour : colours)
        colour = {GifByteType(random.bounded(256)), GifByteType(random.bounded(256)),
                  GifByteType(random.bounded(256))};
    return GifMakeMapObject(int(colours.size()), colours.data());
}

// The order of a frame's rows in the file: Adam7's sibling, four passes.
std::vector<int> gifRowOrder(int height, bool interlaced)
{
    // Rows 0, 8, 16, … come first, then 4, 12, …, then 2, 6, …, then every odd row. A height of 9
    // gives 0, 8, 4, 2, 6, 1, 3, 5, 7, and a height of 1 gives only row 0.
    std::vector<int> order;
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            order.push_back(y);
        return order;
    }
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int y = start; y < height; y += step)
            order.push_back(y);
    }
    return order;
}

// Random indices over the whole range of the code size, so indices beyond a
// short colour table occur too. The same seed gives the same pixels whether
// the frame is interlaced or not.
QByteArray writeGif(const GifLayout& layout, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, appendGifBytes, &error);
    // Asks for a GIF89a header, which a graphic control extension requires.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global =
        layout.globalBits > 0 ? randomColourMap(layout.globalBits, random) : nullptr;
    ColorMapObject* local =
        layout.localBits > 0 ? randomColourMap(layout.localBits, random) : nullptr;
    // Colour resolution 8, and the background index as the layout gives it.
    EGifPutScreenDesc(gif, layout.screen.width(), layout.screen.height(), 8, layout.background,
                      global);
    if (layout.transparent >= 0) {
        // The first byte 1 sets the transparency flag, the two zero bytes are the delay, and the
        // last byte is the transparent index.
        const GifByteType control[4] = {1, 0, 0, GifByteType(layout.transparent)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    const QRect& frame = layout.frame;
    EGifPutImageDesc(gif, frame.x(), frame.y(), frame.width(), frame.height(), layout.interlaced,
                     local);
    // The code size of the table that applies, at least 2 as GIF demands, or 8 with no table at
    // all. A two-colour local table gives 2, so indices 0 to 3 occur and half of them lie past it.
    const int codeBits = std::max(2, local != nullptr    ? layout.localBits
                                     : global != nullptr ? layout.globalBits
                                                         : 8);
    // Indices are drawn row by row from the top, whatever order the rows are written in. An
    // interlaced frame therefore holds the same pixels as a plain one with the same seed.
    std::vector<std::vector<GifPixelType>> rows(std::size_t(frame.height()));
    for (std::vector<GifPixelType>& row : rows) {
        row.resize(std::size_t(frame.width()));
        for (GifPixelType& index : row)
            index = GifPixelType(random.bounded(1u << codeBits));
    }
    // Writes the rows in the order the flag promises, so the file decodes to the rows as drawn.
    for (const int y : gifRowOrder(frame.height(), layout.interlaced))
        EGifPutLine(gif, rows[std::size_t(y)].data(), frame.width());
    if (layout.secondFrame) {
        EGifPutImageDesc(gif, 0, 0, layout.screen.width(), layout.screen.height(), false, nullptr);
        // Every pixel of the second frame is index 1, so a decoder that lets it through changes
        // the corner.
        std::vector<GifPixelType> row(std::size_t(layout.screen.width()), 1);
        for (int y = 0; y < layout.screen.height(); ++y)
            EGifPutLine(gif, row.data(), layout.screen.width());
    }
    // Closing writes the trailer and frees giflib's file structure. The colour maps are freed
    // separately afterwards.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(global);
    GifFreeMapObject(local);
    return bytes;
}

// Builds a logical screen with a 16-bit little-endian size. A non-empty table sets the
// global-table flag with size field 0, meaning two colours, so callers pass exactly six bytes.
QByteArray gifScreen(int width, int height, QByteArray globalTable = {})
{
    QByteArray gif("GIF89a");
    appendLe16(gif, width);
    appendLe16(gif, height);
    gif += globalTable.isEmpty() ? QByteArray("\x00\x00\x00", 3) : QByteArray("\x80\x00\x00", 3);
    return gif + globalTable;
}

// A frame's image descriptor at the screen's top left, without a colour table
// of its own, and the LZW code size of its data.
QByteArray gifFrameStart(QSize size, bool interlaced, int codeSize)
{
    QByteArray frame(1, '\x2C');
    appendLe16(frame, 0);
    appendLe16(frame, 0);
    appendLe16(frame, size.width());
    appendLe16(frame, size.height());
    // 0x40 is the interlace flag. codeSize is the LZW minimum code size: 8 gives clear code 256
    // and end code 257, and 2 gives 4 and 5.
    return frame + char(interlaced ? 0x40 : 0) + char(codeSize);
}

// LZW codes packed from the lowest bit up, as GIF stores them, then cut into
// the sub-blocks of at most 255 bytes that carry a frame's data.
class GifCodes
{
public:
    // Appends `width` bits of `code` above the pending bits, then moves out every full byte. With
    // 5 bits pending, a 9-bit code makes 14, so one byte goes out and 6 bits stay. `code` must fit
    // in `width` bits.
    void put(int code, int width)
    {
        m_pending |= quint32(code) << m_bits;
        for (m_bits += width; m_bits >= 8; m_bits -= 8) {
            m_data.append(char(m_pending & 0xFF));
            m_pending >>= 8;
        }
    }

    // The sub-blocks and the empty one that ends them.
    QByteArray subBlocks() const
    {
        QByteArray data = m_data;
        // A last partial byte goes out with its upper bits zero.
        if (m_bits > 0)
            data.append(char(m_pending & 0xFF));
        QByteArray blocks;
        // Cuts the data into blocks of at most 255 bytes, each after its length byte. 600 bytes
        // give blocks of 255, 255 and 90, then the empty block.
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const qsizetype length = std::min<qsizetype>(255, data.size() - at);
            blocks += char(length) + data.mid(at, length);
        }
        return blocks + '\0';
    }

private:
    QByteArray m_data;
    quint32 m_pending = 0;
    int m_bits = 0;
};

// A file of one frame filling the screen, after `head` (the screen and any
// extensions), whose LZW data is one 9-bit literal code a pixel.
QByteArray gifOfLiterals(const QByteArray& head, QSize size,
                         const std::function<int(int, int)>& indexAt)
{
    GifCodes codes;
    int sinceClear = 0;
    // Opens with clear code 256, since the code size is 8, and ends with end code 257.
    codes.put(256, 9);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Clears before every 250th pixel, so at most 250 literals follow any clear. They add
            // at most 249 table entries, from 258 up to 507, which stays below 512, so every code
            // stays 9 bits wide.
            if (++sinceClear == 250) {
                codes.put(256, 9);
                sinceClear = 0;
            }
            // indexAt may return anything from 0 to 255, whatever the colour table holds.
            codes.put(indexAt(x, y), 9);
        }
    }
    codes.put(257, 9);
    return head + gifFrameStart(size, false, 8) + codes.subBlocks() + ';';
}

// A file of one frame at the screen's top left whose pixels are all index 0,
// in LZW codes that each stand for the longest run the code table holds (up
// to 4095 pixels, the table never cleared once full): a few bytes for
// millions of pixels.
QByteArray gifOfOneColour(QSize screen, QSize frame, bool interlaced)
{
    GifCodes codes;
    // With code size 2, which gifFrameStart writes below, codes start 3 bits wide.
    int codeBits = 3; // to start with: clear 4, end 5
    codes.put(4, codeBits);
    // The number of pixels each code stands for. Codes 1 to 5 are never used, and the entries from
    // 6 on fill in as the decoder's table grows.
    std::vector<std::uint64_t> runOf(4096, 0); // pixels each code stands for
    runOf[0] = 1;
    int next = 6; // the next code the table gets
    std::uint64_t previous = 0;
    for (std::uint64_t left = std::uint64_t(frame.width()) * std::uint64_t(frame.height());
         left > 0;) {
        // Uses the newest entry while its run fits what is left, and code 0, one pixel, otherwise.
        // The first codes are 0, 0, 6, 7, 8, 9, standing for 1, 1, 2, 2, 3, 3 pixels, so runs grow
        // by one every two codes.
        const int code = next > 6 && runOf[std::size_t(next - 1)] <= left ? next - 1 : 0;
        codes.put(code, codeBits);
        left -= runOf[std::size_t(code)];
        // The decoder adds the previous code's run and one pixel.
        if (previous > 0 && next < 4096) {
            runOf[std::size_t(next)] = previous + 1;
            // The width grows when the next free code reaches a power of two: 8 makes codes 4 bits
            // wide, and so on up to 12.
            if (++next == 1 << codeBits && codeBits < 12)
                ++codeBits;
        }
        previous = runOf[std::size_t(code)];
    }
    codes.put(5, codeBits);
    // Six zero bytes make a two-colour global table of black, so every pixel, index 0, is opaque
    // black.
    return gifScreen(screen.width(), screen.height(), QByteArray(6, '\0')) +
           gifFrameStart(frame, interlaced, 2) + codes.subBlocks() + ';';
}

// ---------------------------------------------------------------------------
// Sources that no file on disk is needed for.

// Owns its bytes.
class BytesSource final : public ByteSource
{
public:
    // m_bytes is declared before m_source, so the view is taken of the owned copy once it is in
    // place.
    explicit BytesSource(QByteArray bytes) : m_bytes(std::move(bytes)), m_source(bytesOf(m_bytes))
    {}
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override
    {
        return m_source.read(buffer);
    }
    std::optional<std::uint64_t> size() const override { return m_source.size(); }
    Result<void> seek(std::uint64_t offset) override { return m_source.seek(offset); }
    std::uint64_t position() const override { return m_source.position(); }

private:
    QByteArray m_bytes;
    MemorySource m_source;
};

// `prefix`, then `unit` over and over without end, as a pipe gives it: no
// size, no seeking.
class EndlessSource final : public ByteSource
{
public:
    // The unit is repeated to at least 64 KiB up front, so that reading costs
    // the test little next to the decoder.
    EndlessSource(QByteArray prefix, const QByteArray& unit)
        : m_prefix(std::move(prefix)),
          m_unit(unit.repeated(std::max<qsizetype>(1, 65536 / unit.size())))
    {}
    // Fills the whole buffer on every call. It copies from the prefix until that is used up, then
    // from the repeated unit at (position − prefix length) modulo the unit's length. It never
    // reports an end or a failure.
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override
    {
        const auto prefix = std::uint64_t(m_prefix.size());
        const auto unit = std::uint64_t(m_unit.size());
        std::size_t done = 0;
        while (done < buffer.size()) {
            const QByteArray& from = m_position < prefix ? m_prefix : m_unit;
            const std::uint64_t at =
                m_position < prefix ? m_position : (m_position - prefix) % unit;
            // Each copy stops at the end of the current piece, so one call can cross from prefix
            // to unit and wrap the unit several times.
            const std::size_t count =
                std::min(buffer.size() - done, std::size_t(std::uint64_t(from.size()) - at));
            std::copy_n(from.constData() + at, count, buffer.begin() + std::ptrdiff_t(done));
            done += count;
            m_position += count;
        }
        return done;
    }
    // No size and no seeking, so a decoder cannot skip ahead or learn how long the input is.
    std::optional<std::uint64_t> size() const override { return std::nullopt; }
    Result<void> seek(std::uint64_t) override { return fail("cannot seek in a stream"); }
    std::uint64_t position() const override { return m_position; }

private:
    QByteArray m_prefix;
    QByteArray m_unit;
    std::uint64_t m_position = 0;
};

// `prefix` and then zeros up to `size`: a sparse file, as far as a reader can
// tell, seekable like one.
class SparseSource final : public ByteSource
{
public:
    SparseSource(QByteArray prefix, std::uint64_t size) : m_prefix(std::move(prefix)), m_size(size)
    {}
    // Reads are short only at the end. count is what is left up to m_size, and a 0 once there
    // reports the end.
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override
    {
        const std::size_t count =
            std::size_t(std::min<std::uint64_t>(buffer.size(), m_size - m_position));
        // Bytes past the prefix read as zeros.
        for (std::size_t i = 0; i < count; ++i, ++m_position)
            buffer[i] = m_position < std::uint64_t(m_prefix.size())
                            ? std::uint8_t(m_prefix[qsizetype(m_position)])
                            : 0;
        return count;
    }
    std::optional<std::uint64_t> size() const override { return m_size; }
    // Seeking to exactly m_size is allowed and leaves nothing to read. Seeking beyond it fails and
    // keeps the position.
    Result<void> seek(std::uint64_t offset) override
    {
        if (offset > m_size)
            return fail("cut short");
        m_position = offset;
        return {};
    }
    std::uint64_t position() const override { return m_position; }

private:
    QByteArray m_prefix;
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
};

// A legitimate 8192 × 8192 PNG of 16-bit RGBA whose deflate stream holds its
// 512 MiB in stored blocks, made as it is read, one 1 MiB IDAT chunk at a time.
class StoredPngSource final : public ByteSource
{
public:
    // A row is a filter byte and 8192 pixels of 8 bytes, 65537 bytes in all, so 8192 rows make
    // 536,875,008 raw bytes. Stored blocks of at most 65535 need 8193 of them, the last holding
    // 12,288. The zlib stream adds 2 header bytes, 5 bytes a block and a 4-byte checksum, for
    // 536,915,979 bytes in 513 IDAT chunks of 1 MiB.
    static constexpr std::uint32_t side = 8192;
    static constexpr std::uint64_t rowBytes = 1 + std::uint64_t(side) * 8;
    static constexpr std::uint64_t rawBytes = side * rowBytes;
    static constexpr std::uint64_t storedBlock = 65535;
    static constexpr std::uint64_t blocks = (rawBytes + storedBlock - 1) / storedBlock;
    static constexpr std::uint64_t zlibBytes = 2 + blocks * 5 + rawBytes + 4;
    static constexpr std::uint64_t chunkData = 1 << 20;
    static constexpr std::uint64_t chunks = (zlibBytes + chunkData - 1) / chunkData;

    // A hash of position and channel, multiplied by a 32-bit constant with wraparound and cut to
    // its top 16 bits. Any pixel's samples can be recomputed without storing them, and the corner
    // check calls this too.
    static std::uint16_t sample(std::uint32_t x, std::uint32_t y, int channel)
    {
        return std::uint16_t((x * 40503u + y * 9973u + unsigned(channel) * 25013u) * 2654435761u >>
                             16);
    }

    // The signature and the IHDR chunk come first, and IEND comes last.
    StoredPngSource()
        : m_head(pngSignature + pngHeaderChunk(side, side, 16, PNG_COLOR_TYPE_RGB_ALPHA)),
          m_tail(pngChunk("IEND", {}))
    {}

    // Serves bytes piece by piece from the head, the current IDAT chunk or the end chunk. At most
    // one chunk of about 1 MiB is held at a time.
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override
    {
        std::size_t done = 0;
        while (done < buffer.size() && m_position < totalBytes()) {
            const std::span<const std::uint8_t> piece = pieceAt(m_position);
            const std::size_t count = std::min(piece.size(), buffer.size() - done);
            std::copy_n(piece.begin(), count, buffer.begin() + std::ptrdiff_t(done));
            done += count;
            m_position += count;
        }
        return done;
    }
    std::optional<std::uint64_t> size() const override { return totalBytes(); }
    Result<void> seek(std::uint64_t offset) override
    {
        if (offset > totalBytes())
            return fail("cut short");
        m_position = offset;
        return {};
    }
    std::uint64_t position() const override { return m_position; }

private:
    // The file's length: head, 12 bytes of length, type and CRC for each chunk, the zlib stream,
    // and IEND.
    std::uint64_t totalBytes() const
    {
        return std::uint64_t(m_head.size()) + chunks * 12 + zlibBytes +
               std::uint64_t(m_tail.size());
    }

    // Byte `offset` of the filtered rows. In each row, byte 0 is filter type 0, and byte 1 + i
    // belongs to pixel i / 8, channel i % 8 / 2, high byte first. So i = 9 is the low byte of
    // pixel 1's red.
    static std::uint8_t rawByte(std::uint64_t offset)
    {
        const auto y = std::uint32_t(offset / rowBytes);
        const std::uint64_t within = offset % rowBytes;
        if (within == 0)
            return 0; // no filter
        const std::uint64_t i = within - 1;
        const std::uint16_t value = sample(std::uint32_t(i / 8), y, int(i % 8 / 2));
        return i % 2 == 0 ? std::uint8_t(value >> 8) : std::uint8_t(value & 0xFF);
    }

    // Byte `offset` of the zlib stream: two header bytes, then for each block a 5-byte
    // stored-block header and its raw bytes.
    std::uint8_t zlibByte(std::uint64_t offset)
    {
        if (offset < 2)
            return offset == 0 ? 0x78 : 0x01;
        offset -= 2;
        const std::uint64_t block = offset / (5 + storedBlock);
        if (block >= blocks) {
            const std::uint32_t adler = adlerOfAll();
            return std::uint8_t(adler >> (8 * (3 - (offset - blocks * 5 - rawBytes))));
        }
        const std::uint64_t within = offset % (5 + storedBlock);
        if (within >= 5)
            return rawByte(block * storedBlock + within - 5);
        // The stored-block header: first byte 1 only on the last block, then LEN little-endian and
        // its one's complement NLEN, as deflate requires.
        const auto length = std::uint16_t(std::min(storedBlock, rawBytes - block * storedBlock));
        const std::uint8_t header[5] = {std::uint8_t(block + 1 == blocks ? 1 : 0),
                                        std::uint8_t(length & 0xFF), std::uint8_t(length >> 8),
                                        std::uint8_t(~length & 0xFF),
                                        std::uint8_t((~length >> 8) & 0xFF)};
        return header[within];
    }

    // Only a reader that goes to the very end needs this; it costs a pass
    // over the 512 MiB.
    std::uint32_t adlerOfAll()
    {
        // Computed once and kept. A pass rebuilds every row byte by byte through rawByte.
        if (!m_adler) {
            uLong adler = adler32(0, nullptr, 0);
            std::vector<Bytef> row(rowBytes);
            for (std::uint64_t y = 0; y < side; ++y) {
                for (std::uint64_t i = 0; i < rowBytes; ++i)
                    row[i] = rawByte(y * rowBytes + i);
                adler = adler32(adler, row.data(), uInt(rowBytes));
            }
            m_adler = std::uint32_t(adler);
        }
        return *m_adler;
    }

    std::span<const std::uint8_t> pieceAt(std::uint64_t at)
    {
        const auto head = std::uint64_t(m_head.size());
        if (at < head)
            return bytesOf(m_head).subspan(at);
        // Each chunk takes 1 MiB of data plus 12 bytes of length, type and CRC.
        const std::uint64_t chunk = (at - head) / (chunkData + 12);
        if (chunk >= chunks) {
            const std::uint64_t tailAt = at - head - chunks * 12 - zlibBytes;
            return bytesOf(m_tail).subspan(tailAt);
        }
        // A chunk is built only when reading moves into another one, so a reader going forward
        // builds each chunk once.
        if (m_chunkIndex != chunk) {
            const std::uint64_t first = chunk * chunkData;
            const std::uint64_t length = std::min(chunkData, zlibBytes - first);
            QByteArray data(qsizetype(length), '\0');
            for (std::uint64_t i = 0; i < length; ++i)
                data[qsizetype(i)] = char(zlibByte(first + i));
            m_chunk = pngChunk("IDAT", data);
            m_chunkIndex = chunk;
        }
        return bytesOf(m_chunk).subspan(at - head - chunk * (chunkData + 12));
    }

    QByteArray m_head;
    QByteArray m_tail;
    QByteArray m_chunk;
    std::optional<std::uint64_t> m_chunkIndex;
    std::optional<std::uint32_t> m_adler;
    std::uint64_t m_position = 0;
};

// ---------------------------------------------------------------------------
// Real files and pipes, as dotwright-cli gets them.

// `head` and then a hole up to `size` bytes: a sparse file, which takes no
// more room on disk than its head. It is gone from the folder once open.
std::unique_ptr<ByteSource> sparseFile(const QByteArray& head, std::uint64_t size)
{
    // mkstemp replaces the X's with a unique name and creates the file.
    QByteArray path = QDir::tempPath().toLocal8Bit() + "/dotwright-sparse-XXXXXX";
    const int descriptor = ::mkstemp(path.data());
    // The size is set with ftruncate rather than written, so past `head` there is a hole that
    // takes no disk blocks on filesystems that support holes.
    if (descriptor < 0 ||
        ::write(descriptor, head.constData(), std::size_t(head.size())) != head.size() ||
        ::ftruncate(descriptor, off_t(size)) != 0)
        qFatal("cannot make a sparse file in %s", path.constData());
    ::close(descriptor);
    Result<FileSource> opened = FileSource::open(path.toStdString(), "a picture");
    ::unlink(path.constData());
    // The case cannot run without the file, so any failure ends the test run.
    if (!opened)
        qFatal("cannot open %s", path.constData());
    return std::make_unique<FileSource>(std::move(*opened));
}

// `prefix`, then `unit` over and over without end, through a real pipe. A
// child process writes it, so its work is not counted as the reader's, until
// the reader closes its end.
class EndlessPipe final : public ByteSource
{
public:
    // Forks a child that writes `prefix` and then the repeated unit forever. The parent keeps only
    // the read end.
    EndlessPipe(const QByteArray& prefix, const QByteArray& unit)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            qFatal("cannot make a pipe");
        // The unit is repeated 65536 / its size times, at least once, so a short unit still goes
        // out in large writes.
        const QByteArray units = unit.repeated(std::max<qsizetype>(1, 65536 / unit.size()));
        m_writer = ::fork();
        if (m_writer == 0) {
            // Only what is safe after a fork: write, and leave once the reader
            // is gone (without the test's own handler for SIGPIPE).
            ::signal(SIGPIPE, SIG_IGN);
            ::close(ends[0]);
            // Writes until everything is out. A write that fails or writes nothing, as once the
            // read end is closed and SIGPIPE is ignored, ends the child at once with _exit, so
            // none of the parent's cleanup runs in it.
            const auto writeAll = [&](const QByteArray& bytes) {
                for (qsizetype at = 0; at < bytes.size();) {
                    const ssize_t written =
                        ::write(ends[1], bytes.constData() + at, std::size_t(bytes.size() - at));
                    if (written <= 0)
                        ::_exit(0);
                    at += written;
                }
            };
            writeAll(prefix);
            for (;;)
                writeAll(units);
        }
        ::close(ends[1]);
        m_descriptor = ends[0];
        // The reader reads through the descriptor. The destructor closes the descriptor itself,
        // after dropping the reader.
        m_reader.emplace(FileSource::borrow(m_descriptor));
    }
    // Copying is barred, since each copy would kill and reap the same child.
    EndlessPipe(const EndlessPipe&) = delete;
    EndlessPipe& operator=(const EndlessPipe&) = delete;
    // The reader goes first, then the read end is closed, then the child is killed and reaped, so
    // no process is left behind.
    ~EndlessPipe() override
    {
        m_reader.reset();
        ::close(m_descriptor);
        ::kill(m_writer, SIGKILL);
        ::waitpid(m_writer, nullptr, 0);
    }

    Result<std::size_t> read(std::span<std::uint8_t> buffer) override
    {
        return m_reader->read(buffer);
    }
    std::optional<std::uint64_t> size() const override { return m_reader->size(); }
    Result<void> seek(std::uint64_t offset) override { return m_reader->seek(offset); }
    std::uint64_t position() const override { return m_reader->position(); }
    // Only this source overrides discard, passing it to the file source beneath.
    Result<std::uint64_t> discard(std::uint64_t count) override { return m_reader->discard(count); }

private:
    pid_t m_writer = -1;
    int m_descriptor = -1;
    std::optional<FileSource> m_reader;
};

// ---------------------------------------------------------------------------
// Cost of a call: processor time and the most memory it added.

double processorSeconds()
{
    // User and system time of the whole process, in seconds.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads a line of /proc/self/status such as "VmRSS:   1234 kB" and returns 1234. It returns -1
// when the file or the field is missing.
long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Linux resets the peak of resident memory on request, so that the peak of
// one call can be told from all that came before it.
bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Returns false when the file cannot be opened or written. costOf does not check this, and the
    // peak then also covers memory from before the call.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

struct Cost
{
    // Processor seconds spent in the call.
    double seconds = 0;
    // The peak resident memory after the call, less the resident memory before it, in MiB.
    double peakMiB = 0;
};

Cost costOf(const std::function<void()>& run)
{
    resetPeakMemory();
    const long before = statusKiB("VmRSS:");
    const double start = processorSeconds();
    run();
    Cost cost;
    cost.seconds = processorSeconds() - start;
    // VmHWM is the peak since the reset, so a peak of 300,000 KiB over 100,000 KiB before gives
    // about 195.3 MiB.
    cost.peakMiB = double(statusKiB("VmHWM:") - before) / 1024.0;
    return cost;
}

// One row of hostileInputIsBounded: the decoder to call, how to make its input, the outcome
// expected, and an optional look at the corner.
struct HostileCase
{
    using MakeSource = std::function<std::unique_ptr<ByteSource>()>;
    using CheckCorner = std::function<QString(const CornerSink&)>;

    HostileCase() = default;
    HostileCase(Decoder decoder, MakeSource source, QString expected, CheckCorner checkCorner = {})
        : decoder(decoder), source(std::move(source)), expected(std::move(expected)),
          checkCorner(std::move(checkCorner))
    {}

    Decoder decoder = nullptr;
    // The source is made only when the row runs, outside the measured call. Large, forked or
    // file-backed sources therefore exist for one row at a time.
    MakeSource source;
    // Compared with messageOf, so it must match the decoder's wording exactly.
    QString expected; // the failure, or empty where the corner loads
    // Called only after a success and an empty sink.problem(). It returns empty when the corner is
    // right.
    CheckCorner checkCorner;
};

} // namespace

// Lets QTest data columns and QFETCH carry these types.
Q_DECLARE_METATYPE(PngLayout)
Q_DECLARE_METATYPE(JpegLayout)
Q_DECLARE_METATYPE(GifLayout)
Q_DECLARE_METATYPE(Decoder)
Q_DECLARE_METATYPE(HostileCase)

class TestPngJpegGif : public QObject
{
    Q_OBJECT

private slots:
    void pngMatchesToolkit_data();
    void pngMatchesToolkit();
    void pngSixteenBitColourKeyIsTransparent();
    void jpegMatchesToolkit_data();
    void jpegMatchesToolkit();
    void jpegReducedSizeMatchesToolkit_data();
    void jpegReducedSizeMatchesToolkit();
    void gifMatchesToolkit_data();
    void gifMatchesToolkit();
    void gifSmallInterlacedFrameIsDeinterlaced_data();
    void gifSmallInterlacedFrameIsDeinterlaced();
    void cornerLoadsFromFileCutShortBelowIt_data();
    void cornerLoadsFromFileCutShortBelowIt();
    void largePictureIsReadOnlyAsFarAsTheCorner_data();
    void largePictureIsReadOnlyAsFarAsTheCorner();
    void tallPictureTakesTheMemoryOfARow_data();
    void tallPictureTakesTheMemoryOfARow();
    void unreadablePictureGivesReason_data();
    void unreadablePictureGivesReason();
    void readFailureIsPassedOn_data();
    void readFailureIsPassedOn();
    void hostileInputIsBounded_data();
    void hostileInputIsBounded();
    void pngWriterKeepsPixelsOfTodaysWriter_data();
    void pngWriterKeepsPixelsOfTodaysWriter();
    void pngWriterRefusesMismatchedSizes();
};

void TestPngJpegGif::pngMatchesToolkit_data()
{
    QTest::addColumn<PngLayout>("layout");
    QTest::addColumn<QSize>("corner");
    const QSize corner(128, 64);
    // Adds one row, with the corner defaulting to 128 × 64.
    const auto row = [](const char* name, PngLayout layout, QSize cornerSize = QSize(128, 64)) {
        QTest::newRow(name) << layout << cornerSize;
    };
    constexpr int grey = PNG_COLOR_TYPE_GRAY;
    constexpr int greyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA;
    constexpr int rgb = PNG_COLOR_TYPE_RGB;
    constexpr int rgba = PNG_COLOR_TYPE_RGB_ALPHA;
    constexpr int palette = PNG_COLOR_TYPE_PALETTE;
    // Grey at every depth PNG allows, each both plain and with a transparent grey.
    for (const int depth : {1, 2, 4, 8, 16}) {
        QTest::addRow("grey %d-bit", depth) << PngLayout{37, 23, grey, depth} << corner;
        QTest::addRow("grey %d-bit, transparent grey", depth)
            << PngLayout{37, 23, grey, depth, false, 0, 0, true} << corner;
    }
    // Palette depths go only up to 8, the most PNG allows for palettes.
    for (const int depth : {1, 2, 4, 8}) {
        const int entries = 1 << depth;
        QTest::addRow("palette %d-bit, full", depth)
            << PngLayout{41, 19, palette, depth, false, entries, 0} << corner;
        // Indices past a short palette, and a tRNS shorter than the palette.
        PngLayout shortPalette{41, 19, palette, depth};
        // Depth 2 gives 4 entries, a palette of 3 and a tRNS of 2. Depth 1 gives a palette of 1
        // and a tRNS of 1, so index 1 lies past the palette.
        shortPalette.paletteSize = std::max(1, entries * 3 / 4);
        shortPalette.paletteAlpha = std::max(1, entries / 2);
        QTest::addRow("palette %d-bit, short, part transparent", depth) << shortPalette << corner;
    }
    row("rgb 8-bit", {50, 40, rgb, 8});
    row("rgb 8-bit, transparent colour", {50, 40, rgb, 8, false, 0, 0, true});
    row("rgb 16-bit", {50, 40, rgb, 16});
    row("grey and alpha 8-bit", {50, 40, greyAlpha, 8});
    row("grey and alpha 16-bit", {50, 40, greyAlpha, 16});
    row("rgba 8-bit", {50, 40, rgba, 8});
    row("rgba 16-bit", {50, 40, rgba, 16});
    row("rgb cut to the corner", {300, 200, rgb, 8});
    row("one pixel", {1, 1, rgba, 8});
    // 1000 pixels wide but one row, so the corner is 128 × 1.
    row("one row", {1000, 1, grey, 8});
    // Palette 4-bit, 1000 rows tall, with 16 colours and 3 alphas, giving a corner of 1 × 64.
    row("one column", {1, 1000, palette, 4, false, 16, 3});
    row("interlaced one pixel", {1, 1, rgb, 8, true});
    // 3 × 2 leaves Adam7 passes 2, 3 and 5 with no pixels: pass 2 starts at column 4, pass 3 at
    // row 4 and pass 5 at row 2.
    row("interlaced, passes left empty", {3, 2, greyAlpha, 8, true});
    row("interlaced rgba 8-bit", {61, 45, rgba, 8, true});
    row("interlaced grey 16-bit, transparent grey", {61, 45, grey, 16, true, 0, 0, true});
    row("interlaced palette 2-bit", {61, 45, palette, 2, true, 3, 2});
    row("interlaced grey 1-bit", {61, 45, grey, 1, true});
    row("interlaced rgb cut to the corner", {130, 70, rgb, 8, true});
    // A 37 × 21 corner does not line up with the passes' steps of 8, 4 and 2.
    row("interlaced, corner odd in size", {300, 300, rgba, 16, true}, QSize(37, 21));
}

void TestPngJpegGif::pngMatchesToolkit()
{
    QFETCH(PngLayout, layout);
    QFETCH(QSize, corner);
    // Three seeds give three different pictures of the same layout.
    for (const quint32 seed : {1u, 2u, 3u}) {
        const QString mismatch = mismatchWithToolkit(decodePng, writePng(layout, seed), corner);
        QVERIFY2(mismatch.isEmpty(),
                 qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(mismatch)));
    }
}

// The toolkit's reader garbles 16-bit RGB with a transparent colour (it reads
// six bytes a pixel as eight); the colours here are those of the same picture
// without the transparent colour, and alpha 0 exactly where a pixel matches it
// in all 16 bits.
void TestPngJpegGif::pngSixteenBitColourKeyIsTransparent()
{
    // 16-bit RGB with a colour key, written both plain and interlaced.
    const PngLayout layout{45, 30, PNG_COLOR_TYPE_RGB, 16, false, 0, 0, true};
    for (const bool interlaced : {false, true}) {
        PngLayout variant = layout;
        variant.interlaced = interlaced;
        CornerSink sink;
        QVERIFY(decodeBytes(decodePng, writePng(variant, 7), sink));
        QVERIFY2(sink.problem().isEmpty(), qPrintable(sink.problem()));
        // The same seed without tRNS has the same samples, which the toolkit reads correctly. The
        // key's pixels therefore keep their colour in the comparison.
        const QImage opaque = toolkitPicture(writePng(variant, 7, false));
        for (int y = 0; y < layout.height; ++y) {
            for (int x = 0; x < layout.width; ++x) {
                const Rgba p = sink.at(x, y);
                const QRgb expected = opaque.pixel(x, y);
                QCOMPARE(qRgb(p.red, p.green, p.blue), expected);
                // Alpha is 0 on exactly the pixels writePng gave the key, (x + y) divisible by 4,
                // and 255 everywhere else.
                QCOMPARE(p.alpha, (x + y) % 4 == 0 ? 0 : 255);
            }
        }
    }
}

void TestPngJpegGif::jpegMatchesToolkit_data()
{
    QTest::addColumn<JpegLayout>("layout");
    const auto row = [](const char* name, JpegLayout layout) { QTest::newRow(name) << layout; };
    row("grey", {40, 30, 1, JCS_GRAYSCALE});
    row("grey cut to the corner", {300, 200, 1, JCS_GRAYSCALE});
    // The two numbers are the first component's horizontal and vertical factors: 4:4:4 is 1 × 1,
    // 4:2:2 is 2 × 1, 4:2:0 is 2 × 2, 4:4:0 is 1 × 2 and 4:1:1 is 4 × 1.
    row("4:4:4", {77, 51, 3, JCS_YCbCr, 1, 1});
    row("4:2:2", {130, 70, 3, JCS_YCbCr, 2, 1});
    row("4:2:0, odd size", {201, 99, 3, JCS_YCbCr, 2, 2});
    row("4:4:0", {150, 90, 3, JCS_YCbCr, 1, 2});
    row("4:1:1", {300, 80, 3, JCS_YCbCr, 4, 1});
    row("stored as RGB", {140, 66, 3, JCS_RGB});
    row("Adobe CMYK", {100, 50, 4, JCS_CMYK});
    row("Adobe YCCK", {100, 70, 4, JCS_YCCK, 2, 2});
    row("progressive 4:2:0", {260, 140, 3, JCS_YCbCr, 2, 2, true});
    row("progressive grey", {129, 65, 1, JCS_GRAYSCALE, 1, 1, true});
    row("progressive CMYK", {70, 30, 4, JCS_CMYK, 1, 1, true});
    row("arithmetic coding", {180, 90, 3, JCS_YCbCr, 2, 2, false, true});
    row("progressive arithmetic coding", {180, 90, 3, JCS_YCbCr, 2, 2, true, true});
    // One restart marker after each row of MCUs.
    row("restart markers every row", {300, 100, 3, JCS_YCbCr, 2, 2, false, false, 1});
    row("one pixel", {1, 1, 3, JCS_YCbCr});
    row("wide and short", {2000, 20, 3, JCS_YCbCr, 2, 2});
    row("tall and narrow", {9, 500, 3, JCS_YCbCr, 2, 2});
    row("quality 100", {160, 80, 3, JCS_YCbCr, 2, 2, false, false, 0, 100});
}

void TestPngJpegGif::jpegMatchesToolkit()
{
    QFETCH(JpegLayout, layout);
    // One seed is enough here, since the seed changes only the noise.
    const QString mismatch = mismatchWithToolkit(decodeJpeg, writeJpeg(layout, 11));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestPngJpegGif::jpegReducedSizeMatchesToolkit_data()
{
    QTest::addColumn<JpegLayout>("layout");
    QTest::addColumn<int>("reduction");
    // Sizes the reduction divides, so that the toolkit's choice of scale is the
    // same and it leaves the result as the library makes it.
    for (const int reduction : {2, 4, 8}) {
        // 512 × 256 at 1/4 is 128 × 64, the corner exactly. At 1/8 it is 64 × 32.
        QTest::addRow("4:2:0 at 1/%d", reduction)
            << JpegLayout{512, 256, 3, JCS_YCbCr, 2, 2} << reduction;
        QTest::addRow("grey at 1/%d", reduction)
            << JpegLayout{256, 128, 1, JCS_GRAYSCALE, 1, 1} << reduction;
    }
    QTest::newRow("progressive 4:2:2 at 1/2")
        << JpegLayout{320, 160, 3, JCS_YCbCr, 2, 1, true} << 2;
    QTest::newRow("CMYK at 1/4") << JpegLayout{256, 256, 4, JCS_CMYK, 1, 1} << 4;
}

void TestPngJpegGif::jpegReducedSizeMatchesToolkit()
{
    QFETCH(JpegLayout, layout);
    QFETCH(int, reduction);
    const QByteArray file = writeJpeg(layout, 5);
    const QString mismatch = mismatchWithToolkit(decodeJpeg, file, QSize(128, 64), reduction);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // A second run checks what mismatchWithToolkit takes on trust. reductionFor must see the
    // stored size, and the delivered size must be the exact quotient: 256 × 128 at 1/8 gives 32 ×
    // 16.
    CornerSink sink(128, 64, reduction);
    QVERIFY(decodeBytes(decodeJpeg, file, sink));
    QVERIFY(sink.askedFor());
    QCOMPARE(sink.askedFor()->width, std::int64_t(layout.width));
    QCOMPARE(sink.askedFor()->height, std::int64_t(layout.height));
    QCOMPARE(sink.delivered(), QSize(layout.width / reduction, layout.height / reduction));
}

void TestPngJpegGif::gifMatchesToolkit_data()
{
    QTest::addColumn<QByteArray>("file");
    // Every layout is tried at seeds 1 and 2.
    const auto row = [](const char* name, const GifLayout& layout) {
        for (const quint32 seed : {1u, 2u})
            QTest::addRow("%s, seed %u", name, seed) << writeGif(layout, seed);
    };
    row("whole screen", {{40, 30}, {0, 0, 40, 30}});
    row("cut to the corner", {{200, 100}, {0, 0, 200, 100}});
    row("small colour table", {{33, 20}, {0, 0, 33, 20}, 3});
    row("transparent index", {{33, 20}, {0, 0, 33, 20}, 4, 0, false, 5});
    row("interlaced", {{37, 70}, {0, 0, 37, 70}, 8, 0, true});
    row("interlaced, transparent index", {{37, 70}, {0, 0, 37, 70}, 8, 0, true, 9});
    // Heights 1, 2, 5 and 9 leave some of the four passes empty. A height of 1 has rows only in
    // the first pass.
    for (const int height : {1, 2, 5, 9}) {
        QTest::addRow("interlaced, %d rows", height)
            << writeGif({{12, height}, {0, 0, 12, height}, 8, 0, true}, 1);
    }
    row("interlaced cut to the corner", {{130, 70}, {0, 0, 130, 70}, 6, 0, true});
    // The frame at (2, 1) covers only part of the 10 × 10 screen. The rest shows the background
    // index, here 3.
    row("frame offset on the background", {{10, 10}, {2, 1, 4, 4}, 4, 0, false, -1, 3});
    row("frame offset, transparent around", {{10, 10}, {2, 1, 4, 4}, 4, 0, false, 7});
    // A two-colour table with background index 7, past its end.
    row("frame offset, background beyond the table", {{10, 10}, {2, 1, 4, 4}, 2, 0, false, -1, 7});
    row("frame offset below the corner", {{140, 90}, {3, 70, 20, 10}, 8});
    row("frame offset right of the corner", {{200, 40}, {150, 5, 30, 30}, 8});
    row("frame larger than the screen", {{20, 12}, {3, 2, 40, 30}, 8});
    // A 0 × 0 screen with a 17 × 11 frame at (2, 3).
    row("screen of size 0", {{0, 0}, {2, 3, 17, 11}, 8, 0, false, -1, 1});
    row("local table, no global one, offset", {{30, 20}, {5, 4, 20, 10}, 0, 4});
    row("local table of two colours, indices past it", {{30, 20}, {0, 0, 30, 20}, 8, 1});
    row("transparent index past the table", {{30, 20}, {0, 0, 30, 20}, 8, 1, false, 3});
    row("animation: first frame only", {{30, 20}, {0, 0, 30, 20}, 8, 0, false, -1, 0, true});

    // Files giflib does not write: no colour table at all, so that indices up
    // to the stated size of 2 are black and the others white.
    const auto indexAt = [](int x, int y) { return (x * 7 + y * 3) % 256; };
    QTest::newRow("no colour table at all") << gifOfLiterals(gifScreen(30, 20), {30, 20}, indexAt);
    QTest::newRow("no colour table, transparent index") << gifOfLiterals(
        gifScreen(30, 20) + QByteArray("\x21\xF9\x04\x01\0\0\x02\0", 8), {30, 20}, indexAt);
    // A file from the test helpers' writer, with colours made from each index.
    QTest::newRow("the test helpers' own writer") << makeGif(
        {50, 20}, [](int index) { return qRgb(index, 255 - index, index / 2); }, indexAt, 17);
}

void TestPngJpegGif::gifMatchesToolkit()
{
    QFETCH(QByteArray, file);
    const QString mismatch = mismatchWithToolkit(decodeGif, file);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// The toolkit's reader puts the rows of an interlaced frame of 3 or 4 rows in
// the wrong places; the rows here land where the format puts them, as in the
// same frame stored top down.
void TestPngJpegGif::gifSmallInterlacedFrameIsDeinterlaced_data()
{
    QTest::addColumn<int>("height");
    QTest::newRow("3 rows") << 3;
    QTest::newRow("4 rows") << 4;
    QTest::newRow("11 rows") << 11;
}

void TestPngJpegGif::gifSmallInterlacedFrameIsDeinterlaced()
{
    QFETCH(int, height);
    // A 15-pixel-wide frame of `height` rows, stored top down.
    const GifLayout plain{{15, height}, {0, 0, 15, height}, 8};
    GifLayout interlaced = plain;
    interlaced.interlaced = true;
    CornerSink fromPlain;
    CornerSink fromInterlaced;
    // The same seed gives the same pixels, so the interlaced frame must decode to exactly the
    // plain one.
    QVERIFY(decodeBytes(decodeGif, writeGif(plain, 3), fromPlain));
    QVERIFY(decodeBytes(decodeGif, writeGif(interlaced, 3), fromInterlaced));
    QVERIFY2(fromInterlaced.problem().isEmpty(), qPrintable(fromInterlaced.problem()));
    QVERIFY2(difference(fromInterlaced.corner(), fromPlain.corner()).isEmpty(),
             qPrintable(difference(fromInterlaced.corner(), fromPlain.corner())));
    // The toolkit is trusted only for the plain frame. Frames of at most 11 rows fit inside the
    // corner, so the whole picture is compared.
    QVERIFY2(difference(fromPlain.corner(), toolkitPicture(writeGif(plain, 3))).isEmpty(),
             "the plain frame differs from the toolkit's reading");
}

void TestPngJpegGif::cornerLoadsFromFileCutShortBelowIt_data()
{
    QTest::addColumn<Decoder>("decoder");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");
    // 600 rows: the corner's 64 rows are about a tenth of the picture, so half of a file stored
    // top down is enough for them.
    const PngLayout png{150, 600, PNG_COLOR_TYPE_RGB, 8};
    PngLayout interlacedPng = png;
    interlacedPng.interlaced = true;
    const JpegLayout jpeg{150, 600, 3, JCS_YCbCr, 2, 2};
    JpegLayout progressive = jpeg;
    progressive.progressive = true;
    const GifLayout gif{{150, 600}, {0, 0, 150, 600}, 8};
    GifLayout interlacedGif = gif;
    interlacedGif.interlaced = true;
    // An empty expectation means the corner must load.
    QTest::newRow("png") << Decoder(decodePng) << writePng(png, 1) << QString();
    QTest::newRow("jpeg") << Decoder(decodeJpeg) << writeJpeg(jpeg, 1) << QString();
    QTest::newRow("gif") << Decoder(decodeGif) << writeGif(gif, 1) << QString();
    // These need rows from the whole file for the corner.
    QTest::newRow("interlaced png") << Decoder(decodePng) << writePng(interlacedPng, 1)
                                    << QStringLiteral("damaged or unsupported PNG picture");
    QTest::newRow("progressive jpeg") << Decoder(decodeJpeg) << writeJpeg(progressive, 1)
                                      << QStringLiteral("damaged or unsupported JPEG picture");
    QTest::newRow("interlaced gif") << Decoder(decodeGif) << writeGif(interlacedGif, 1)
                                    << QStringLiteral("damaged or unsupported GIF picture");
}

// Half of the file is gone; the corner comes from the first rows, so only a
// picture that spreads the corner over the whole file is damaged for it.
void TestPngJpegGif::cornerLoadsFromFileCutShortBelowIt()
{
    QFETCH(Decoder, decoder);
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    // The first half of the bytes, rounded down.
    const QByteArray half = file.left(file.size() / 2);
    CornerSink sink;
    const Result<void> result = decodeBytes(decoder, half, sink);
    QCOMPARE(messageOf(result), expected);
    if (expected.isEmpty()) {
        QVERIFY2(sink.problem().isEmpty(), qPrintable(sink.problem()));
        // Compared with the toolkit's reading of the whole file, not of the half.
        const QString mismatch =
            difference(sink.corner(), cornerOf(toolkitPicture(file), {128, 64}));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
}

void TestPngJpegGif::largePictureIsReadOnlyAsFarAsTheCorner_data()
{
    QTest::addColumn<Decoder>("decoder");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("png") << Decoder(decodePng) << writePng({1500, 1500, PNG_COLOR_TYPE_RGB, 8}, 1);
    QTest::newRow("jpeg") << Decoder(decodeJpeg) << writeJpeg({1500, 1500, 3, JCS_YCbCr, 2, 2}, 1);
    QTest::newRow("gif") << Decoder(decodeGif) << writeGif({{1500, 1500}, {0, 0, 1500, 1500}}, 1);
}

void TestPngJpegGif::largePictureIsReadOnlyAsFarAsTheCorner()
{
    QFETCH(Decoder, decoder);
    QFETCH(QByteArray, file);
    // A MemorySource is used here so its position shows how far the decoder read.
    MemorySource source(bytesOf(file));
    CornerSink sink;
    QVERIFY(decoder(source, sink));
    // The full size is still delivered, though only the corner's rows were read.
    QCOMPARE(sink.delivered(), QSize(1500, 1500));
    // The corner's 64 rows are a twentieth of the picture; a read buffer's
    // worth more is allowed.
    QVERIFY2(
        source.position() < std::uint64_t(file.size()) / 10 + 64 * 1024,
        qPrintable(QStringLiteral("read %1 of %2 bytes").arg(source.position()).arg(file.size())));
}

void TestPngJpegGif::tallPictureTakesTheMemoryOfARow_data()
{
    QTest::addColumn<Decoder>("decoder");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("wholeBytes"); // the picture's samples, one byte each

    // 8192 × 8192 grey is 64 MiB of samples, so the bound is 8 MiB.
    QTest::newRow("png") << Decoder(decodePng) << pngOfZeros(8192, 8192, 8, PNG_COLOR_TYPE_GRAY)
                         << qint64(8192) * 8192;
    // Every pass but the last goes by before the corner's odd rows come.
    QTest::newRow("interlaced png")
        << Decoder(decodePng) << pngOfZeros(8192, 8192, 8, PNG_COLOR_TYPE_GRAY, true)
        << qint64(8192) * 8192;
    // 1024 × 16384 is 16 Mi samples, so the bound is 2 MiB.
    QTest::newRow("gif") << Decoder(decodeGif)
                         << gifOfOneColour({1024, 16384}, {1024, 16384}, false)
                         << qint64(1024) * 16384;
    QTest::newRow("interlaced gif")
        << Decoder(decodeGif) << gifOfOneColour({1024, 16384}, {1024, 16384}, true)
        << qint64(1024) * 16384;
    // The same header as a baseline frame, with marker 0xC0, then its one scan and the end of
    // image.
    QTest::newRow("baseline jpeg")
        << Decoder(decodeJpeg)
        << progressiveJpegHeader(8192, 1, 0xC0) + baselineScan(8192) + "\xFF\xD9"
        << qint64(8192) * 8192;
}

// Memory is one row of the file and the sink's corner, however tall the
// picture, even where its rows come pass by pass: an eighth of the picture
// is far more than that and far less than holding it.
void TestPngJpegGif::tallPictureTakesTheMemoryOfARow()
{
    QFETCH(Decoder, decoder);
    QFETCH(QByteArray, file);
    QFETCH(qint64, wholeBytes);
    CornerSink sink;
    Result<void> result;
    // Only the decoding is measured. The file already exists before the measurement starts.
    const Cost cost = costOf([&] { result = decodeBytes(decoder, file, sink); });
    QCOMPARE(messageOf(result), QString());
    QVERIFY2(sink.problem().isEmpty(), qPrintable(sink.problem()));
    qInfo("%.3f s, %.1f MiB", cost.seconds, cost.peakMiB);
    // The bound is an eighth of the picture's sample bytes, expressed in MiB.
    QVERIFY2(cost.peakMiB < double(wholeBytes) / 8 / 1024 / 1024,
             qPrintable(QStringLiteral("%1 MiB").arg(cost.peakMiB)));
}

void TestPngJpegGif::unreadablePictureGivesReason_data()
{
    QTest::addColumn<Decoder>("decoder");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");
    const QString damagedPng = QStringLiteral("damaged or unsupported PNG picture");
    const QString damagedJpeg = QStringLiteral("damaged or unsupported JPEG picture");
    const QString damagedGif = QStringLiteral("damaged or unsupported GIF picture");
    // The message for a picture refused by its size, such as "picture is too large (100000 ×
    // 100000 pixels)".
    const auto tooLarge = [](int width, int height) {
        return QStringLiteral("picture is too large (%1 × %2 pixels)").arg(width).arg(height);
    };

    const QByteArray png = writePng({20, 10, PNG_COLOR_TYPE_RGB, 8}, 1);
    // 20 bytes end inside the IHDR chunk.
    QTest::newRow("png cut in its header") << Decoder(decodePng) << png.left(20) << damagedPng;
    QTest::newRow("png without image data")
        << Decoder(decodePng)
        << pngSignature + pngHeaderChunk(20, 10, 8, PNG_COLOR_TYPE_RGB) + pngChunk("IEND", {})
        << damagedPng;
    QByteArray badCrc = pngSignature + pngHeaderChunk(1, 1, 8, PNG_COLOR_TYPE_RGB) +
                        pngChunk("IDAT", orangePixelData) + pngChunk("IEND", {});
    // The signature and IHDR take 33 bytes, and the IDAT's length and type take 8 more. After the
    // data comes the IDAT's first CRC byte, and its lowest bit is flipped.
    badCrc[33 + 8 + orangePixelData.size()] = char(badCrc[33 + 8 + orangePixelData.size()] ^ 1);
    QTest::newRow("png whose image data fails its CRC")
        << Decoder(decodePng) << badCrc << damagedPng;
    QTest::newRow("png with a chunk name of zeros")
        << Decoder(decodePng)
        << pngSignature + pngHeaderChunk(1, 1, 8, PNG_COLOR_TYPE_RGB) + QByteArray(12, '\0')
        << damagedPng;
    QTest::newRow("png of bit depth 3")
        << Decoder(decodePng) << pngSignature + pngHeaderChunk(1, 1, 3, PNG_COLOR_TYPE_GRAY)
        << damagedPng;
    QTest::newRow("png of 100000 × 100000")
        << Decoder(decodePng)
        << pngSignature + pngHeaderChunk(100000, 100000, 8, PNG_COLOR_TYPE_RGB)
        << tooLarge(100000, 100000);
    // 64 megapixels are allowed, but not in one row of 16-bit RGBA (512 MiB).
    QTest::newRow("png of one 64-megapixel row")
        << Decoder(decodePng)
        << pngSignature + pngHeaderChunk(64 * 1024 * 1024, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA)
        << tooLarge(64 * 1024 * 1024, 1);

    const QByteArray jpeg = writeJpeg({160, 160, 3, JCS_YCbCr}, 1);
    QTest::newRow("jpeg cut in its header") << Decoder(decodeJpeg) << jpeg.left(100) << damagedJpeg;
    // A fifth of the file does not reach the end of the corner's 64 rows out of 160.
    QTest::newRow("jpeg cut above the corner's last row")
        << Decoder(decodeJpeg) << jpeg.left(jpeg.size() / 5) << damagedJpeg;
    QTest::newRow("jpeg of 65000 × 65000")
        << Decoder(decodeJpeg)
        << QByteArray("\xFF\xD8", 2) +
               jpegSegment(0xC0, QByteArray("\x08\xFD\xE8\xFD\xE8\x01\x01\x11\x00", 9)) +
               jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6))
        << tooLarge(65000, 65000);
    // 837 × 837 blocks of 128 bytes in each of three components: just over
    // 256 MiB to hold until the last scan. At 836 × 836 blocks it is just
    // under, and in one scan it is decoded row by row: neither is too large,
    // only cut short here.
    QTest::newRow("progressive colour jpeg of 6696 × 6696")
        << Decoder(decodeJpeg)
        << progressiveJpegHeader(6696, 3) +
               jpegSegment(0xDA, QByteArray("\x03\x01\x00\x02\x00\x03\x00\x00\x00\x00", 10))
        << tooLarge(6696, 6696);
    QTest::newRow("progressive colour jpeg of 6688 × 6688, cut short")
        << Decoder(decodeJpeg)
        << progressiveJpegHeader(6688, 3) +
               jpegSegment(0xDA, QByteArray("\x03\x01\x00\x02\x00\x03\x00\x00\x00\x00", 10))
        << damagedJpeg;
    // The same size in one baseline scan is decoded row by row, so only the missing data is
    // reported.
    QTest::newRow("baseline colour jpeg of 6696 × 6696, cut short")
        << Decoder(decodeJpeg)
        << progressiveJpegHeader(6696, 3, 0xC0) +
               jpegSegment(0xDA, QByteArray("\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 10))
        << damagedJpeg;
    QTest::newRow("jpeg of 12-bit samples")
        << Decoder(decodeJpeg)
        << QByteArray("\xFF\xD8", 2) +
               jpegSegment(0xC1, QByteArray("\x0C\x00\x10\x00\x10\x01\x01\x11\x00", 9)) +
               jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6))
        << damagedJpeg;

    const QByteArray gif = writeGif({{20, 10}, {0, 0, 20, 10}}, 1);
    // 100 bytes end inside the 256-colour global table.
    QTest::newRow("gif cut in its colour table")
        << Decoder(decodeGif) << gif.left(100) << damagedGif;
    // A screen followed by the trailer, with no frame at all.
    QTest::newRow("gif without an image")
        << Decoder(decodeGif) << gifScreen(10, 10) + ';' << damagedGif;
    // 'x' stands where a block introducer is expected.
    QTest::newRow("gif with an unknown block")
        << Decoder(decodeGif) << gifScreen(10, 10) + 'x' << damagedGif;
    QTest::newRow("gif of 65535 × 65535")
        << Decoder(decodeGif)
        << gifScreen(65535, 65535) + QByteArray("\x2C\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 16)
        << tooLarge(65535, 65535);
    QTest::newRow("gif of LZW codes wider than 8 bits")
        << Decoder(decodeGif)
        << gifScreen(1, 1) + QByteArray("\x2C\0\0\0\0\x01\0\x01\0\0\x0C\x02\x44\x01\0;", 16)
        << damagedGif;
}

void TestPngJpegGif::unreadablePictureGivesReason()
{
    QFETCH(Decoder, decoder);
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    CornerSink sink;
    QCOMPARE(messageOf(decodeBytes(decoder, file, sink)), expected);
}

void TestPngJpegGif::readFailureIsPassedOn_data()
{
    QTest::addColumn<Decoder>("decoder");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("png") << Decoder(decodePng) << writePng({200, 200, PNG_COLOR_TYPE_RGB, 8}, 1);
    QTest::newRow("jpeg") << Decoder(decodeJpeg) << writeJpeg({200, 200, 3, JCS_YCbCr}, 1);
    QTest::newRow("gif") << Decoder(decodeGif) << writeGif({{200, 200}, {0, 0, 200, 200}}, 1);
}

// A disk that fails in the middle of the corner's rows: the system's reason
// reaches the user, not a damaged picture.
void TestPngJpegGif::readFailureIsPassedOn()
{
    QFETCH(Decoder, decoder);
    QFETCH(QByteArray, file);
    // A stream that delivers the first eighth of the file and then fails every read with the
    // system's message. It has no size and cannot seek.
    class FailingSource final : public ByteSource
    {
    public:
        explicit FailingSource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
        Result<std::size_t> read(std::span<std::uint8_t> buffer) override
        {
            // Every read at or past the eighth fails, including one that starts exactly there.
            if (m_position >= std::uint64_t(m_bytes.size()) / 8)
                return fail("cannot be read (Input/output error)");
            // A read that reaches the eighth is cut short there, and the next one fails.
            const std::size_t count = std::min<std::size_t>(
                buffer.size(), std::size_t(std::uint64_t(m_bytes.size()) / 8 - m_position));
            std::copy_n(m_bytes.constData() + m_position, count, buffer.begin());
            m_position += count;
            return count;
        }
        std::optional<std::uint64_t> size() const override { return std::nullopt; }
        Result<void> seek(std::uint64_t) override { return fail("cannot seek in a stream"); }
        std::uint64_t position() const override { return m_position; }

    private:
        QByteArray m_bytes;
        std::uint64_t m_position = 0;
    } source(file);
    CornerSink sink;
    // The source's own message must come back unchanged.
    QCOMPARE(messageOf(decoder(source, sink)),
             QStringLiteral("cannot be read (Input/output error)"));
}

void TestPngJpegGif::hostileInputIsBounded_data()
{
    QTest::addColumn<HostileCase>("hostile");
    const QString damagedPng = QStringLiteral("damaged or unsupported PNG picture");
    const QString damagedJpeg = QStringLiteral("damaged or unsupported JPEG picture");
    const QString damagedGif = QStringLiteral("damaged or unsupported GIF picture");
    // Returns a factory that copies `file` into each source it makes.
    const auto bytes = [](QByteArray file) {
        return [file] { return std::unique_ptr<ByteSource>(new BytesSource(file)); };
    };
    // orangePixelData read back as red 255, green 128, blue 0, fully opaque.
    const auto orange = [](const CornerSink& sink) {
        return sink.at(0, 0) == Rgba{255, 128, 0, 255} ? QString()
                                                       : QStringLiteral("the pixel is not orange");
    };
    // The signature and IHDR of a 1 × 1 8-bit RGB picture, the start of most PNG cases here.
    const QByteArray onePixelHead = pngSignature + pngHeaderChunk(1, 1, 8, PNG_COLOR_TYPE_RGB);
    // 734,003,200 bytes, which still fits a 32-bit chunk length.
    constexpr std::uint64_t sevenHundredMiB = std::uint64_t{700} * 1024 * 1024;

    // A complete 1 × 1 picture is followed by a chunk header announcing 700 MiB. The corner is
    // whole before that chunk, and success is expected within the bounds.
    QTest::newRow("png of 1 × 1, then a 700 MiB IDAT chunk") << HostileCase{
        decodePng,
        [=] {
            const QByteArray head = onePixelHead + pngChunk("IDAT", orangePixelData) +
                                    bigEndian32(quint32(sevenHundredMiB)) + "IDAT";
            // The size covers the chunk's data and its CRC. Everything past the head reads as
            // zeros.
            return std::unique_ptr<ByteSource>(
                new SparseSource(head, std::uint64_t(head.size()) + sevenHundredMiB + 4));
        },
        QString(), orange};
    // Here the only IDAT announces 700 MiB, with the picture's data at its start and zeros after.
    // The case expects a damaged picture within the bounds.
    QTest::newRow("png of 1 × 1 whose IDAT chunk claims 700 MiB") << HostileCase{
        decodePng,
        [=] {
            const QByteArray head =
                onePixelHead + bigEndian32(quint32(sevenHundredMiB)) + "IDAT" + orangePixelData;
            return std::unique_ptr<ByteSource>(new SparseSource(
                head, std::uint64_t(onePixelHead.size()) + 8 + sevenHundredMiB + 4));
        },
        damagedPng};
    // The same two as real sparse files, a block or two on disk, read as
    // dotwright-cli reads them.
    QTest::newRow("sparse file: png of 1 × 1, then a 700 MiB IDAT chunk") << HostileCase{
        readPicture,
        [=] {
            const QByteArray head = onePixelHead + pngChunk("IDAT", orangePixelData) +
                                    bigEndian32(quint32(sevenHundredMiB)) + "IDAT";
            return sparseFile(head, std::uint64_t(head.size()) + sevenHundredMiB + 4);
        },
        QString(), orange};
    QTest::newRow("sparse file: png of 1 × 1 whose IDAT chunk claims 700 MiB") << HostileCase{
        readPicture,
        [=] {
            const QByteArray head =
                onePixelHead + bigEndian32(quint32(sevenHundredMiB)) + "IDAT" + orangePixelData;
            return sparseFile(head, std::uint64_t(onePixelHead.size()) + 8 + sevenHundredMiB + 4);
        },
        damagedPng};
    // From a real file too: passing a chunk costs no system call of its own.
    const auto file = [](QByteArray bytes) {
        return [bytes] { return sparseFile(bytes, std::uint64_t(bytes.size())); };
    };
    // 1,000,000 chunks of 12 bytes, 12 MB to pass before the image data.
    QTest::newRow("file: png of a million empty text chunks")
        << HostileCase{readPicture,
                       file(onePixelHead + pngChunk("tEXt", {}).repeated(1000000) +
                            pngChunk("IDAT", orangePixelData) + pngChunk("IEND", {})),
                       QString(), orange};
    QTest::newRow("file: png of a million empty IDAT chunks")
        << HostileCase{readPicture,
                       file(onePixelHead + pngChunk("IDAT", {}).repeated(1000000) +
                            pngChunk("IDAT", orangePixelData) + pngChunk("IEND", {})),
                       QString(), orange};
    QTest::newRow("png of 8192 × 8192 16-bit RGBA in stored blocks (512 MiB)") << HostileCase{
        decodePng, [] { return std::unique_ptr<ByteSource>(new StoredPngSource); }, QString(),
        [](const CornerSink& sink) {
            if (sink.delivered() != QSize(8192, 8192))
                return QStringLiteral("wrong size");
            // Rounds a 16-bit sample to 8 bits: 65535 gives 255 and 0 gives 0.
            const auto eight = [](std::uint16_t v) {
                return std::uint8_t((v * 255u + 32895u) >> 16);
            };
            for (std::uint32_t y = 0; y < 64; ++y) {
                for (std::uint32_t x = 0; x < 128; ++x) {
                    const Rgba expected{eight(StoredPngSource::sample(x, y, 0)),
                                        eight(StoredPngSource::sample(x, y, 1)),
                                        eight(StoredPngSource::sample(x, y, 2)),
                                        eight(StoredPngSource::sample(x, y, 3))};
                    if (!(sink.at(int(x), int(y)) == expected))
                        return QStringLiteral("pixel (%1, %2) differs").arg(x).arg(y);
                }
            }
            return QString();
        }};
    // Held whole, this picture alone would take 256 MiB.
    QTest::newRow("png of 8192 × 4096 16-bit RGBA, interlaced")
        << HostileCase{decodePng, bytes(pngOfZeros(8192, 4096, 16, PNG_COLOR_TYPE_RGB_ALPHA, true)),
                       QString(), [](const CornerSink& sink) {
                           // A largest step of 8 shows the corner came by Adam7 passes, whose
                           // first ones step 8 columns, rather than as whole rows after the
                           // picture was put together.
                           return sink.at(127, 63) == Rgba{} && sink.largestStep() == 8
                                      ? QString()
                                      : QStringLiteral("not transparent, or not by passes");
                       }};
    QTest::newRow("png of endless empty text chunks")
        << HostileCase{decodePng,
                       [=] {
                           return std::unique_ptr<ByteSource>(
                               new EndlessSource(onePixelHead, pngChunk("tEXt", {})));
                       },
                       damagedPng};
    QTest::newRow("pipe: png of endless empty text chunks") << HostileCase{
        readPicture,
        [=] {
            return std::unique_ptr<ByteSource>(new EndlessPipe(onePixelHead, pngChunk("tEXt", {})));
        },
        damagedPng};
    // Empty deflate blocks inflate to nothing: the 512 MiB picture's budget
    // would let a gigabyte of them come before its first row.
    QTest::newRow("png of 8192 × 8192 whose image data is empty deflate blocks without end")
        << HostileCase{decodePng,
                       [] {
                           // 200,000 copies of the five bytes, 1,000,000 bytes in the first chunk
                           // after the zlib header, then the same in further IDAT chunks without
                           // end.
                           const QByteArray emptyBlocks =
                               QByteArray("\x02\x08\x20\x80\x00", 5).repeated(200000);
                           return std::unique_ptr<ByteSource>(new EndlessSource(
                               pngSignature +
                                   pngHeaderChunk(8192, 8192, 16, PNG_COLOR_TYPE_RGB_ALPHA) +
                                   pngChunk("IDAT", "\x78\x01" + emptyBlocks),
                               pngChunk("IDAT", emptyBlocks)));
                       },
                       damagedPng};

    // Their AC scans come before any DC scan: refused at the first one.
    const QByteArray greyHeader = progressiveJpegHeader(8192, 1);
    QTest::newRow("jpeg of 8192 × 8192 grey with 1000 empty scans") << HostileCase{
        decodeJpeg, bytes(greyHeader + emptyAcScan().repeated(1000) + "\xFF\xD9"), damagedJpeg};
    QTest::newRow("jpeg of 8192 × 8192 grey with 10000 empty scans") << HostileCase{
        decodeJpeg, bytes(greyHeader + emptyAcScan().repeated(10000) + "\xFF\xD9"), damagedJpeg};
    // A proper DC scan first: the scans' work over the blocks stops them.
    QTest::newRow("jpeg of 8192 × 8192 grey, a DC scan and 1000 empty scans")
        << HostileCase{decodeJpeg,
                       bytes(progressiveJpegHeader(8192, 1) + dcScan(8192) +
                             emptyAcScan().repeated(1000) + "\xFF\xD9"),
                       damagedJpeg};
    QTest::newRow("jpeg of 8192 × 8192 grey, a DC scan and 10000 empty scans")
        << HostileCase{decodeJpeg,
                       bytes(progressiveJpegHeader(8192, 1) + dcScan(8192) +
                             emptyAcScan().repeated(10000) + "\xFF\xD9"),
                       damagedJpeg};
    // Held whole until its last scan: 128 MiB of coefficients, within the bound.
    QTest::newRow("progressive grey jpeg of 8192 × 8192, held whole") << HostileCase{
        decodeJpeg, bytes(progressiveJpegHeader(8192, 1) + dcScan(8192) + "\xFF\xD9"), QString(),
        [](const CornerSink& sink) {
            // Every coefficient decodes to 0, which gives 128 after JPEG's level shift.
            return sink.delivered() == QSize(8192, 8192) &&
                           sink.at(127, 63) == Rgba{128, 128, 128, 255}
                       ? QString()
                       : QStringLiteral("not 8192 × 8192 of mid grey");
        }};
    // Small enough for the work, but no scan script has this many scans.
    QTest::newRow("jpeg of 256 × 256 grey, a DC scan and 400 empty scans")
        << HostileCase{decodeJpeg,
                       bytes(progressiveJpegHeader(256, 1) + dcScan(256) +
                             emptyAcScan().repeated(400) + "\xFF\xD9"),
                       damagedJpeg};
    // Four components at 8192 × 8192, refused by size.
    QTest::newRow("progressive CMYK jpeg of 8192 × 8192") << HostileCase{
        decodeJpeg,
        bytes(progressiveJpegHeader(8192, 4) +
              jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x00\x00", 6)) + "\xFF\xD9"),
        QStringLiteral("picture is too large (8192 × 8192 pixels)")};
    QTest::newRow("jpeg start, then zeros without end")
        << HostileCase{decodeJpeg,
                       [] {
                           return std::unique_ptr<ByteSource>(
                               new EndlessSource(QByteArray("\xFF\xD8", 2), QByteArray(1, '\0')));
                       },
                       damagedJpeg};
    QTest::newRow("pipe: jpeg start, then zeros without end")
        << HostileCase{readPicture,
                       [] {
                           return std::unique_ptr<ByteSource>(
                               new EndlessPipe(QByteArray("\xFF\xD8", 2), QByteArray(1, '\0')));
                       },
                       damagedJpeg};
    // Comment segments of 65533 data bytes each, the largest a segment's length of 65535 allows.
    QTest::newRow("jpeg start, then comments without end") << HostileCase{
        decodeJpeg,
        [] {
            return std::unique_ptr<ByteSource>(new EndlessSource(
                QByteArray("\xFF\xD8", 2), jpegSegment(0xFE, QByteArray(65533, 'c'))));
        },
        damagedJpeg};

    // A comment extension, then sub-blocks of 255 'c' bytes without end.
    QTest::newRow("gif of comments without end")
        << HostileCase{decodeGif,
                       [] {
                           return std::unique_ptr<ByteSource>(new EndlessSource(
                               gifScreen(1, 1) + "\x21\xFE", char(255) + QByteArray(255, 'c')));
                       },
                       damagedGif};
    // Half of the frame's rows come before its first odd one.
    QTest::newRow("gif of a 65535 × 65535 interlaced frame on a 1024 × 64 screen")
        << HostileCase{decodeGif, bytes(gifOfOneColour({1024, 64}, {65535, 65535}, true)),
                       QStringLiteral("picture is too large (65535 × 65535 pixels)")};
    QTest::newRow("gif of an 8192 × 8192 interlaced frame on a 1024 × 64 screen") << HostileCase{
        decodeGif, bytes(gifOfOneColour({1024, 64}, {8192, 8192}, true)), QString(),
        [](const CornerSink& sink) {
            return sink.at(127, 63) == Rgba{0, 0, 0, 255} ? QString() : QStringLiteral("not black");
        }};
    QTest::newRow("gif of clear codes without end")
        << HostileCase{decodeGif,
                       [] {
                           // Three-bit clear codes (4), eight to three bytes.
                           QByteArray clears;
                           // 85 × 3 = 255 bytes, one full sub-block repeated.
                           for (int i = 0; i < 85; ++i)
                               clears += QByteArray("\x24\x49\x92", 3);
                           return std::unique_ptr<ByteSource>(new EndlessSource(
                               gifScreen(1, 1, QByteArray("\0\0\0\xFF\xFF\xFF", 6)) +
                                   QByteArray("\x2C\0\0\0\0\x01\0\x01\0\0\x02", 11),
                               char(255) + clears));
                       },
                       damagedGif};

    // Its top rows are stored last: the 256 MiB before them pass through.
    QTest::newRow("pipe: bottom-up 8192 × 8192 bitmap, then zeros without end") << HostileCase{
        readPicture,
        [] {
            QByteArray header("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"
                              "\0\x20\0\0\0\x20\0\0\x01\0\x20\0",
                              30);
            // The rest of the header, all zeros.
            header += QByteArray(24, '\0');
            return std::unique_ptr<ByteSource>(new EndlessPipe(header, QByteArray(1, '\0')));
        },
        QString(),
        [](const CornerSink& sink) {
            return sink.delivered() == QSize(8192, 8192) && sink.at(127, 63) == Rgba{0, 0, 0, 255}
                       ? QString()
                       : QStringLiteral("not 8192 × 8192 of black");
        }};
    QTest::newRow("/dev/zero as the picture")
        << HostileCase{readPicture,
                       [] {
                           auto opened = FileSource::open("/dev/zero", "a picture");
                           return std::unique_ptr<ByteSource>(new FileSource(std::move(*opened)));
                       },
                       QStringLiteral("not a picture Dotwright can read")};
    QTest::newRow("pipe: endless text as the picture") << HostileCase{
        readPicture,
        [] {
            return std::unique_ptr<ByteSource>(new EndlessPipe(QByteArray(), QByteArray("y\n", 2)));
        },
        QStringLiteral("not a picture Dotwright can read")};

    const std::pair<const char*, Decoder> everyDecoder[] = {
        {"png", decodePng}, {"jpeg", decodeJpeg}, {"gif", decodeGif}};
    for (const auto& [name, decoder] : everyDecoder) {
        const QString expected = QStringLiteral("damaged or unsupported %1 picture")
                                     .arg(QString::fromLatin1(name).toUpper());
        QTest::addRow("%s from /dev/zero", name) << HostileCase{
            decoder,
            [] {
                auto opened = FileSource::open("/dev/zero", "a picture");
                return std::unique_ptr<ByteSource>(new FileSource(std::move(*opened)));
            },
            expected};
    }
}

// Each input is read or refused within a second of processor time and 256 MiB,
// however much it claims or however long it goes on.
void TestPngJpegGif::hostileInputIsBounded()
{
    QFETCH(HostileCase, hostile);
    // The source is made before costOf, so building it, such as a sparse file or a forked writer,
    // is not counted.
    const std::unique_ptr<ByteSource> source = hostile.source();
    CornerSink sink;
    Result<void> result;
    const Cost cost = costOf([&] { result = hostile.decoder(*source, sink); });
    QCOMPARE(messageOf(result), hostile.expected);
    // The corner is checked only when the decoder succeeded.
    if (result) {
        QVERIFY2(sink.problem().isEmpty(), qPrintable(sink.problem()));
        if (hostile.checkCorner) {
            const QString problem = hostile.checkCorner(sink);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }
    qInfo("%.3f s, %.1f MiB", cost.seconds, cost.peakMiB);
    // Bounded by one second of processor time for the whole process, so work in other threads
    // counts too.
    QVERIFY2(cost.seconds < 1.0, qPrintable(QStringLiteral("%1 s").arg(cost.seconds)));
    QVERIFY2(cost.peakMiB < 256, qPrintable(QStringLiteral("%1 MiB").arg(cost.peakMiB)));
}

void TestPngJpegGif::pngWriterKeepsPixelsOfTodaysWriter_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("screen") << QSize(128, 64);
    QTest::newRow("one pixel") << QSize(1, 1);
    QTest::newRow("odd") << QSize(37, 5);
}

// The pixels come back exactly, as from today's writer, with the same fixed
// resolution, and the same picture always gives the same bytes.
void TestPngJpegGif::pngWriterKeepsPixelsOfTodaysWriter()
{
    QFETCH(QSize, size);
    // A fixed seed, so both writers get the same picture on every run.
    QRandomGenerator random(9);
    std::vector<Colour> colours(std::size_t(size.width()) * std::size_t(size.height()));
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Random 24-bit colours, with red, green and blue taken apart by redOf, greenOf and
            // blueOf.
            const Colour colour = random.bounded(0x1000000u);
            colours[std::size_t(y) * std::size_t(size.width()) + std::size_t(x)] = colour;
            image.setPixel(x, y, qRgb(redOf(colour), greenOf(colour), blueOf(colour)));
        }
    }
    const Result<std::vector<std::uint8_t>> written =
        encodePng(size.width(), size.height(), colours);
    QVERIFY(written);
    const QByteArray bytes(reinterpret_cast<const char*>(written->data()),
                           qsizetype(written->size()));
    const QByteArray today = encodeAt96Dpi(image, "png");
    QCOMPARE(toolkitPicture(bytes), toolkitPicture(today));
    QCOMPARE(toolkitPicture(bytes), image.convertToFormat(QImage::Format_ARGB32));
    // pHYs of 3780 pixels per metre both ways with unit 1, metres: 96 dpi, since 96 / 0.0254 is
    // about 3779.5.
    const QByteArray resolution = pngChunk("pHYs", bigEndian32(3780) + bigEndian32(3780) + '\x01');
    QVERIFY(bytes.contains(resolution));
    QVERIFY(today.contains(resolution));
    // Encoding the same colours again must give byte-identical output.
    QCOMPARE(*encodePng(size.width(), size.height(), colours), *written);
}

void TestPngJpegGif::pngWriterRefusesMismatchedSizes()
{
    // Six colours match 3 × 2 exactly.
    const std::vector<Colour> colours(6, colours::white);
    QVERIFY(encodePng(3, 2, colours));
    // 2 × 2 needs four colours, not six.
    QVERIFY(!encodePng(2, 2, colours));
    // An empty picture is refused even though the sizes match.
    QVERIFY(!encodePng(0, 0, {}));
    QVERIFY(!encodePng(-3, -2, colours));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestPngJpegGif)
#include "tst_png_jpeg_gif.moc"
