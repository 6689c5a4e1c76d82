#include "cli/cli_option_table.h"

#include "core/sprite_sheet.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

// Every option of dotwright-cli is one row of its command's table below. The
// parser, the usage messages, `COMMAND --help` and the bash completion are
// all made from these rows, and the checks at the end of this file refuse to
// compile a table that contradicts itself. To add an option:
//
//   {.name = "--strength", .valueName = "N", .value = ValueKind::Typed,
//    .mustBe = "a whole number from 0 to 100",
//    .take = [](std::string_view text, CliOptions& options) {
//        return takeWholeNumber(text, 100, options.strength);
//    },
//    .help = "how much of the error is spread (default 100)"},
//
// then name it in the command's synopsis (the build stops until it does) and
// the README's, and give the new CliOptions field its effect in
// cli_commands.cpp. A choice (--format) has `.value = ValueKind::Choice`, a
// function that lists its names as `.choices`, and "{choices}" in its help;
// a new name of a choice there is already (another --dither) needs no change
// here at all.

namespace {

bool allDigits(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Only digits, 0 to `largest`: "50x", "+5", " 5" and "" are all refused
// rather than read as far as they go.
std::optional<int> wholeNumberFrom(std::string_view text, int largest)
{
    if (text.empty() || text.size() > 9 || !allDigits(text))
        return std::nullopt;
    int number = 0;
    for (const char c : text)
        number = number * 10 + (c - '0');
    if (number > largest)
        return std::nullopt;
    return number;
}

bool takeWholeNumber(std::string_view text, int largest, int& into)
{
    const std::optional<int> number = wholeNumberFrom(text, largest);
    if (number)
        into = *number;
    return number.has_value();
}

template<typename T> bool takeChosen(std::optional<T> chosen, T& into)
{
    if (chosen)
        into = *chosen;
    return chosen.has_value();
}

template<bool CliOptions::*field> bool turnOn(std::string_view, CliOptions& options)
{
    options.*field = true;
    return true;
}

// "X,Y": two whole numbers, digits only, and a comma between them. No picture
// comes near a side of maxViewSourceSide, and beyond its edge the view is
// white, so a larger number is taken as that far.
bool takeOffset(std::string_view text, ViewOptions& view)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return false;
    const auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
        if (digits.empty() || !allDigits(digits))
            return std::nullopt;
        std::int64_t value = 0;
        for (const char c : digits)
            value = std::min(maxViewSourceSide, value * 10 + (c - '0'));
        return value;
    };
    const std::optional<std::int64_t> x = number(text.substr(0, comma));
    const std::optional<std::int64_t> y = number(text.substr(comma + 1));
    if (!x || !y)
        return false;
    view = ViewOptions{Placement::Corner, *x, *y};
    return true;
}

// "16x8": a width that is a multiple of 8 from 8 to 64, a height from 1 to 64.
bool takeSpriteSize(std::string_view text, SpriteSize& size)
{
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos)
        return false;
    const std::optional<int> width = wholeNumberFrom(text.substr(0, x), maxSpriteWidth);
    const std::optional<int> height = wholeNumberFrom(text.substr(x + 1), maxSpriteHeight);
    if (!width || !height || !isSpriteSize({*width, *height}))
        return false;
    size = SpriteSize{*width, *height};
    return true;
}

// Where -o and --render send their output: a file, or standard output for
// "-". A picture's format follows its name's extension; whether a name
// without one may be written is for checkUsage, which looks at what the
// name is.
bool takeOutput(std::string_view text, CliOptions& options, bool picture)
{
    if (text.empty())
        return false;
    options.output = text == "-" ? std::string() : std::string(text);
    if (picture && !options.output.empty())
        options.outputFormat = imageFormatOf(options.output);
    return true;
}

std::vector<std::string_view> spriteKindNameList()
{
    std::vector<std::string_view> names;
    for (const auto& [name, kind] : spriteKindNames)
        names.push_back(name);
    return names;
}

std::vector<std::string_view> ditheringNameList()
{
    std::vector<std::string_view> names;
    for (const Dithering dithering : allDitherings)
        names.push_back(ditheringName(dithering));
    return names;
}

