/*
 * Holds the fixed descriptions of the four sprite editors and hands one out by kind. Each
 * SpriteVariant entry bundles the window's title, client size, placement, icon, help text,
 * swatches and a layout table that gives every named control its rectangle. The swatch and layout
 * arrays are static and reached through spans in the variant, so a reference returned by
 * spriteVariant stays valid for the whole program. The swatch names are the same strings as the
 * matching controls in the layout tables, which is what ties a colour to a place on the window.
 */
#include "editors/sprite_variants.h"

namespace {

// A macro rather than a constant, so that the masked variants can append their extra sentence by
// joining string literals at compile time.
#define HELP_COMMON                                                                                \
    "The \"Copy\"-Button copies the Sprite-Code to the clipboard. If you manually change the "     \
    "textbox, double-click it to actualize the view."

// The light-grey swatch is exactly C0C0C0, whatever the platform's control colour.
constexpr ColourSwatch whiteSwatch{"picWhite", colours::white};
// In every layout each swatch is 25 × 25, the same size as one canvas cell, since picSprite is 200
// × 200 for 8 cells a side.
constexpr ColourSwatch lightSwatch{"picLight", colours::lightGrey};
constexpr ColourSwatch darkSwatch{"picDark", colours::darkGrey};
constexpr ColourSwatch blackSwatch{"picBlack", colours::black};
constexpr ColourSwatch maskSwatch{"picMask", colours::mask};

// The order of each array follows the swatches' rows from top to bottom: in greyscaleLayout white,
// light, dark and black sit at y = 96, 128, 160 and 192.
constexpr ColourSwatch greyscaleSwatches[] = {whiteSwatch, lightSwatch, darkSwatch, blackSwatch};
// For black and white with mask there are three swatches: white at y = 96, black at 128 and mask
// at 160 in blackWhiteMaskedLayout.
constexpr ColourSwatch maskedSwatches[] = {whiteSwatch, blackSwatch, maskSwatch};
constexpr ColourSwatch greyscaleMaskedSwatches[] = {whiteSwatch, lightSwatch, darkSwatch,
                                                    blackSwatch, maskSwatch};

// Layouts in pixels of the client area: left, top, width, height, one control a line.
// clang-format off
const ControlPlace blackWhiteLayout[] = {
    {"txtCode", {8, 8, 137, 137}},
    {"lblHelp", {8, 152, 137, 81}},
    {"picPreview", {152, 8, 80, 80}},
    {"picPen", {168, 96, 33, 33}},
    {"picPen2", {184, 112, 33, 33}},
    {"cmdClipboard", {152, 160, 41, 25}},
    {"cmdClear", {192, 160, 41, 25}},
    {"picSprite", {240, 8, 200, 200}},
    {"lblSize", {248, 216, 177, 17}},
    {"txtWidth", {280, 216, 33, 19}},
    {"vscWidth", {312, 216, 9, 17}},
    {"txtHeight", {344, 216, 33, 19}},
    {"vscHeight", {376, 216, 9, 17}},
};

// Without a size row, this layout has no lblSize, txtWidth, vscWidth, txtHeight or vscHeight
// entries; the swatches take the column under the preview instead.
const ControlPlace greyscaleLayout[] = {
    {"txtCode", {8, 8, 113, 265}},
    {"picPreview", {128, 8, 80, 80}},
    {"picSprite", {216, 8, 200, 200}},
    {"picPen", {160, 96, 33, 33}},
    {"picPen2", {176, 112, 33, 33}},
    {"picWhite", {128, 96, 25, 25}},
    {"picLight", {128, 128, 25, 25}},
    {"picDark", {128, 160, 25, 25}},
    {"picBlack", {128, 192, 25, 25}},
    {"cmdClear", {160, 160, 49, 25}},
    {"cmdClipboard", {160, 192, 49, 25}},
    {"lblHelp", {128, 224, 289, 49}},
};

// The client size leaves a margin past the furthest control: picSprite ends at 264 + 200 = 464
// within a width of 473, and txtCode at 8 + 273 = 281 within a height of 289.
const ControlPlace blackWhiteMaskedLayout[] = {
    {"txtCode", {8, 8, 137, 273}},
    {"picPreview", {160, 8, 80, 80}},
    {"picSprite", {264, 8, 200, 200}},
    {"picPen", {192, 96, 33, 33}},
    {"picPen2", {208, 112, 33, 33}},
    {"picWhite", {160, 96, 25, 25}},
    {"picBlack", {160, 128, 25, 25}},
    {"picMask", {160, 160, 25, 25}},
    {"cmdClear", {192, 152, 57, 25}},
    {"cmdClipboard", {192, 184, 57, 25}},
    {"lblHelp", {152, 216, 313, 65}},
};

// The tallest layout, with five swatches stacked at 32-pixel steps from y = 96 to 224; the help
// label starts below them at 256.
const ControlPlace greyscaleMaskedLayout[] = {
    {"txtCode", {8, 8, 105, 393}},
    {"picPreview", {120, 8, 80, 80}},
    {"picSprite", {208, 8, 200, 200}},
    {"picPen", {152, 96, 33, 33}},
    {"picPen2", {168, 112, 33, 33}},
    {"picWhite", {120, 96, 25, 25}},
    {"picLight", {120, 128, 25, 25}},
    {"picDark", {120, 160, 25, 25}},
    {"picBlack", {120, 192, 25, 25}},
    {"picMask", {120, 224, 25, 25}},
    {"cmdClear", {152, 160, 49, 25}},
    {"cmdClipboard", {152, 192, 49, 25}},
    {"lblHelp", {120, 256, 289, 145}},
};

// clang-format on

const SpriteVariant variants[] = {
    {
        .kind = SpriteKind::BlackWhite,
        .objectName = "frmSprBW",
        .title = "Sprite-Editor for Black&White Sprites",
        .clientSize = {450, 246},
        .placement = WindowPlacement::CentredOverOwner,
        .windowIcon = 1,
        .sizeRow = true,
        .helpText = HELP_COMMON,
        .swatches = {},
        .layout = blackWhiteLayout,
    },
    {
        .kind = SpriteKind::Greyscale,
        .objectName = "frmSprGS",
        .title = "Sprite-Editor for Greyscale Sprites",
        .clientSize = {424, 286},
        .placement = WindowPlacement::CentredOverOwner,
        .windowIcon = 2,
        .sizeRow = false,
        .helpText = HELP_COMMON,
        .swatches = greyscaleSwatches,
        .layout = greyscaleLayout,
    },
    {
        .kind = SpriteKind::BlackWhiteMasked,
        .objectName = "frmSprBWm",
        .title = "Sprite-Editor for Black&White Sprites with Mask",
        .clientSize = {473, 289},
        .placement = WindowPlacement::SystemPlaced,
        .windowIcon = 0,
        .sizeRow = false,
        .helpText = HELP_COMMON " The third color (orange) indicates a masked pixel.",
        .swatches = maskedSwatches,
        .layout = blackWhiteMaskedLayout,
    },
    {
        .kind = SpriteKind::GreyscaleMasked,
        .objectName = "frmSprGSm",
        .title = "Sprite-Editor for Greyscale Sprites with Mask",
        .clientSize = {417, 409},
        .placement = WindowPlacement::SystemPlaced,
        .windowIcon = 0,
        .sizeRow = false,
        .helpText = HELP_COMMON " The fifth color (orange) indicates a masked pixel.",
        .swatches = greyscaleMaskedSwatches,
        .layout = greyscaleMaskedLayout,
    },
};

} // namespace

const SpriteVariant& spriteVariant(SpriteKind kind)
{
    // A linear scan over four entries, so the first entry with a matching kind is the one
    // returned.
    for (const SpriteVariant& variant : variants)
        if (variant.kind == kind)
            return variant;
    // A kind missing from the table gives the black-and-white variant instead of a failure.
    return variants[0];
}
