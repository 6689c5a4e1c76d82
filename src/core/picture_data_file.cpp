/*
 * Writes pictures as assembler text and reads such text back into planes. Writing goes through a
 * PictureDataWriter that appends CR LF lines and, for compressed planes, breaks the run-length
 * code into lines of twelve hex bytes counted by hexByteCount. Reading takes the text line by line
 * and sorts each trimmed line into summary, comment, layer label, .db data or unknown text,
 * gathering data into at most two Sections. Only after the whole text is read is each Section
 * checked and turned into a plane. The reader checks summaries against the same compressionSummary
 * text that the writer produces.
 */
#include "core/picture_data_file.h"

#include "core/rle.h"
#include "core/wide_text.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::string_view lineEnd = "\r\n";
constexpr std::string_view summaryStart = ";1024 bytes compressed to ";
constexpr int hexBytesPerLine = 12;
constexpr std::string_view hexDigits = "0123456789abcdef";

} // namespace

std::string binaryByteText(std::uint8_t value)
{
    // Starts as all zeros and sets digit bit + 1 for each set bit, top bit first: 0x81 gives
    // "%10000001".
    std::string text = "%00000000";
    for (int bit = 0; bit < 8; ++bit) {
        if ((value >> (7 - bit) & 1) != 0)
            text[static_cast<std::size_t>(bit) + 1] = '1';
    }
    return text;
}

std::string hexByteText(std::uint8_t value)
{
    // High nibble then low: 0x91 gives "9" then "1", and 0x0A gives "0a", so the result always has
    // two digits.
    return {hexDigits[value >> 4], hexDigits[value & 0xF]};
}

std::string plainRowText(const BitPlane& plane, int y)
{
    std::string text = " .db ";
    text.reserve(text.size() + bitPlaneRowBytes * 10);
    // Rows lie one after another in the plane, so row y starts at byte y × bitPlaneRowBytes; each
    // byte takes nine characters plus a comma, hence the reserve.
    const auto rowStart = static_cast<std::size_t>(y) * bitPlaneRowBytes;
    for (std::size_t c = 0; c < bitPlaneRowBytes; ++c) {
        if (c != 0)
            text += ',';
        text += binaryByteText(plane.at(rowStart + c));
    }
    return text;
}

std::string compressionSummary(std::size_t blockSize)
{
    // Integer division floors the percentage: a block of 300 bytes gives 30000 / 1024 = 29, so the
    // line reads "... 300 -- 29% of original."
    return std::string(summaryStart) + std::to_string(blockSize) + " -- " +
           std::to_string(blockSize * 100 / bitPlaneBytes) + "% of original.";
}

void PictureDataWriter::writeLine(std::string_view line)
{
    m_text += line;
    m_text += lineEnd;
}

void PictureDataWriter::writePlainRows(const BitPlane& plane)
{
    for (int y = 0; y < screenHeight; ++y)
        writeLine(plainRowText(plane, y));
}

void PictureDataWriter::writeCompressedBlock(const BitPlane& plane)
{
    // With the count at 0, the first byte starts a new line; the line before has already ended, so
    // a blank line separates the block from it.
    hexByteCount = 0;
    const std::vector<std::uint8_t> block = CompressRLE(plane);
    for (const std::uint8_t byte : block)
        WriteHexByte(hexByteText(byte));
    // The first line end closes the last hex line, and the second leaves an empty line before the
    // summary.
    m_text += lineEnd;
    m_text += lineEnd;
    writeLine(compressionSummary(block.size()));
}

void PictureDataWriter::WriteHexByte(std::string_view text)
{
    // Bytes 0, 12, 24 and so on each open a " .db $" line, and the bytes between join the current
    // line after ",$".
    if (hexByteCount % hexBytesPerLine == 0) {
        m_text += lineEnd;
        m_text += " .db $";
    } else {
        m_text += ",$";
    }
    // A single digit such as "f" is written as "0f".
    if (text.size() == 1)
        m_text += '0';
    m_text += text;
    hexByteCount = static_cast<std::int16_t>(hexByteCount + 1);
}

