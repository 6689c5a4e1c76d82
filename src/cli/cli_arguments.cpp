#include "cli/cli_arguments.h"

// CLI11 costs most of this file's compile time (some ten seconds of CPU), so
// it is kept here, apart from the option tables, which change far more often.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>

namespace {

// "--frob=1" names the option "--frob"; "-xyz" names "-x", as a short
// option takes the rest of its word as its value.
std::string optionNamedIn(const std::string& argument)
{
    if (argument.starts_with("--"))
        return argument.substr(0, argument.find('='));
    return argument.substr(0, 2);
}

// Sorts one command line with CLI11 and words what CLI11 refuses in the
// one-line form of every other message of the tool.
class ArgumentSorter
{
public:
    explicit ArgumentSorter(std::span<const OptionShape> options) : m_options(options)
    {
        m_app.allow_extras();
        m_app.set_help_flag();
        m_help = m_app.add_flag("-h,--help");
        for (const OptionShape& option : options) {
            const std::string name(option.name);
            m_registered.push_back(option.takesValue
                                       ? m_app.add_option(name)
                                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                                             ->allow_extra_args(false)
                                       : m_app.add_flag(name));
        }
        m_app.add_option("operands", m_sorted.operands);
        m_sorted.given.resize(options.size());
    }

    Result<SortedArguments> sort(std::span<const std::string> arguments)
    {
        std::vector<std::string> forCli11 = takeEmptyValues(arguments);
        const std::string last = forCli11.empty() ? std::string() : forCli11.back();
        std::reverse(forCli11.begin(), forCli11.end()); // CLI11 takes them from the back
        bool valueMissing = false;
        try {
            m_app.parse(forCli11);
        } catch (const CLI::ArgumentMismatch&) {
            // CLI11 takes the argument after a value option whatever it is,
            // so it only misses a value when the arguments end: the option is
            // the last argument, or the last letter of a last cluster of
            // short options ("-ho").
            valueMissing = true;
        } catch (const CLI::ParseError&) {
            return fail("cannot read the arguments");
        }
        if (const std::optional<std::string_view> name = switchGivenValue())
            return fail(std::string(*name) + " takes no value");
        if (valueMissing) {
            const std::string name = last.starts_with("--") ? last : std::string{'-', last.back()};
            return fail(name + " needs a value");
        }
        for (const std::string& extra : m_app.remaining()) {
            if (extra != "--" && extra.size() > 1 && extra.front() == '-')
                return fail("unknown option '" + optionNamedIn(extra) + "'");
        }
        collectValues();
        // Taking the last of two values would hide a typing mistake in a build script.
        for (std::size_t i = 0; i < m_options.size(); ++i) {
            if (m_sorted.given[i].size() > 1 && m_options[i].takesValue)
                return fail(std::string(m_options[i].name) + " is given more than once");
        }
        m_sorted.help = m_help->count() > 0;
        return std::move(m_sorted);
    }

private:
    // CLI11 takes "--bmp=" as "--bmp" and the next argument as its value; an
    // empty value is what the user typed, so it is taken here. Returns the
    // arguments left for CLI11.
    std::vector<std::string> takeEmptyValues(std::span<const std::string> arguments)
    {
        std::vector<std::string> left;
        bool optionsEnded = false;
        for (const std::string& argument : arguments) {
            optionsEnded = optionsEnded || argument == "--";
            const auto emptyValueOf = [&](const OptionShape& option) {
                return option.takesValue && argument.size() == option.name.size() + 1 &&
                       argument.starts_with("--") && argument.starts_with(option.name) &&
                       argument.ends_with('=');
            };
            const auto option = std::ranges::find_if(m_options, emptyValueOf);
            if (!optionsEnded && option != m_options.end())
                m_sorted.given[std::size_t(option - m_options.begin())].emplace_back();
            else
                left.push_back(argument);
        }
        return left;
    }

    // The first switch given a value ("--rle=yes"), in the order of the
    // arguments. A switch as such holds "true"; CLI11 takes "--rle=true"
    // and "--rle=" for the switch itself, and so do we.
    std::optional<std::string_view> switchGivenValue() const
    {
        std::vector<std::size_t> seen(m_registered.size() + 1);
        for (const CLI::Option* option : m_app.parse_order()) {
            const auto at = std::ranges::find(m_registered, option);
            const std::size_t index = std::size_t(at - m_registered.begin());
            const bool isSwitch =
                option == m_help || (at != m_registered.end() && !m_options[index].takesValue);
            if (!isSwitch || option->results()[seen[index]++] == "true")
                continue;
            return option == m_help ? std::string_view("--help") : m_options[index].name;
        }
        return std::nullopt;
    }

    void collectValues()
    {
        for (std::size_t i = 0; i < m_options.size(); ++i) {
            const std::vector<std::string>& results = m_registered[i]->results();
            std::vector<std::string>& given = m_sorted.given[i];
            if (m_options[i].takesValue)
                given.insert(given.end(), results.begin(), results.end());
            else
                given.resize(given.size() + results.size());
        }
    }

    std::span<const OptionShape> m_options;
    CLI::App m_app;
    CLI::Option* m_help = nullptr;
    std::vector<CLI::Option*> m_registered; // one for each of m_options
    SortedArguments m_sorted;
};

} // namespace

Result<SortedArguments> sortArguments(std::span<const OptionShape> options,
                                      std::span<const std::string> arguments)
{
    return ArgumentSorter(options).sort(arguments);
}
