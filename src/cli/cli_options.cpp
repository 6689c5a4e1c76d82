/*
 * Turns the program's arguments into CliOptions. parseCommandLine drops the program's name and
 * handles --help, -h and --version when they stand alone. Otherwise it finds the command's row in
 * commandRows() and hands the rest to readCommand. readCommand has sortArguments group the
 * arguments by the table's option shapes, refuses conflicting options, calls each given option's
 * take in the table's order, and then takes the operand. imageFormatOf and versionText are small
 * helpers used by the option rows and the help.
 */
#include "cli/cli_options.h"

#include "cli/cli_arguments.h"
#include "cli/cli_option_table.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

namespace {

const std::string programName = "dotwright-cli";

// The first two given options that exclude each other, in the table's order:
// "--fit and --fill cannot be given together", "-o does not go with --render".
std::optional<std::string> conflictIn(std::span<const OptionRow> options,
                                      const SortedArguments& sorted)
{
    // sorted.given is indexed like the table's options, so option i was given when its list of
    // values is not empty.
    const auto given = [&](std::size_t i) { return !sorted.given[i].empty(); };
    for (std::size_t second = 0; second < options.size(); ++second) {
        // Taking first < second visits each pair once, and the message names the earlier row
        // first. An empty oneOf never matches, so options outside any group cannot conflict here.
        for (std::size_t first = 0; first < second && given(second); ++first) {
            if (given(first) && !options[first].oneOf.empty() &&
                options[first].oneOf == options[second].oneOf)
                return std::string(options[first].name) + " and " +
                       std::string(options[second].name) + " cannot be given together";
        }
    }
    for (std::size_t i = 0; i < options.size(); ++i) {
        // An empty notWith finds no row, since the table's checks require every name to start with
        // '-'.
        const auto excluded = std::ranges::find(options, options[i].notWith, &OptionRow::name);
        if (given(i) && excluded != options.end() && given(std::size_t(excluded - options.begin())))
            return std::string(options[i].name) + " does not go with " +
                   std::string(options[i].notWith);
    }
    return std::nullopt;
}

// Why `value` is no value of `option`: "--level must be a whole number from 0
// to 100, not '50x'", "--bmp needs a file name".
std::string refusal(const OptionRow& option, std::string_view value)
{
    const std::string name(option.name);
    switch (option.value) {
    case ValueKind::Typed:
        return name + " must be " + std::string(option.mustBe) + ", not '" + std::string(value) +
               "'";
    case ValueKind::Choice:
        return name + " must be " + choiceList(option, ", ", " or ") + ", not '" +
               std::string(value) + "'";
    // File kinds are refused only for an empty name, so they share one message.
    default:
        return name + " needs a file name";
    }
}

// Takes the command's one operand, the file it reads; an option may change
// which that is (sprite --render reads sprite code, from standard input
// unless a file is named).
Result<CliOptions> takeOperand(const CommandRow& command, const SortedArguments& sorted,
                               CliOptions options)
{
    // A given option with operandInstead replaces the command's operand; when several such options
    // are given, the last row wins.
    Operand operand = command.operand;
    for (std::size_t i = 0; i < command.options.size(); ++i) {
        if (!sorted.given[i].empty() && !command.options[i].operandInstead.name.empty())
            operand = command.options[i].operandInstead;
    }
    const std::string name(command.name);
    // The extra operand named is the second one: "sprite a.png b.png" reports 'b.png'.
    if (sorted.operands.size() > 1)
        return fail(name, "unexpected argument '" + sorted.operands[1] + "'");
    if (sorted.operands.empty() && !operand.standardInputWithout)
        return fail(name, "no " + std::string(operand.name) + " given");
    // "-" stands for standard input when no operand is given, as it does for the output options.
    options.input = sorted.operands.empty() ? std::string("-") : sorted.operands.front();
    return options;
}

// Reads the arguments after a command's name into options: its table's
// options, each given at most once, then its operand. --help anywhere among
// them asks for the command's help instead.
Result<CliOptions> readCommand(const CommandRow& command, std::span<const std::string> arguments)
{
    // The shapes follow the table's order, which keeps sorted.given[i] lined up with
    // command.options[i]; the bool says whether the option takes a value.
    std::vector<OptionShape> shapes;
    for (const OptionRow& option : command.options)
        shapes.push_back({option.name, option.value != ValueKind::Switch});
    const Result<SortedArguments> sorted = sortArguments(shapes, arguments);
    const std::string name(command.name);
    if (!sorted)
        return failNaming(sorted.error(), name);
    CliOptions options;
    // Help is checked before conflicts and values, so "picture --fit --fill --help" still shows
    // the help.
    if (sorted->help) {
        options.command = CliCommand::Help;
        options.helpTopic = command.command;
        return options;
    }
    options.command = command.command;
    if (const std::optional<std::string> conflict = conflictIn(command.options, *sorted))
        return fail(name, *conflict);
    for (std::size_t i = 0; i < command.options.size(); ++i) {
        const OptionRow& option = command.options[i];
        const std::vector<std::string>& given = sorted->given[i];
        // Only the first value given is passed to take.
        if (!given.empty() && !option.take(given.front(), options))
            return fail(name, refusal(option, given.front()));
    }
    return takeOperand(command, *sorted, std::move(options));
}

// "picture, sprite, sprites or unpack".
std::string commandNames()
{
    std::vector<std::string_view> names;
    for (const CommandRow& command : commandRows())
        names.push_back(command.name);
    return listed(names, ", ", " or ");
}

} // namespace

Result<CliOptions> parseCommandLine(std::span<const std::string> arguments)
{
    // arguments[0] is the program's name; an empty span stays empty and gets the "no command"
    // message.
    const std::span<const std::string> rest = arguments.empty() ? arguments : arguments.subspan(1);
    if (rest.empty())
        return fail("usage", "no command given (try dotwright-cli --help)");
    const std::string& first = rest.front();
    const std::span<const std::string> after = rest.subspan(1);

    // These work only in first place and with nothing after them.
    if (first == "--help" || first == "-h" || first == "--version") {
        if (!after.empty())
            return fail(first, "unexpected argument '" + after.front() + "'");
        CliOptions options;
        options.command = first == "--version" ? CliCommand::Version : CliCommand::Help;
        return options;
    }
    for (const CommandRow& command : commandRows()) {
        if (command.name == first)
            return readCommand(command, after);
    }
    // An option placed before the command, as in "--fit picture x.png", gets this message rather
    // than "unknown command".
    if (first.starts_with('-'))
        return fail("usage", "unknown option '" + first + "'; options follow the command");
    return fail(first, "unknown command (expected " + commandNames() + ")");
}

std::optional<ImageFormat> imageFormatOf(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    // A '/' after the last dot means that dot is in a folder's name, so "out.d/picture" has no
    // extension.
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return std::nullopt;
    std::string extension = name.substr(dot + 1);
    // The extension is lowered first, so "PIC.PNG" counts as PNG.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == "png")
        return ImageFormat::Png;
    if (extension == "bmp")
        return ImageFormat::Bmp;
    return std::nullopt;
}

std::string versionText()
{
    // DOTWRIGHT_VERSION must be a string literal, because it is joined to " " while compiling.
    return programName + " " DOTWRIGHT_VERSION "\n";
}
