#pragma once

#include "core/bit_plane.h"
#include "core/black_white_conversion.h"
#include "core/dithering.h"
#include "core/greyscale_conversion.h"
#include "core/screen.h"
#include "picture_io/picture_file.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The screens that the routines on the target are proven on, and whose sizes
// the README reports: the kinds of picture people put on a 128 x 64 display.
struct TestScreen
{
    QString name;
    BitPlane plane;
};

namespace testScreensDetail {

// A picture of the repository placed on the screen as `picture` places it.
inline SourceView placed(const char* relativePath, Placement placement)
{
    const std::string path = std::string(DOTWRIGHT_SOURCE_DIR) + "/" + relativePath;
    const Result<SourceView> view = readSourceViewFile(path, ViewOptions{placement});
    if (!view)
        qFatal("fixture %s does not load: %s", path.c_str(), view.error().why.c_str());
    return *view;
}

// 8 x 8 sprites, a byte per row: a ship, a ghost, a coin, a brick and a heart.
inline constexpr std::array<std::array<std::uint8_t, 8>, 5> sprites = {{
    {0x18, 0x3c, 0x7e, 0xdb, 0xff, 0x24, 0x5a, 0x81},
    {0x3c, 0x7e, 0xdb, 0xff, 0xff, 0xff, 0xdb, 0x92},
    {0x3c, 0x42, 0x99, 0xa1, 0xa1, 0x99, 0x42, 0x3c},
    {0xff, 0x91, 0x91, 0xff, 0x89, 0x89, 0xff, 0x00},
    {0x00, 0x66, 0xff, 0xff, 0x7e, 0x3c, 0x18, 0x00},
}};

// A game screen: a floor and walls of bricks, sprites scattered over the rest,
// most cells empty (one in `spacing` holds a sprite).
inline BitPlane spriteScreen(std::uint32_t seed, unsigned spacing)
{
    std::mt19937 random(seed);
    BitPlane plane{};
    for (int cellY = 0; cellY < screenHeight / 8; ++cellY) {
        for (int cellX = 0; cellX < bitPlaneRowBytes; ++cellX) {
            const bool wall =
                cellY == screenHeight / 8 - 1 || cellX == 0 || cellX == bitPlaneRowBytes - 1;
            int sprite = -1;
            if (wall)
                sprite = 3;
            else if (random() % spacing == 0)
                sprite = int(random() % sprites.size());
            if (sprite < 0)
                continue;
            for (int row = 0; row < 8; ++row)
                plane[std::size_t((cellY * 8 + row) * bitPlaneRowBytes + cellX)] =
                    sprites[std::size_t(sprite)][std::size_t(row)];
        }
    }
    return plane;
}

} // namespace testScreensDetail

inline std::vector<TestScreen> testScreens()
{
    using namespace testScreensDetail;
    std::vector<TestScreen> screens;
    const auto add = [&screens](const char* name, const BitPlane& plane) {
        screens.push_back({QString::fromLatin1(name), plane});
    };

    BitPlane plane{};
    add("all white", plane);
    plane.fill(0xff);
    add("all black", plane);
    for (std::size_t i = 0; i < plane.size(); ++i)
        plane[i] = i / bitPlaneRowBytes % 2 == 0 ? 0xaa : 0x55;
    add("checkerboard", plane);
    std::mt19937 random(19);
    for (auto& byte : plane)
        byte = std::uint8_t(random());
    add("random", plane);

    // The photograph of the dithering examples in the README. Its colour numbers
    // (blue weighs most, and it is mostly yellow) lie so low that the threshold
    // needs level 1 to leave anything white; dithering works on brightness.
    const SourceView photo = placed("docs/dithering-source.png", Placement::Fit);
    add("photograph, threshold", bitPlaneFromPixels(convertBlackWhite(photo, 1)));
    add("photograph, ordered dither",
        bitPlaneFromPixels(quantiseBlackWhite(photo, 50, {Dithering::Ordered, false})));
    add("photograph, Floyd-Steinberg",
        bitPlaneFromPixels(quantiseBlackWhite(photo, 50, {Dithering::FloydSteinberg, false})));
    add("photograph, Atkinson",
        bitPlaneFromPixels(quantiseBlackWhite(photo, 50, {Dithering::Atkinson, false})));
    const GreyscaleResult grey = convertGreyscale(photo, 1);
    add("photograph, grey light layer", bitPlaneFromGrid(grey.light));
    add("photograph, grey dark layer", bitPlaneFromGrid(grey.dark));
    const GreyscaleResult greyDithered =
        quantiseGreyscale(photo, 50, {Dithering::FloydSteinberg, false});
    add("photograph, dithered grey light layer", bitPlaneFromGrid(greyDithered.light));
    add("photograph, dithered grey dark layer", bitPlaneFromGrid(greyDithered.dark));

    // Plain pictures at the converters' middle level: the program's logo, a
    // drawing, and windows with text.
    const auto addPicture = [&add](const char* name, const char* path, Placement placement) {
        add(name, bitPlaneFromPixels(convertBlackWhite(placed(path, placement), 50)));
    };
    addPicture("logo", "resources/dotwright.png", Placement::Fit);
    addPicture("drawing", "tests/data/e2e-picture.gif", Placement::Corner);
    addPicture("window with text", "docs/sprite-editor-bw.png", Placement::Corner);
    addPicture("converter window", "docs/converter-bw.png", Placement::Corner);

    add("sprites on an empty screen", spriteScreen(1, 6));
    add("sprites filling the screen", spriteScreen(2, 1));
    return screens;
}
