#pragma once

#include "core/result.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// An option as sorting a command line needs to know it.
struct OptionShape
{
    std::string_view name; // as typed: "--level", "-o"
    bool takesValue = false;
};

// A command's arguments sorted into what each option was given and the operands.
struct SortedArguments
{
    // One entry per OptionShape, in their order: the values given, in the
    // order given; a switch holds one empty value for each time it is given.
    std::vector<std::vector<std::string>> given;
    std::vector<std::string> operands;
    // -h or --help, which every command takes, was given.
    bool help = false;
};

// Sorts the arguments after a command's name. Options may follow the
// operands, as with most tools; "--" ends the options. "--level=" gives
// --level an empty value. Fails with the reason alone, worded for the user:
// "--level needs a value", "--rle takes no value", "unknown option '--frob'",
// "--level is given more than once".
Result<SortedArguments> sortArguments(std::span<const OptionShape> options,
                                      std::span<const std::string> arguments);
