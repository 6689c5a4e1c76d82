// The sprite canvas an editor holds: painting, filling, the edits its keys
// make, the writer reading it, and the history undo and redo walk.

#include "core/canvas_history.h"
#include "core/sprite_canvas.h"

#include <QtTest>

#include <algorithm>
#include <random>
#include <vector>

Q_DECLARE_METATYPE(SpriteEdit)
Q_DECLARE_METATYPE(SpriteKind)

namespace {

// A canvas from eight rows of letters (w white, l light grey, d dark grey,
// b black, m mask), every cell read back whole.
SpriteCanvas canvasOf(const QStringList& rows)
{
    SpriteColours colours;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const QChar letter = rows.at(y).at(x);
            colours[std::size_t(y * 8 + x)] = letter == u'l'   ? colours::lightGrey
                                              : letter == u'd' ? colours::darkGrey
                                              : letter == u'b' ? colours::black
                                              : letter == u'm' ? colours::mask
                                                               : colours::white;
        }
    }
    SpriteCanvas canvas;
    canvas.fillCells(colours);
    return canvas;
}

// An asymmetric sprite: no edit leaves it as it was.
const QStringList sprite = {"bdwwwwwl", "bwwwwwww", "lwwwwwwm", "wwwwwwww",
                            "wwwwwwww", "wwwwwwww", "wwwwwwww", "wwwwwwwd"};

// A canvas told apart from others by the colour of one cell.
SpriteCanvas numbered(int n)
{
    SpriteColours colours;
    colours.fill(colours::white);
    colours[std::size_t(n % 64)] = Colour(n);
    SpriteCanvas canvas;
    canvas.fillCells(colours);
    return canvas;
}

// The canvas as the window shows it, pixel by pixel, 200 × 200 pixels over
// 80 × 80 units: rectangles filled in units, both corners included, each
// unit position on the pixel that holds it. What the pen and a read-back do
// to it is done here straight to the pixels, as the window once did.
class PixelCanvas
{
public:
    static constexpr int size = 200;

    void fill(double x1, double y1, double x2, double y2, Colour colour)
    {
        const auto pixel = [](double unit) {
            return std::clamp(static_cast<int>(std::floor(unit * 2.5)), 0, size - 1);
        };
        for (int y = pixel(y1); y <= pixel(y2); ++y)
            for (int x = pixel(x1); x <= pixel(x2); ++x)
                pixels[std::size_t(y * size + x)] = colour;
    }
    void pen(int x, int y, Colour colour)
    {
        fill(10 * x, 10 * y, 10 * x + 9.5, 10 * y + 9.5, colour);
    }
    void wholeCell(int x, int y, Colour colour)
    {
        fill(10 * x, 10 * y, 10 * x + 10, 10 * y + 10, colour);
    }
    Colour at(double unitX, double unitY) const
    {
        return pixels[std::size_t(int(unitY * 2.5) * size + int(unitX * 2.5))];
    }
    friend bool operator==(const PixelCanvas&, const PixelCanvas&) = default;

    std::vector<Colour> pixels = std::vector<Colour>(size * size, colours::white);
};

// Draws a canvas value as the editor window does: each cell whole in its
// strip's colour, then its colour as far as the pen reaches.
PixelCanvas drawn(const SpriteCanvas& canvas)
{
    PixelCanvas pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            pixels.wholeCell(x, y, canvas.cell(x, y).strip);
            pixels.pen(x, y, canvas.cell(x, y).colour);
        }
    return pixels;
}

SpriteColours randomColours(std::mt19937& random, std::span<const Colour> palette)
{
    SpriteColours colours;
    for (Colour& c : colours)
        c = palette[random() % palette.size()];
    return colours;
}

} // namespace

class TestSpriteCanvas : public QObject
{
    Q_OBJECT

private slots:
    void penKeepsTheStrip();
    void canvasLooksAsThePixelsItStandsFor();
    void editsMoveThePixels_data();
    void editsMoveThePixels();
    void editsUndoThemselves();
    void cellsKeepTheirLook();
    void writerReadsBackWhatItWrote_data();
    void writerReadsBackWhatItWrote();
    void writerKeepsBitsOfUnknownColours();
    void historyUndoesAndRedoes();
    void historyIsBounded();
};

