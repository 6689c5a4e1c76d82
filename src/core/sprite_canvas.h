#pragma once

#include "core/colour.h"
#include "core/sprite_code.h"

#include <array>
#include <string>

// How one cell of a sprite editor's canvas looks: its colour, and the colour
// of the thin strip along its right and bottom edges. The pen leaves that
// strip as it was, so cells painted with it show a grid line of background
// between them; reading a sprite back from text fills whole cells, strip
// included.
struct CellLook
{
    Colour colour = colours::white;
    Colour strip = colours::white;
    friend bool operator==(const CellLook&, const CellLook&) = default;
};

// What the editors' keys do to a sprite.
enum class SpriteEdit {
    ShiftLeft,
    ShiftRight,
    ShiftUp,
    ShiftDown,
    MirrorLeftRight,
    MirrorTopBottom,
    TurnClockwise,
    Invert,
};

// Black and white swapped, and dark and light grey; every other colour,
// the mask colour among them, as it is.
Colour invertedColour(Colour colour);

// The sprite of an editor as its canvas shows it: 8 × 8 cells, x = 0 to 7 from
// the left and y = 0 to 7 from the top, each with its look. The window draws
// both its canvas and its preview from this value (the preview shows each
// cell's colour only), and the writer reads the cells' colours from it.
//
// Each change is a separate call, so a caller groups them as it likes: a
// stroke of many cells and a single cell are both one change to the history
// that records the canvas after it.
class SpriteCanvas
{
public:
    // A canvas just opened or cleared: every cell white, strip included.
    SpriteCanvas() = default;

    // The cell (x, y); both must lie in 0 to 7.
    const CellLook& cell(int x, int y) const;
    // The cells' colours, row by row from the top, each row from the left.
    SpriteColours colours() const;

    // Paints the cell (x, y) as the pen does: it takes the colour and its
    // strip keeps what it showed. A cell outside 0 to 7 is no part of the
    // sprite and nothing changes. Returns whether the canvas changed.
    bool paint(int x, int y, Colour colour);
    // Every cell filled whole with its colour, strip included, as reading a
    // sprite back from text or from a picture fills it.
    void fillCells(const SpriteColours& colours);
    void clear() { *this = SpriteCanvas(); }
    // The canvas after an edit. A shift moves every pixel one place, the one
    // leaving at one side coming back at the other; the mirrors and the
    // quarter turn move pixels as they move the picture. Each cell keeps its
    // look: a whole cell stays whole, a painted one keeps its strip, and
    // inverting a cell inverts its colour (and its strip where that is the
    // cell's own).
    SpriteCanvas edited(SpriteEdit edit) const;

    friend bool operator==(const SpriteCanvas&, const SpriteCanvas&) = default;

private:
    std::array<CellLook, spriteSize * spriteSize> m_cells{};
};

// The writer of an editor: brings the layer bits up to date from the cells'
// colours and returns the sprite code of the bits. A colour the kind does not
// recognise leaves its pixel's bits as the last call that recognised a colour
// there set them, which is why the bits outlive one window.
std::string writeSpriteCode(SpriteKind kind, const SpriteCanvas& canvas, SpriteLayers& bits);