std::string blackWhiteDataFile(const BitPlane& plane, bool compressed)
{
    PictureDataWriter writer;
    // A plain file has an empty line between the credit and its rows; a compressed one has the
    // idea line instead, and the block opens with its own empty line.
    writer.writeLine(creditLine);
    if (compressed) {
        writer.writeLine(ideaLine);
        writer.writeCompressedBlock(plane);
    } else {
        writer.writeLine({});
        writer.writePlainRows(plane);
    }
    return writer.takeText();
}

std::string greyscaleDataFile(const BitPlane& light, const BitPlane& dark, bool compressed)
{
    PictureDataWriter writer;
    writer.writeLine(creditLine);
    if (compressed)
        writer.writeLine(ideaLine);
    // Light is written before dark, each after an empty line and its label, the order the parser
    // requires.
    const std::array<std::pair<std::string_view, const BitPlane*>, 2> layers{
        {{lightLayerLabel, &light}, {darkLayerLabel, &dark}}};
    for (const auto& [label, plane] : layers) {
        writer.writeLine({});
        writer.writeLine(label);
        if (compressed)
            writer.writeCompressedBlock(*plane);
        else
            writer.writePlainRows(*plane);
    }
    return writer.takeText();
}

// ---- Reading a data file back ----

namespace {

// A section's kind is set by its first data line, and every later data line in it must be of the
// same kind.
enum class DataKind { None, Plain, Compressed };

// Gathers one layer's lines while the file is read: rows fill only for plain data and block only
// for compressed data, and once summarised is set, the section takes no more data.
struct Section
{
    std::string_view label; // empty for a black-and-white file
    int labelLine = 0;
    int firstDataLine = 0;
    DataKind kind = DataKind::None;
    BitPlane rows{};
    int rowCount = 0;
    std::vector<std::uint8_t> block;
    bool summarised = false;
};

bool isBlank(char c)
{
    // A carriage return counts as blank, so one left over from a line end is trimmed with the
    // spaces.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The reason names the line of the file it was found on.
Unexpected lineError(int line, std::string_view reason)
{
    return fail("line " + std::to_string(line) + ": " + std::string(reason));
}

std::string sectionName(const Section& section)
{
    return section.label.empty() ? std::string("the picture") : std::string(section.label);
}

std::optional<std::uint8_t> binaryByte(std::string_view item)
{
    // Exactly "%" and eight binary digits; each digit shifts in from the right, so "%10000001"
    // gives 129.
    if (item.size() != 9 || item[0] != '%')
        return std::nullopt;
    unsigned value = 0;
    for (const char digit : item.substr(1)) {
        if (digit != '0' && digit != '1')
            return std::nullopt;
        value = value << 1 | (digit == '1' ? 1U : 0U);
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<std::uint8_t> hexByte(std::string_view item)
{
    // Accepts "$" with one or two digits of either case, so "$f" gives 15 and "$FF" 255; the size
    // check refuses more than two digits, which keeps the value within a byte.
    if (item.size() < 2 || item.size() > 3 || item[0] != '$')
        return std::nullopt;
    unsigned value = 0;
    for (const char digit : item.substr(1)) {
        unsigned nibble = 0;
        if (digit >= '0' && digit <= '9')
            nibble = static_cast<unsigned>(digit - '0');
        else if (digit >= 'a' && digit <= 'f')
            nibble = static_cast<unsigned>(digit - 'a' + 10);
        else if (digit >= 'A' && digit <= 'F')
            nibble = static_cast<unsigned>(digit - 'A' + 10);
        else
            return std::nullopt;
        value = value << 4 | nibble;
    }
    return static_cast<std::uint8_t>(value);
}

// What follows ".db" (the directive alone gives an empty text) up to a
// comment, or nothing for another line.
std::optional<std::string_view> dbOperands(std::string_view line)
{
    // OR-ing 0x20 lowers an ASCII capital, so ".DB" and ".Db" pass as well as ".db"; the line is
    // already trimmed, so the writer's leading space is gone.
    if (line.size() < 3 || line[0] != '.' || (line[1] | 0x20) != 'd' || (line[2] | 0x20) != 'b')
        return std::nullopt;
    if (line.size() == 3)
        return std::string_view();
    // The directive must end here, so ".dbx" is not a data line. With no ';', find gives npos, the
    // length wraps to a large value, and substr takes the rest of the line.
    if (!isBlank(line[3]) && line[3] != ';')
        return std::nullopt;
    // An assembler ends a line's code at ";", as people who edit these files know.
    return trimmed(line.substr(3, line.find(';', 3) - 3));
}

// Goes through the comma-separated items of a ".db" line one at a time, so that
// a line of any length costs no more memory than its text.
class Items
{
public:
    explicit Items(std::string_view operands) : m_rest(operands) {}

    // The next item, trimmed, or nothing after the last.
    std::optional<std::string_view> next()
    {
        if (m_done)
            return std::nullopt;
        // Without a comma, the whole rest is the last item: "a, b" yields "a" then "b", "a,,b"
        // yields an empty item between them, and a trailing comma yields an empty last item.
        const std::size_t comma = m_rest.find(',');
        const std::string_view item = trimmed(m_rest.substr(0, comma));
        if (comma == std::string_view::npos)
            m_done = true;
        else
            m_rest.remove_prefix(comma + 1);
        return item;
    }

    // How many items are left, counted without keeping them.
    std::size_t countRest() const
    {
        if (m_done)
            return 0;
        // Each comma left separates one more item, so n commas mean n + 1 items.
        return std::size_t(std::count(m_rest.begin(), m_rest.end(), ',')) + 1;
    }

private:
    std::string_view m_rest;
    bool m_done = false;
};

// The longest block that can decode to 1024 bytes: every byte a run of its own
// spelt with the marker, three bytes each. Anything longer is refused as soon
// as it passes this, however long the file goes on.
constexpr std::size_t longestBlock = 3 * bitPlaneBytes;

// Adds one ".db" line to the section.
Result<void> addDataLine(Section& section, int line, std::string_view operands)
{
    // A section is closed by its summary, so no data line may follow it.
    if (section.summarised)
        return lineError(line, "data after the summary line");
    if (operands.empty())
        return lineError(line, "no bytes after .db");
    Items items(operands);
    // A separate Items peeks at the first item, so items still starts with it; operands are not
    // empty here, so next always gives a value.
    const std::string_view first = *Items(operands).next();
    // Only the first item's prefix decides the line's kind; every item is then checked below as a
    // byte of that kind.
    const DataKind kind = first.starts_with('%')   ? DataKind::Plain
                          : first.starts_with('$') ? DataKind::Compressed
                                                   : DataKind::None;
    if (kind == DataKind::None)
        return lineError(line, "expected %binary or $hexadecimal bytes");
    // The first data line fixes the section's kind and the line that later errors about the whole
    // block name.
    if (section.kind == DataKind::None) {
        section.kind = kind;
        section.firstDataLine = line;
    } else if (section.kind != kind) {
        return lineError(line, kind == DataKind::Plain ? "binary bytes inside a compressed block"
                                                       : "hexadecimal bytes among binary rows");
    }

    if (kind == DataKind::Compressed) {
        std::size_t index = 0;
        while (const std::optional<std::string_view> item = items.next()) {
            ++index;
            const std::optional<std::uint8_t> value = hexByte(*item);
            if (!value)
                return lineError(line, "byte " + std::to_string(index) +
                                           " is not a hexadecimal byte ($ and two digits)");
            // The size is checked before the byte is added, so the block stops at longestBlock
            // bytes: the 3073rd byte fails, naming the block's first line rather than this one.
            if (section.block.size() == longestBlock)
                return lineError(section.firstDataLine,
                                 "compressed block does not decode to 1024 bytes");
            section.block.push_back(*value);
        }
        return {};
    }

    // A 65th row fails before any of its bytes are read.
    if (section.rowCount == screenHeight)
        return lineError(line, "more than 64 rows");
    std::array<std::uint8_t, bitPlaneRowBytes> row{};
    std::size_t index = 0;
    while (const std::optional<std::string_view> item = items.next()) {
        // A 17th item fails at once; the count adds the item just taken to those still after it,
        // so a line of 20 items reports "found 20".
        if (index == row.size())
            return lineError(line, "expected 16 binary bytes, found " +
                                       std::to_string(index + 1 + items.countRest()));
        const std::optional<std::uint8_t> value = binaryByte(*item);
        if (!value) {
            // A short row is told as such before the fault of one of its bytes.
            const std::size_t count = index + 1 + items.countRest();
            // With 15 items and the 3rd bad, the count is 2 + 1 + 12 = 15 and the short row is
            // reported; with 16 items and the 3rd bad, the message names byte 3.
            if (count != row.size())
                return lineError(line, "expected 16 binary bytes, found " + std::to_string(count));
            return lineError(line, "byte " + std::to_string(index + 1) +
                                       " is not a binary byte (% and eight digits)");
        }
        row[index++] = *value;
    }
    // A short row whose items are all valid ends here, so 15 items give "found 15".
    if (index != row.size())
        return lineError(line, "expected 16 binary bytes, found " + std::to_string(index));
    // Only a complete row is copied, into the place after the rows already read.
    std::copy(row.begin(), row.end(),
              section.rows.begin() + std::ptrdiff_t(section.rowCount) * bitPlaneRowBytes);
    ++section.rowCount;
    return {};
}

Result<void> addSummaryLine(Section* section, int line, std::string_view text)
{
    // A summary needs the latest section to hold a compressed block that is not yet summarised;
    // before any section, section is null.
    if (section == nullptr || section->kind != DataKind::Compressed || section->summarised)
        return lineError(line, "summary line without a compressed block above it");
    // After trimming, the line must equal, character for character, the text compressionSummary
    // gives for this block's length.
    if (text != compressionSummary(section->block.size()))
        return lineError(line, "summary line does not match the block of " +
                                   std::to_string(section->block.size()) + " bytes above it");
    section->summarised = true;
    return {};
}

// Turns a finished section into its plane, or gives the reason it cannot be one.
Result<BitPlane> finishSection(const Section& section)
{
    // Plain rows are checked here by count only, because each row was checked as it was added; a
    // compressed block is decoded only here, once all its lines are in.
    switch (section.kind) {
    case DataKind::None:
        return lineError(section.labelLine, std::string(section.label) + " holds no data");
    case DataKind::Plain:
        if (section.rowCount != screenHeight)
            return fail(sectionName(section) + ": expected 64 rows, found " +
                        std::to_string(section.rowCount));
        return section.rows;
    case DataKind::Compressed:
        if (const std::optional<BitPlane> decoded = decompressRLE(section.block))
            return *decoded;
        return lineError(section.firstDataLine, "compressed block does not decode to 1024 bytes");
    }
    return fail("unknown data");
}

// The next line of `text`, which it leaves after the line's end. Lines end in
// CR LF, LF, or a CR alone, as different editors save them.
std::string_view takeLine(std::string_view& text)
{
    // Whichever of CR or LF comes first ends the line; a last line without an end takes the rest
    // of the text.
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
        text = {};
    } else {
        // CR followed by LF is one line end of two characters, and a lone CR or LF is one
        // character, so "a\r\nb" gives "a" and leaves "b".
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crlf ? 2 : 1));
    }
    return line;
}

} // namespace

