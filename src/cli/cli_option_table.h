#pragma once

#include "cli/cli_options.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// What follows an option, or what a command's operand is: it decides how a
// refused value is worded and what the bash completion offers there.
enum class ValueKind {
    Switch,      // nothing: the option is a switch
    Typed,       // a number, size, offset or word of the user's; nothing to offer
    Choice,      // one of the option's choices
    PictureFile, // a picture to read: .bmp, .gif, .jpg, .jpeg, .ico, .png
    DataFile,    // a picture data file or sprite code: .inc, .asm, .txt
    BitmapFile,  // a .bmp to write
    PngFile,     // a .png to write (or a .bmp, as the name says)
};

// Puts an option into the options: its value, or "" for a switch. False when
// the value cannot be one of its kind.
using TakeOption = bool (*)(std::string_view value, CliOptions& options);
// A choice's names, in the order the help lists them.
using ChoiceNames = std::vector<std::string_view> (*)();

// The file a command reads.
struct Operand
{
    std::string_view name = {}; // "PICTURE", as the help and the messages name it
    ValueKind files = ValueKind::PictureFile;
    bool standardInputWithout = false; // when none is named, standard input is read
};

// One option of a command: what the parser, the help, the usage checks and
// the bash completion know of it.
struct OptionRow
{
    std::string_view name = {};      // as typed: "--level", "-o"
    std::string_view valueName = {}; // "N", "OUT.png"; empty for a switch
    ValueKind value = ValueKind::Switch;
    ChoiceNames choices = nullptr; // for a Choice
    // For a Typed value, what it must be: "--level must be <mustBe>, not
    // '50x'". A choice lists its names; a file name is refused only when
    // empty ("--bmp needs a file name").
    std::string_view mustBe = {};
    TakeOption take = nullptr;
    // The help's words on it, in lines that are indented under the first;
    // "{choices}" stands for the choices' names.
    std::string_view help = {};
    // Another option of the command that this one does not go with.
    std::string_view notWith = {};
    // Options of one group name exclude each other ("placement").
    std::string_view oneOf = {};
    // With this option the command reads another operand (sprite --render
    // reads sprite code); empty for none.
    Operand operandInstead = {};
};

struct CommandRow
{
    std::string_view name; // "picture"
    CliCommand command;
    Operand operand;
    std::span<const OptionRow> options;
    // Its usage lines, as the README gives them, naming every option with
    // its value name; a choice's value name stands for its names joined by |.
    std::string_view synopsis;
    std::string_view description;
    std::string_view example;
};

// The commands, in the order the help gives them.
std::span<const CommandRow> commandRows();

// `names` with `between` between them and `last` before the last:
// "bw|grey|bw-mask|grey-mask", "picture, sprite, sprites or unpack".
std::string listed(std::span<const std::string_view> names, std::string_view between,
                   std::string_view last);
// The option's choices' names, listed so.
std::string choiceList(const OptionRow& option, std::string_view between, std::string_view last);
