#include "cli/cli_completion.h"

#include "cli/cli_option_table.h"

namespace {

// The completion's word for what follows an option or what an operand is.
std::string completionWord(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Switch:
        return "-";
    case ValueKind::Typed:
        return "typed";
    case ValueKind::Choice:
        break;
    case ValueKind::PictureFile:
        return "picture";
    case ValueKind::DataFile:
        return "data";
    case ValueKind::BitmapFile:
        return "bmp";
    case ValueKind::PngFile:
        return "png";
    }
    return {};
}

// "picture --level typed", "sprite --kind bw|grey|bw-mask|grey-mask": one
// line for each option of each command, "COMMAND @ VALUE" for its operand and
// "COMMAND @OPTION VALUE" for the operand once OPTION is given.
std::string optionTable()
{
    std::string table;
    for (const CommandRow& command : commandRows()) {
        const std::string name(command.name);
        table += name + " @ " + completionWord(command.operand.files) + "\n";
        for (const OptionRow& option : command.options) {
            const std::string value = option.value == ValueKind::Choice
                                          ? choiceList(option, "|", "|")
                                          : completionWord(option.value);
            table += name + " " + std::string(option.name) + " " + value + "\n";
            if (!option.operandInstead.name.empty()) {
                table += name + " @" + std::string(option.name) + " " +
                         completionWord(option.operandInstead.files) + "\n";
            }
        }
        table += name + " --help -\n";
    }
    return table;
}

std::string commandWords()
{
    std::string words;
    for (const CommandRow& command : commandRows())
        words += std::string(command.name) + " ";
    return words + "--help --version";
}

// `text` with the one line `placeholder` made `lines` (which end in a line end).
Result<std::string> withLinesFor(std::string text, std::string_view placeholder,
                                 const std::string& lines)
{
    const std::string line = std::string(placeholder) + "\n";
    const std::size_t at = text.find(line);
    if (at == std::string::npos)
        return fail("the completion's template has no line " + std::string(placeholder));
    return text.replace(at, line.size(), lines);
}

} // namespace

Result<std::string> completionScript(std::string_view scriptTemplate)
{
    const Result<std::string> withCommands =
        withLinesFor(std::string(scriptTemplate), "@COMMANDS@", commandWords() + "\n");
    if (!withCommands)
        return withCommands;
    return withLinesFor(*withCommands, "@OPTION_TABLE@", optionTable());
}
