/*
 * Turns main's argv into StartOptions and supplies the help and version texts. startArguments
 * converts each entry with nameFromSystem, and parseStartArguments runs a QCommandLineParser that
 * knows only -h/--help and -v/--version, settling on Run, ShowHelp, ShowVersion or UsageError.
 * Help is checked before version, and both are checked before the parse result, so a refused line
 * can still show help.
 */
#include "app/start_options.h"

#include "ui/file_names.h"

#include <QCommandLineParser>

QStringList startArguments(int argc, const char* const* argv)
{
    QStringList arguments;
    // Entry 0, the program name, is kept because QCommandLineParser::parse skips the first entry
    // as the application's name.
    for (int i = 0; i < argc; ++i)
        arguments.append(nameFromSystem(argv[i]));
    return arguments;
}

StartOptions parseStartArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    // "-reverse" is one of the toolkit's options, not -r -e -v ...; read as
    // letters it would ask for the version.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);

    StartOptions options;
    // A failed parse is not returned at once: help and version are looked at first, so unknown
    // toolkit options on the line do not hide them.
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(help)) {
        options.action = StartOptions::Action::ShowHelp;
        return options;
    }
    if (parser.isSet(version)) {
        options.action = StartOptions::Action::ShowVersion;
        return options;
    }

    // UsageError is the default, and only the last else sets Run. For example, "dotwright a.png
    // b.png" yields two positionals and the error "one picture at a time, not 2".
    options.action = StartOptions::Action::UsageError;
    const QStringList pictures = parser.positionalArguments();
    if (!parsed)
        options.error = parser.errorText();
    else if (pictures.size() > 1)
        options.error = QStringLiteral("one picture at a time, not %1").arg(pictures.size());
    else if (!pictures.isEmpty() && pictures.first().isEmpty())
        options.error = QStringLiteral("the picture's name is empty");
    else
        options.action = StartOptions::Action::Run;

    // Absolute, as the Load picture dialog gives it, so that the path box and
    // any message name the file whatever folder the program was started in.
    if (options.action == StartOptions::Action::Run && !pictures.isEmpty())
        options.picture = absoluteFileName(pictures.first());
    // picture stays empty unless the action is Run with exactly one positional argument.
    return options;
}

QString startHelpText()
{
    return QStringLiteral(
        "Usage: dotwright [OPTION]... [PICTURE]\n"
        "Sprite editors and picture converters for 128 x 64-pixel displays.\n"
        "\n"
        "Without PICTURE, shows the main window, where a double-click opens a tool.\n"
        "With PICTURE (BMP, GIF, JPEG, ICO or PNG), also opens the black-and-white\n"
        "picture converter over it with PICTURE loaded, as its Load picture button\n"
        "would.\n"
        "\n"
        "Options:\n"
        "  -h, --help     display this help and exit\n"
        "  -v, --version  output version information and exit\n"
        "\n"
        "The toolkit's own options, such as -platform and -style, are taken too.\n"
        "dotwright-cli does the same work without a window.\n");
}

QString startVersionText()
{
    // DOTWRIGHT_VERSION must expand to a string literal, since it is joined to the others at
    // compile time.
    return QStringLiteral("dotwright " DOTWRIGHT_VERSION "\n");
}