Result<ParsedDataFile> parsePictureDataFile(std::string_view text)
{
    // Text that wideTextFailure describes is refused with its message before any line is read.
    if (std::optional<std::string> wide = wideTextFailure(text))
        return fail(std::move(*wide));
    // Editors on some systems begin a UTF-8 file with a byte-order mark.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(byteOrderMark))
        text.remove_prefix(byteOrderMark.size());

    std::vector<Section> sections;
    bool greyscale = false;
    bool recognised = false; // whether any line so far was one of ours
    int lineNumber = 0;
    // lineNumber counts every line, blank ones included, so errors name lines as an editor numbers
    // them.
    while (!text.empty()) {
        ++lineNumber;
        const std::string_view line = trimmed(takeLine(text));

        // current is the latest section, or null before any; a data line with no section starts an
        // unlabelled black-and-white one.
        Section* current = sections.empty() ? nullptr : &sections.back();
        if (line.empty())
            continue;
        // This test comes before the comment test because a summary line also starts with ';'; a
        // summary line does not mark the file as recognised.
        if (line.starts_with(summaryStart)) {
            if (Result<void> added = addSummaryLine(current, lineNumber, line); !added)
                return fail(added.error());
            continue;
        }
        if (line.starts_with(';')) {
            recognised = true;
            continue;
        }
        // A label may carry a trailing comment, which is cut off before comparing.
        const std::string_view code = trimmed(line.substr(0, line.find(';')));
        if (code == lightLayerLabel || code == darkLayerLabel) {
            recognised = true;
            const bool light = code == lightLayerLabel;
            // A label after unlabelled data fails; otherwise LightLayer: must open the first
            // section and DarkLayer: the second.
            if (!sections.empty() && !greyscale)
                return lineError(lineNumber, "layer label after black-and-white data");
            if (sections.size() != (light ? 0U : 1U))
                return lineError(lineNumber, light ? "LightLayer: must come first"
                                                   : "DarkLayer: must follow LightLayer:");
            greyscale = true;
            Section& section = sections.emplace_back();
            section.label = light ? lightLayerLabel : darkLayerLabel;
            section.labelLine = lineNumber;
            continue;
        }
        if (const std::optional<std::string_view> operands = dbOperands(line)) {
            recognised = true;
            if (current == nullptr)
                current = &sections.emplace_back();
            // In a greyscale file, data lines go to the latest labelled section.
            if (Result<void> added = addDataLine(*current, lineNumber, *operands); !added)
                return fail(added.error());
            continue;
        }
        // A picture, a program or any other file given by mistake fails on its
        // first line; saying where in it is no help.
        if (!recognised)
            return fail("not a picture data file (expected .db lines of binary or "
                        "hexadecimal bytes)");
        // Once a comment, label or data line has been seen, unknown text is reported with its line
        // number.
        return lineError(lineNumber, "unexpected text");
    }

    if (sections.empty())
        return fail("no picture data");
    // LightLayer: alone fails here; a label beyond the second is refused while reading, so two is
    // the only greyscale section count that passes.
    if (greyscale && sections.size() != 2)
        return fail("DarkLayer: missing");

    ParsedDataFile file;
    file.greyscale = greyscale;
    // The first section decides whether the file is compressed, and each section must match it.
    file.compressed = sections.front().kind == DataKind::Compressed;
    for (const Section& section : sections) {
        // Sections are finished in file order, so the first failing section is the one reported,
        // and a section that cannot be finished is reported before any mix of plain and compressed
        // data.
        Result<BitPlane> plane = finishSection(section);
        if (!plane)
            return fail(plane.error());
        if ((section.kind == DataKind::Compressed) != file.compressed)
            return lineError(section.firstDataLine, "layers mix plain and compressed data");
        file.planes.push_back(*plane);
    }
    return file;
}
