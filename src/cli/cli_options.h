#pragma once

#include "core/dithering.h"
#include "core/result.h"
#include "core/sprite_code.h"
#include "core/view_geometry.h"

#include <optional>
#include <span>
#include <string>

enum class CliCommand { Help, Version, Picture, Sprite, SpriteRender, Sprites, Unpack };

// The picture formats dotwright-cli writes, chosen by the output's extension.
enum class ImageFormat { Png, Bmp };

// The format that the extension of `name` asks for (.png, .bmp, in any case), or none.
std::optional<ImageFormat> imageFormatOf(const std::string& name);

// What one run of dotwright-cli is asked to do. Which fields count depends on
// the command; the others keep their defaults. File names are bytes, exactly
// as given on the command line.
struct CliOptions
{
    CliCommand command = CliCommand::Help;
    // For Help: the command whose help is asked for, or none for all.
    std::optional<CliCommand> helpTopic;
    // PICTURE, IMAGE, CODEFILE, SHEET or DATAFILE; "-" is standard input (also
    // what --render reads when no CODEFILE is named).
    std::string input;
    // -o, or the picture of --render. Empty: standard output (also for "-").
    std::string output;
    // The format of unpack's and --render's picture, by the extension of
    // `output`; none for a name without .png or .bmp, which only standard
    // output or a stream (a device, a FIFO, a descriptor) may have, and which
    // then gets a PNG (see checkUsage).
    std::optional<ImageFormat> outputFormat;
    // --bmp; empty when no bitmap is asked for, "-" for standard output.
    std::string bitmap;
    // --source, the source view as a picture in the format of its extension;
    // empty when it is not asked for, "-" for standard output.
    std::string sourceView;
    std::optional<ImageFormat> sourceViewFormat;
    // --fit, --fill or --offset X,Y; the top-left corner by default.
    ViewOptions view;
    // --dither and --invert; the threshold by default.
    Tone tone;
    bool greyscale = false;
    bool compressed = false;
    int level = 50;
    SpriteKind kind = SpriteKind::BlackWhite;
    // --size: the sprite of sprite and sprite --render, the cells of sprites.
    SpriteSize size;
    // --label; empty: the sheet's file name made a label.
    std::string label;
    // --exact: refuse a picture with any colour the sprite kind does not draw.
    bool exact = false;
    bool skipEmpty = false;
};

// Reads the arguments (the program name first, as in argv). Touches no file.
// A usage error fails naming the command (or "usage") and saying why, e.g.
// {"picture", "--level must be a whole number from 0 to 100, not '50x'"}.
Result<CliOptions> parseCommandLine(std::span<const std::string> arguments);

// What --help prints: the synopsis, then a few lines on each command with an
// example, then the exit statuses.
std::string helpText();
// What `dotwright-cli COMMAND --help` prints: that command's synopsis, its
// options and an example.
std::string commandHelpText(CliCommand command);
// What --version prints: "dotwright-cli <version>".
std::string versionText();