void TestSpriteCanvas::penKeepsTheStrip()
{
    SpriteCanvas canvas;
    QVERIFY(canvas.paint(3, 2, colours::black));
    QCOMPARE(canvas.cell(3, 2), (CellLook{colours::black, colours::white}));
    QVERIFY(!canvas.paint(3, 2, colours::black)); // as it was: no change

    // Over a cell read back whole, the strip keeps the read-back colour.
    SpriteColours dark;
    dark.fill(colours::darkGrey);
    canvas.fillCells(dark);
    QCOMPARE(canvas.cell(3, 2), (CellLook{colours::darkGrey, colours::darkGrey}));
    QVERIFY(canvas.paint(3, 2, colours::mask));
    QCOMPARE(canvas.cell(3, 2), (CellLook{colours::mask, colours::darkGrey}));
    QCOMPARE(canvas.colours()[2 * 8 + 3], colours::mask);

    // Cells outside the sprite are no part of it.
    const SpriteCanvas before = canvas;
    for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {8, 0}, {0, 8}, {-2147483647 - 1, 3}})
        QVERIFY(!canvas.paint(x, y, colours::black));
    QCOMPARE(canvas, before);

    canvas.clear();
    QCOMPARE(canvas, SpriteCanvas());
    QCOMPARE(canvas.cell(7, 7), (CellLook{colours::white, colours::white}));
}

// Painting, reading back and clearing, done to the value and drawn, give the
// very pixels that doing them straight to the pixels gives; each cell's
// colour is what the pixels show anywhere the pen covers.
void TestSpriteCanvas::canvasLooksAsThePixelsItStandsFor()
{
    const Colour palette[] = {colours::white, colours::lightGrey, colours::darkGrey, colours::black,
                              colours::mask};
    std::mt19937 random(17);
    for (int run = 0; run < 60; ++run) {
        SpriteCanvas canvas;
        PixelCanvas pixels;
        for (int step = 0; step < 40; ++step) {
            const unsigned what = random() % 20;
            if (what == 0) {
                const SpriteColours colours = randomColours(random, palette);
                canvas.fillCells(colours);
                for (int i = 0; i < 64; ++i)
                    pixels.wholeCell(i % 8, i / 8, colours[std::size_t(i)]);
            } else if (what == 1) {
                canvas.clear();
                pixels = PixelCanvas();
            } else {
                const int x = int(random() % 8);
                const int y = int(random() % 8);
                const Colour colour = palette[random() % std::size(palette)];
                canvas.paint(x, y, colour);
                pixels.pen(x, y, colour);
            }
        }
        QVERIFY2(drawn(canvas) == pixels, qPrintable(QString::number(run)));
        for (int i = 0; i < 64; ++i) {
            const int x = i % 8;
            const int y = i / 8;
            QCOMPARE(canvas.colours()[std::size_t(i)], pixels.at(10 * x, 10 * y));
            QCOMPARE(canvas.cell(x, y).colour, pixels.at(10 * x + 9.25, 10 * y + 9.25));
        }
    }
}

void TestSpriteCanvas::editsMoveThePixels_data()
{
    QTest::addColumn<SpriteEdit>("edit");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("shift left") << SpriteEdit::ShiftLeft
                                << QStringList{"dwwwwwlb", "wwwwwwwb", "wwwwwwml", "wwwwwwww",
                                               "wwwwwwww", "wwwwwwww", "wwwwwwww", "wwwwwwdw"};
    QTest::newRow("shift right") << SpriteEdit::ShiftRight
                                 << QStringList{"lbdwwwww", "wbwwwwww", "mlwwwwww", "wwwwwwww",
                                                "wwwwwwww", "wwwwwwww", "wwwwwwww", "dwwwwwww"};
    QTest::newRow("shift up") << SpriteEdit::ShiftUp
                              << QStringList{"bwwwwwww", "lwwwwwwm", "wwwwwwww", "wwwwwwww",
                                             "wwwwwwww", "wwwwwwww", "wwwwwwwd", "bdwwwwwl"};
    QTest::newRow("shift down") << SpriteEdit::ShiftDown
                                << QStringList{"wwwwwwwd", "bdwwwwwl", "bwwwwwww", "lwwwwwwm",
                                               "wwwwwwww", "wwwwwwww", "wwwwwwww", "wwwwwwww"};
    QTest::newRow("mirror left-right")
        << SpriteEdit::MirrorLeftRight
        << QStringList{"lwwwwwdb", "wwwwwwwb", "mwwwwwwl", "wwwwwwww",
                       "wwwwwwww", "wwwwwwww", "wwwwwwww", "dwwwwwww"};
    QTest::newRow("mirror top-bottom")
        << SpriteEdit::MirrorTopBottom
        << QStringList{"wwwwwwwd", "wwwwwwww", "wwwwwwww", "wwwwwwww",
                       "wwwwwwww", "lwwwwwwm", "bwwwwwww", "bdwwwwwl"};
    QTest::newRow("turn clockwise")
        << SpriteEdit::TurnClockwise << QStringList{"wwwwwlbb", "wwwwwwwd", "wwwwwwww", "wwwwwwww",
                                                    "wwwwwwww", "wwwwwwww", "wwwwwwww", "dwwwwmwl"};
    QTest::newRow("invert") << SpriteEdit::Invert
                            << QStringList{"wlbbbbbd", "wbbbbbbb", "dbbbbbbm", "bbbbbbbb",
                                           "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbl"};
}