// clang-format off
constexpr std::array pictureOptions{
    OptionRow{.name = "--level", .valueName = "N", .value = ValueKind::Typed,
              .mustBe = "a whole number from 0 to 100",
              .take = [](std::string_view text, CliOptions& options) {
                  return takeWholeNumber(text, 100, options.level);
              },
              .help = "the slider, 0 to 100 (default 50). A higher level makes\n"
                      "more pixels black; with --grey, it moves every pixel to\n"
                      "a darker band."},
    OptionRow{.name = "--grey", .take = turnOn<&CliOptions::greyscale>,
              .help = "four greys: a light and a dark layer"},
    OptionRow{.name = "--fit",
              .take = [](std::string_view, CliOptions& options) {
                  options.view.placement = Placement::Fit;
                  return true;
              },
              .help = "scale the whole picture to fit the screen, centred", .oneOf = "placement"},
    OptionRow{.name = "--fill",
              .take = [](std::string_view, CliOptions& options) {
                  options.view.placement = Placement::Fill;
                  return true;
              },
              .help = "scale the picture to cover the screen, centred, cut to it",
              .oneOf = "placement"},
    OptionRow{.name = "--offset", .valueName = "X,Y", .value = ValueKind::Typed,
              .mustBe = "two whole numbers X,Y from 0 up",
              .take = [](std::string_view text, CliOptions& options) {
                  return takeOffset(text, options.view);
              },
              .help = "the 128 x 64 pixels from column X, row Y (default 0,0)",
              .oneOf = "placement"},
    OptionRow{.name = "--dither", .valueName = "NAME", .value = ValueKind::Choice,
              .choices = ditheringNameList,
              .take = [](std::string_view text, CliOptions& options) {
                  return takeChosen(ditheringNamed(text), options.tone.dithering);
              },
              .help = "{choices} (default none:\n"
                      "the threshold); the others work on brightness"},
    OptionRow{.name = "--invert",
              .take = [](std::string_view, CliOptions& options) {
                  options.tone.invert = true;
                  return true;
              },
              .help = "swap black and white (and the two greys)"},
    OptionRow{.name = "--source", .valueName = "OUT.png", .value = ValueKind::PngFile,
              .take = [](std::string_view text, CliOptions& options) {
                  if (text.empty())
                      return false;
                  options.sourceView = text;
                  options.sourceViewFormat = imageFormatOf(options.sourceView);
                  return true;
              },
              .help = "also write the 128 x 64 picture before it is converted\n"
                      "(.png or .bmp by the name; -: PNG on standard output)"},
    OptionRow{.name = "--rle", .take = turnOn<&CliOptions::compressed>,
              .help = "run-length compressed, in hexadecimal bytes"},
    OptionRow{.name = "--bmp", .valueName = "OUT.bmp", .value = ValueKind::BitmapFile,
              .take = [](std::string_view text, CliOptions& options) {
                  if (text.empty())
                      return false;
                  options.bitmap = text;
                  return true;
              },
              .help = "also write the converted picture as a bitmap (-: standard\n"
                      "output, with -o naming the data file)"},
    OptionRow{.name = "-o", .valueName = "OUT", .value = ValueKind::DataFile,
              .take = [](std::string_view text, CliOptions& options) {
                  return takeOutput(text, options, false);
              },
              .help = "write the data file to OUT (default -: standard output)"},
};

// The sprite commands share these two.
constexpr OptionRow spriteKindOption{
    .name = "--kind", .valueName = "KIND", .value = ValueKind::Choice,
    .choices = spriteKindNameList,
    .take = [](std::string_view text, CliOptions& options) {
        return takeChosen(spriteKindNamed(text), options.kind);
    },
    .help = "{choices}"};
constexpr OptionRow codeOutputOption{
    .name = "-o", .valueName = "OUT", .value = ValueKind::DataFile,
    .take = [](std::string_view text, CliOptions& options) {
        return takeOutput(text, options, false);
    },
    .help = "write the code to OUT (default, or -: standard output)"};
// The sprite commands share these two too, each saying them in its own words.
constexpr OptionRow spriteSizeOption(std::string_view help)
{
    return {.name = "--size", .valueName = "WxH", .value = ValueKind::Typed,
            .mustBe = "WxH, W a multiple of 8 from 8 to 64 and H from 1 to 64",
            .take = [](std::string_view text, CliOptions& options) {
                return takeSpriteSize(text, options.size);
            },
            .help = help};
}
constexpr OptionRow exactOption(std::string_view help)
{
    return {.name = "--exact", .take = turnOn<&CliOptions::exact>, .help = help};
}

// --render draws the code exactly as it stands, into the picture it names.
constexpr OptionRow notWithRender(OptionRow option)
{
    option.notWith = "--render";
    return option;
}

constexpr std::array spriteOptions{
    spriteKindOption,
    spriteSizeOption("a sprite of W x H pixels: W a multiple of 8 up to 64,\n"
                     "H from 1 to 64 (default 8x8)"),
    notWithRender(exactOption("refuse a picture with any other colour, naming the\n"
                              "first such pixel")),
    notWithRender(codeOutputOption),
    OptionRow{.name = "--render", .valueName = "OUT.png", .value = ValueKind::PngFile,
              .take = [](std::string_view text, CliOptions& options) {
                  options.command = CliCommand::SpriteRender;
                  return takeOutput(text, options, true);
              },
              .help = "draw the sprite that CODEFILE holds",
              .operandInstead = {"CODEFILE", ValueKind::DataFile, true}},
};

