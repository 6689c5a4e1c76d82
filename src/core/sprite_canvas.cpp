/*
 * Holds an 8 × 8 canvas as a flat array indexed row by row, and builds each edited copy by asking,
 * for every target cell, which source cell's look it takes. Painting changes only a cell's colour,
 * while filling sets colour and strip together. The writer hands each cell's colour to applyColour
 * before turning the layer bits into text.
 */
#include "core/sprite_canvas.h"

namespace {

std::size_t cellIndex(int x, int y)
{
    return std::size_t(y * spriteSize + x);
}

bool isSpritePixel(int x, int y)
{
    return x >= 0 && x < spriteSize && y >= 0 && y < spriteSize;
}

// The cell whose content an edit brings to (x, y).
std::size_t sourceOf(SpriteEdit edit, int x, int y)
{
    constexpr int last = spriteSize - 1;
    switch (edit) {
    case SpriteEdit::ShiftLeft:
        // Columns wrap: x = 7 takes column (7 + 1) % 8 = 0.
        return cellIndex((x + 1) % spriteSize, y);
    case SpriteEdit::ShiftRight:
        // Adding last (7) subtracts one modulo 8: x = 0 takes column 7, so the right edge comes
        // back at the left.
        return cellIndex((x + last) % spriteSize, y);
    case SpriteEdit::ShiftUp:
        return cellIndex(x, (y + 1) % spriteSize);
    case SpriteEdit::ShiftDown:
        return cellIndex(x, (y + last) % spriteSize);
    case SpriteEdit::MirrorLeftRight:
        return cellIndex(last - x, y);
    case SpriteEdit::MirrorTopBottom:
        return cellIndex(x, last - y);
    // The target (7, 0) takes the source (0, 0), so the top-left cell ends up top-right.
    case SpriteEdit::TurnClockwise:
        // Turned a quarter clockwise, the left column becomes the top row.
        return cellIndex(y, last - x);
    case SpriteEdit::Invert:
        break;
    }
    // Invert moves no cell: each target takes its own place.
    return cellIndex(x, y);
}

} // namespace

Colour invertedColour(Colour colour)
{
    switch (colour) {
    case colours::white:
        return colours::black;
    case colours::black:
        return colours::white;
    case colours::lightGrey:
        return colours::darkGrey;
    case colours::darkGrey:
        return colours::lightGrey;
    default:
        return colour;
    }
}

const CellLook& SpriteCanvas::cell(int x, int y) const
{
    return m_cells[cellIndex(x, y)];
}

SpriteColours SpriteCanvas::colours() const
{
    SpriteColours colours;
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        colours[i] = m_cells[i].colour;
    return colours;
}

bool SpriteCanvas::paint(int x, int y, Colour colour)
{
    if (!isSpritePixel(x, y))
        return false;
    Colour& painted = m_cells[cellIndex(x, y)].colour;
    // Repainting a cell in its own colour reports no change.
    if (painted == colour)
        return false;
    painted = colour;
    return true;
}

void SpriteCanvas::fillCells(const SpriteColours& colours)
{
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        m_cells[i] = {colours[i], colours[i]};
}

SpriteCanvas SpriteCanvas::edited(SpriteEdit edit) const
{
    // Starts from a default canvas and overwrites all 64 cells, so no default white survives.
    SpriteCanvas result;
    for (int y = 0; y < spriteSize; ++y) {
        for (int x = 0; x < spriteSize; ++x) {
            CellLook cell = m_cells[sourceOf(edit, x, y)];
            if (edit == SpriteEdit::Invert) {
                // A strip equal to the colour belongs to a whole cell and is inverted with it; a
                // pen-painted black cell with a white strip becomes white with its strip still
                // white.
                if (cell.strip == cell.colour)
                    cell.strip = invertedColour(cell.colour);
                cell.colour = invertedColour(cell.colour);
            }
            result.m_cells[cellIndex(x, y)] = cell;
        }
    }
    return result;
}

std::string writeSpriteCode(SpriteKind kind, const SpriteCanvas& canvas, SpriteLayers& bits)
{
    // Every one of the 64 pixels is offered to applyColour, which updates bits; the text is then
    // made from bits, not from the canvas.
    for (int y = 0; y < spriteSize; ++y)
        for (int x = 0; x < spriteSize; ++x)
            applyColour(kind, canvas.cell(x, y).colour, x, y, bits);
    return spriteCodeText(kind, bits);
}
