#include "cli/cli_option_table.h"
#include "cli/cli_options.h"

#include <algorithm>
#include <string_view>

// The help texts, made from the commands' tables with the manual page's
// source in mind: the synopsis lines are the README's, word for word.

namespace {

constexpr std::string_view exitStatuses =
    "Exit status: 0 success; 1 failure (a picture or data file that cannot be read,\n"
    "a colour --exact refuses, an output that cannot be written); 2 usage error.\n"
    "Every failure prints one line on standard error, and nothing is written\n"
    "unless everything succeeds.\n";

// The option texts start two blanks after the longest option with its value
// name, but no nearer than this, so that a command of few short options
// lines up with the others.
constexpr std::size_t narrowestOptionColumn = 12;

// `text` with each `from` replaced by `to`.
std::string replaced(std::string_view text, std::string_view from, const std::string& to)
{
    std::string result;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t found = text.find(from, at);
        result += text.substr(at, found - at);
        if (found == std::string_view::npos)
            break;
        result += to;
        at = found + from.size();
    }
    return result;
}

// "--level N", "--grey".
std::string withValueName(const OptionRow& option)
{
    std::string text(option.name);
    if (!option.valueName.empty())
        text.append(" ").append(option.valueName);
    return text;
}

// The synopsis shows a choice's names where the option list shows its value
// name: "--kind bw|grey|bw-mask|grey-mask".
std::string synopsisOf(const CommandRow& command)
{
    std::string synopsis(command.synopsis);
    for (const OptionRow& option : command.options) {
        if (option.value == ValueKind::Choice) {
            synopsis = replaced(synopsis, withValueName(option),
                                std::string(option.name) + " " + choiceList(option, "|", "|"));
        }
    }
    return synopsis;
}

// One line for each option and each further line of its text, indented under the first.
std::string optionList(std::span<const OptionRow> options)
{
    std::size_t widest = narrowestOptionColumn;
    for (const OptionRow& option : options)
        widest = std::max(widest, withValueName(option).size());
    const std::string indent(2 + widest + 2, ' ');
    std::string list;
    for (const OptionRow& option : options) {
        std::string opening = "  " + withValueName(option);
        opening.resize(indent.size(), ' ');
        const std::string text =
            option.value == ValueKind::Choice
                ? replaced(option.help, "{choices}", choiceList(option, ", ", " or "))
                : std::string(option.help);
        list += opening + replaced(text, "\n", "\n" + indent) + "\n";
    }
    return list;
}

// What the command does, its options and an example.
std::string commandText(const CommandRow& command)
{
    return std::string(command.description) + "\n" + optionList(command.options) +
           "\nExample: " + std::string(command.example) + "\n";
}

// `text` with two blanks before each line that is not empty.
std::string indented(const std::string& text)
{
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line = std::string_view(text).substr(at, end - at);
        if (!line.empty())
            result += "  ";
        result += line;
        result += "\n";
        at = end + 1;
    }
    return result;
}

} // namespace

std::string helpText()
{
    std::string text;
    for (const CommandRow& command : commandRows())
        text += synopsisOf(command);
    text += "dotwright-cli --help | --version\n"
            "dotwright-cli COMMAND --help\n"
            "\n"
            "Does the text work of Dotwright's picture converters and sprite editors\n"
            "without a window, byte for byte the same, for build scripts.\n";
    for (const CommandRow& command : commandRows())
        text.append("\n").append(command.name).append("\n").append(indented(commandText(command)));
    text += "\nA file name \"-\" reads standard input, or, for an output, writes standard\n"
            "output (one output at most); \"--\" ends the options. A picture goes to a\n"
            "file by the name's extension, .png or .bmp, and as a PNG to standard output,\n"
            "a device, a FIFO or an open descriptor (/dev/null, /dev/stdout) by any name.\n";
    text += exitStatuses;
    return text;
}

std::string commandHelpText(CliCommand topic)
{
    for (const CommandRow& command : commandRows()) {
        if (command.command == topic)
            return synopsisOf(command) + "\n" + commandText(command) + "\n" +
                   std::string(exitStatuses);
    }
    return helpText();
}