// isAssemblerLabel's rule, in words.
static_assert(maxLabelLength == 255);
constexpr std::array spritesOptions{
    spriteKindOption,
    spriteSizeOption("the cells: W a multiple of 8 up to 64, H from 1 to 64"),
    OptionRow{.name = "--label", .valueName = "NAME", .value = ValueKind::Typed,
              .mustBe = "letters, digits and _, not starting with a digit and at most 255 "
                        "characters",
              .take = [](std::string_view text, CliOptions& options) {
                  if (!isAssemblerLabel(text))
                      return false;
                  options.label = text;
                  return true;
              },
              .help = "the labels' name (default: SHEET's file name without folders\n"
                      "and extension, other characters than letters, digits and _\n"
                      "made _)"},
    exactOption("refuse a sheet with any other colour, naming the first such\n"
                "pixel"),
    OptionRow{.name = "--skip-empty", .take = turnOn<&CliOptions::skipEmpty>,
              .help = "leave out cells that are all white and unmasked; the others\n"
                      "keep their numbers"},
    codeOutputOption,
};

constexpr std::array unpackOptions{
    OptionRow{.name = "-o", .valueName = "OUT.png", .value = ValueKind::PngFile,
              .take = [](std::string_view text, CliOptions& options) {
                  return takeOutput(text, options, true);
              },
              .help = "the picture to write (-: standard output)"},
};

constexpr std::array commands{
    CommandRow{
        .name = "picture", .command = CliCommand::Picture, .operand = {"PICTURE"},
        .options = pictureOptions,
        .synopsis =
            "dotwright-cli picture [--grey] [--level N] [--fit | --fill | --offset X,Y]\n"
            "                      [--dither NAME] [--invert]\n"
            "                      [--source OUT.png] [--rle] [--bmp OUT.bmp] [-o OUT] PICTURE\n",
        .description =
            "Converts PICTURE (BMP, GIF, JPEG, ICO or PNG; transparent parts count as\n"
            "white) as the black-and-white converter does, or the greyscale converter\n"
            "with --grey, and writes the picture data file that Convert & Save writes.\n"
            "It starts from the top-left 128 x 64 pixels, as the windows do, or from the\n"
            "picture placed as their right-click menu places it.\n",
        .example = "dotwright-cli picture --fit --dither atkinson -o title.inc title.jpg"},
    CommandRow{
        .name = "sprite", .command = CliCommand::Sprite, .operand = {"IMAGE"},
        .options = spriteOptions,
        .synopsis =
            "dotwright-cli sprite  [--kind KIND] [--size WxH] [--exact] [-o OUT] IMAGE\n"
            "dotwright-cli sprite  [--kind KIND] [--size WxH] --render OUT.png [CODEFILE]\n",
        .description =
            "Writes the sprite code of the top-left 8 x 8 pixels of IMAGE as the sprite\n"
            "editor of that kind writes it (default bw), with CR LF after every line. Each\n"
            "pixel takes the nearest colour the editor draws; in the kinds with a mask,\n"
            "pixels less than half opaque or of the mask colour (255, 128, 0) are masked.\n"
            "With --render, reads sprite code from CODEFILE (default, or -: standard\n"
            "input) as the editor's double-click does, every 0 and 1 counting, and writes\n"
            "the sprite as a picture; the name's extension, .png or .bmp, says which\n"
            "(-: PNG on standard output).\n",
        .example = "dotwright-cli sprite --kind grey -o hero.inc hero.png"},
    CommandRow{
        .name = "sprites", .command = CliCommand::Sprites, .operand = {"SHEET"},
        .options = spritesOptions,
        .synopsis = "dotwright-cli sprites [--kind KIND] [--size WxH] [--label NAME] [--exact]"
                    " [--skip-empty] [-o OUT] SHEET\n",
        .description =
            "Cuts SHEET into cells of W x H pixels (default 8 x 8), left to right, then top\n"
            "to bottom, leaving out cells the sheet does not fill, and writes each as a\n"
            "block: a label line NAME_N: (N counting from 0), then the cell's sprite code\n"
            "with the colours of sprite IMAGE. An 8 x 8 cell's code is the editor's text;\n"
            "a wider cell's rows hold W / 8 bytes each. An empty line between blocks, CR LF\n"
            "after every line. The frames of an animated GIF are cut one after another,\n"
            "the numbers going on. A sheet may have up to 16777216 pixels and 65536 cells,\n"
            "its frames together.\n",
        .example = "dotwright-cli sprites --kind bw-mask --skip-empty -o hero.inc hero.png"},
    CommandRow{
        .name = "unpack", .command = CliCommand::Unpack, .operand = {"DATAFILE", ValueKind::DataFile},
        .options = unpackOptions,
        .synopsis = "dotwright-cli unpack  [-o OUT.png] DATAFILE\n",
        .description =
            "Reads a picture data file (plain or compressed, black and white or greyscale)\n"
            "and writes the 128 x 64 picture it holds, to OUT.png or OUT.bmp by the name's\n"
            "extension, or as a PNG to standard output when that is not a terminal.\n",
        .example = "dotwright-cli unpack -o check.png title.inc"},
};
// clang-format on