void TestSpriteCanvas::editsMoveThePixels()
{
    QFETCH(SpriteEdit, edit);
    QFETCH(QStringList, expected);
    QCOMPARE(canvasOf(sprite).edited(edit), canvasOf(expected));
}

void TestSpriteCanvas::editsUndoThemselves()
{
    const SpriteCanvas start = canvasOf(sprite);
    const auto repeated = [](SpriteEdit edit, int times, SpriteCanvas canvas) {
        for (int i = 0; i < times; ++i)
            canvas = canvas.edited(edit);
        return canvas;
    };
    QCOMPARE(repeated(SpriteEdit::TurnClockwise, 4, start), start);
    QCOMPARE(repeated(SpriteEdit::MirrorLeftRight, 2, start), start);
    QCOMPARE(repeated(SpriteEdit::MirrorTopBottom, 2, start), start);
    QCOMPARE(repeated(SpriteEdit::Invert, 2, start), start);
    QCOMPARE(repeated(SpriteEdit::ShiftLeft, 8, start), start);
    QCOMPARE(repeated(SpriteEdit::ShiftDown, 8, start), start);
    QCOMPARE(start.edited(SpriteEdit::ShiftLeft).edited(SpriteEdit::ShiftRight), start);
    // Two quarter turns are both mirrors.
    QCOMPARE(repeated(SpriteEdit::TurnClockwise, 2, start),
             start.edited(SpriteEdit::MirrorLeftRight).edited(SpriteEdit::MirrorTopBottom));
}

void TestSpriteCanvas::cellsKeepTheirLook()
{
    // A painted black cell on a white strip, a whole dark one, a painted light
    // one on a black strip (painted over what was read back black).
    SpriteColours readBack;
    readBack.fill(colours::white);
    readBack[1] = colours::darkGrey;
    readBack[2] = colours::black;
    SpriteCanvas canvas;
    canvas.fillCells(readBack);
    canvas.paint(0, 0, colours::black);
    canvas.paint(2, 0, colours::lightGrey);

    const SpriteCanvas mirrored = canvas.edited(SpriteEdit::MirrorLeftRight);
    QCOMPARE(mirrored.cell(7, 0), canvas.cell(0, 0));
    QCOMPARE(mirrored.cell(6, 0), canvas.cell(1, 0));
    QCOMPARE(mirrored.cell(5, 0), canvas.cell(2, 0));

    const SpriteCanvas inverted = canvas.edited(SpriteEdit::Invert);
    QCOMPARE(inverted.cell(0, 0), (CellLook{colours::white, colours::white}));
    QCOMPARE(inverted.cell(1, 0), (CellLook{colours::lightGrey, colours::lightGrey}));
    QCOMPARE(inverted.cell(2, 0), (CellLook{colours::darkGrey, colours::black}));
    QCOMPARE(inverted.cell(3, 0), (CellLook{colours::black, colours::black}));
}

void TestSpriteCanvas::writerReadsBackWhatItWrote_data()
{
    QTest::addColumn<SpriteKind>("kind");
    QTest::addColumn<int>("length"); // of every text the kind writes
    QTest::newRow("bw") << SpriteKind::BlackWhite << 127;
    QTest::newRow("grey") << SpriteKind::Greyscale << 267;
    QTest::newRow("bw-mask") << SpriteKind::BlackWhiteMasked << 262;
    QTest::newRow("grey-mask") << SpriteKind::GreyscaleMasked << 402;
}

// Canvases in the kind's colours, some cells painted over others read back:
// the text written reads back as the cells' colours, strips or not.
void TestSpriteCanvas::writerReadsBackWhatItWrote()
{
    QFETCH(SpriteKind, kind);
    QFETCH(int, length);
    std::mt19937 random(int(kind) + 1);
    SpriteLayers bits;
    for (int run = 0; run < 50; ++run) {
        SpriteCanvas canvas;
        canvas.fillCells(randomColours(random, spriteColours(kind)));
        const SpriteColours painted = randomColours(random, spriteColours(kind));
        for (int i = 0; i < 64; i += int(random() % 4) + 1)
            canvas.paint(i % 8, i / 8, painted[std::size_t(i)]);
        const std::string text = writeSpriteCode(kind, canvas, bits);
        QCOMPARE(text.size(), std::size_t(length));
        QCOMPARE(readSpriteCode(kind, text), std::optional(canvas.colours()));
    }
}

void TestSpriteCanvas::writerKeepsBitsOfUnknownColours()
{
    SpriteLayers bits;
    SpriteCanvas canvas;
    canvas.paint(0, 0, colours::black);
    const std::string black = writeSpriteCode(SpriteKind::BlackWhiteMasked, canvas, bits);
    QVERIFY(black.starts_with(";Bitmap\r\n.db %10000000\r\n"));
    // Light grey means nothing to this kind: the cell keeps black's bits.
    canvas.paint(0, 0, colours::lightGrey);
    QCOMPARE(writeSpriteCode(SpriteKind::BlackWhiteMasked, canvas, bits), black);
    // Bits that were never set are 0 in every layer, the mask's too: masked.
    SpriteColours grey;
    grey.fill(colours::lightGrey);
    canvas.fillCells(grey);
    SpriteLayers fresh;
    const std::string masked = writeSpriteCode(SpriteKind::BlackWhiteMasked, canvas, fresh);
    SpriteColours allMasked;
    allMasked.fill(colours::mask);
    QCOMPARE(readSpriteCode(SpriteKind::BlackWhiteMasked, masked), std::optional(allMasked));
}

void TestSpriteCanvas::historyUndoesAndRedoes()
{
    CanvasHistory history(numbered(0));
    QVERIFY(!history.undo());
    QVERIFY(!history.redo());
    QVERIFY(!history.record(numbered(0))); // looks as it did: no change
    QVERIFY(history.record(numbered(1)));
    QVERIFY(history.record(numbered(2)));
    QVERIFY(history.record(numbered(3)));

    QCOMPARE(history.undo(), std::optional(numbered(2)));
    QCOMPARE(history.undo(), std::optional(numbered(1)));
    QCOMPARE(history.redo(), std::optional(numbered(2)));
    QCOMPARE(history.current(), numbered(2));

    // A new change drops what could have been redone.
    QVERIFY(history.record(numbered(4)));
    QVERIFY(!history.redo());
    QCOMPARE(history.undo(), std::optional(numbered(2)));
    QCOMPARE(history.undo(), std::optional(numbered(1)));
    QCOMPARE(history.undo(), std::optional(numbered(0)));
    QVERIFY(!history.undo());
    QCOMPARE(history.redo(), std::optional(numbered(1)));
    QCOMPARE(history.redo(), std::optional(numbered(2)));
    QCOMPARE(history.redo(), std::optional(numbered(4)));
    QVERIFY(!history.redo());
}

void TestSpriteCanvas::historyIsBounded()
{
    CanvasHistory history(numbered(0));
    for (int n = 1; n <= 300; ++n)
        QVERIFY(history.record(numbered(n)));
    std::optional<SpriteCanvas> oldest;
    for (std::size_t i = 0; i < CanvasHistory::maxUndo; ++i) {
        oldest = history.undo();
        QVERIFY(oldest);
    }
    QCOMPARE(*oldest, numbered(300 - int(CanvasHistory::maxUndo)));
    QVERIFY(!history.undo());
    for (std::size_t i = 0; i < CanvasHistory::maxUndo; ++i)
        QVERIFY(history.redo());
    QCOMPARE(history.current(), numbered(300));
}

QTEST_APPLESS_MAIN(TestSpriteCanvas)
#include "tst_sprite_canvas.moc"