// What the table must hold for the parser, the help and the completion to
// agree: checked as the program is compiled.

constexpr bool isFileKind(ValueKind kind)
{
    return kind == ValueKind::PictureFile || kind == ValueKind::DataFile ||
           kind == ValueKind::BitmapFile || kind == ValueKind::PngFile;
}

// The function pointers, take and choices, are left to tst_cli_arguments,
// which gives every switch and every choice: with the sanitizers on, GCC
// cannot compare a function's address while compiling.
constexpr bool isWellFormed(const OptionRow& option)
{
    const bool choice = option.value == ValueKind::Choice;
    return option.name.starts_with('-') && option.name != "-h" && option.name != "--help" &&
           !option.help.empty() &&
           option.valueName.empty() == (option.value == ValueKind::Switch) &&
           option.mustBe.empty() == (option.value != ValueKind::Typed) &&
           option.help.contains("{choices}") == choice &&
           (option.operandInstead.name.empty() || isFileKind(option.operandInstead.files));
}

constexpr bool hasOption(const CommandRow& command, std::string_view name)
{
    return std::ranges::any_of(command.options,
                               [&](const OptionRow& option) { return option.name == name; });
}

constexpr bool namesAreUnique(const CommandRow& command)
{
    for (std::size_t i = 0; i < command.options.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (command.options[i].name == command.options[j].name)
                return false;
        }
    }
    return true;
}

// A group of one excludes nothing: its name is misspelt.
constexpr bool conflictsNameOptions(const CommandRow& command)
{
    return std::ranges::all_of(command.options, [&](const OptionRow& option) {
        const auto inGroup = [&](const OptionRow& other) { return other.oneOf == option.oneOf; };
        return (option.notWith.empty() || hasOption(command, option.notWith)) &&
               (option.oneOf.empty() || std::ranges::count_if(command.options, inGroup) > 1);
    });
}

// Whether `synopsis` names the option as the help does, "--level N", between
// brackets, blanks or bars.
constexpr bool synopsisNames(std::string_view synopsis, const OptionRow& option)
{
    constexpr std::string_view before = "[ |";
    constexpr std::string_view after = "] |\n";
    for (std::size_t at = synopsis.find(option.name); at != std::string_view::npos;
         at = synopsis.find(option.name, at + 1)) {
        std::size_t end = at + option.name.size();
        if (!option.valueName.empty()) {
            if (synopsis.substr(end, 1) != " " ||
                synopsis.substr(end + 1, option.valueName.size()) != option.valueName)
                continue;
            end += 1 + option.valueName.size();
        }
        if (at > 0 && before.contains(synopsis[at - 1]) && end < synopsis.size() &&
            after.contains(synopsis[end]))
            return true;
    }
    return false;
}

constexpr bool synopsisNamesEveryOption(const CommandRow& command)
{
    return std::ranges::all_of(command.options, [&](const OptionRow& option) {
        return synopsisNames(command.synopsis, option);
    });
}

constexpr bool everyCommand(bool (*check)(const CommandRow&))
{
    return std::ranges::all_of(commands, check);
}

static_assert(everyCommand([](const CommandRow& command) {
                  return std::ranges::all_of(command.options, isWellFormed);
              }),
              "a row's value kind, value name, message and help disagree");
static_assert(everyCommand(namesAreUnique), "a command has two options of one name");
static_assert(everyCommand(conflictsNameOptions),
              "notWith names no option of the command, or a oneOf group has one option");
static_assert(everyCommand(synopsisNamesEveryOption),
              "a command's synopsis does not name one of its options with its value name");

} // namespace

std::span<const CommandRow> commandRows()
{
    return commands;
}

std::string listed(std::span<const std::string_view> names, std::string_view between,
                   std::string_view last)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? last : between;
        text += names[i];
    }
    return text;
}

std::string choiceList(const OptionRow& option, std::string_view between, std::string_view last)
{
    return listed(option.choices(), between, last);
}
