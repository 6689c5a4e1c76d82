/*
 * Checks dotwright-cli's argument parser. Rows of arguments go through parseCommandLine and are
 * reduced by describe to one line that names only what differs from the defaults, or they are
 * compared with the exact usage message. Usage errors are also run through runCli with a
 * StringOutput, to check for exit status 2 and empty output. The help text, the option table from
 * commandRows and the shell completion script read from disk are cross-checked, so that each lists
 * the same options, and the same choice names in the same order.
 */
#include "cli/cli_commands.h"
#include "cli/cli_option_table.h"
#include "cli/cli_options.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <string>
#include <vector>

namespace {

QString kindName(SpriteKind kind)
{
    return QString::fromUtf8(spriteKindName(kind));
}

QString text(const std::string& bytes)
{
    // Decodes the parser's strings as UTF-8, so file names and labels show as given.
    return QString::fromStdString(bytes);
}

// The arguments of a run, the program name first, as main gets them.
std::vector<std::string> commandLine(const QStringList& arguments)
{
    // The program name comes first, as argv[0] would, so the parser sees the same layout as in
    // main.
    std::vector<std::string> line{"dotwright-cli"};
    for (const QString& argument : arguments)
        line.push_back(argument.toStdString());
    return line;
}

// The options that matter for the command, in one line a table row can hold.
QString describe(const CliOptions& options)
{
    // Parts come in a fixed order whatever order the arguments had. For example, "picture --grey
    // --level 37 --rle" gives "picture grey rle level=37".
    QStringList parts;
    switch (options.command) {
    case CliCommand::Help:
        return QStringLiteral("help");
    case CliCommand::Version:
        return QStringLiteral("version");
    case CliCommand::Picture:
        parts << QStringLiteral("picture");
        if (options.greyscale)
            parts << QStringLiteral("grey");
        if (options.compressed)
            parts << QStringLiteral("rle");
        // The level is always shown, even at its default of 50, so every picture row has it.
        parts << QStringLiteral("level=%1").arg(options.level);
        if (!options.output.empty())
            parts << QStringLiteral("o=") + text(options.output);
        if (!options.bitmap.empty())
            parts << QStringLiteral("bmp=") + text(options.bitmap);
        if (!options.sourceView.empty())
            parts << QStringLiteral("source=%1,%2")
                         .arg(text(options.sourceView),
                              !options.sourceViewFormat                      ? "unnamed"
                              : options.sourceViewFormat == ImageFormat::Png ? "png"
                                                                             : "bmp");
        // Corner is the default placement, so only fit and fill add a part.
        if (options.view.placement != Placement::Corner)
            parts << (options.view.placement == Placement::Fit ? "fit" : "fill");
        // The offset appears only when it is not 0,0, so "--offset=0,0" describes the same as no
        // offset at all.
        if (options.view.x != 0 || options.view.y != 0)
            parts << QStringLiteral("offset=%1,%2").arg(options.view.x).arg(options.view.y);
        if (options.tone.dithering != Dithering::None)
            parts << QStringLiteral("dither=") +
                         text(std::string(ditheringName(options.tone.dithering)));
        if (options.tone.invert)
            parts << QStringLiteral("invert");
        break;
    case CliCommand::Sprite:
    case CliCommand::SpriteRender:
    case CliCommand::Sprites:
        parts << (options.command == CliCommand::Sprite         ? QStringLiteral("sprite")
                  : options.command == CliCommand::SpriteRender ? QStringLiteral("render")
                                                                : QStringLiteral("sprites"))
              << kindName(options.kind);
        // The size is shown only when it differs from a default-constructed SpriteSize.
        if (options.size != SpriteSize{})
            parts << QStringLiteral("%1x%2").arg(options.size.width).arg(options.size.height);
        if (!options.label.empty())
            parts << QStringLiteral("label=") + text(options.label);
        if (options.exact)
            parts << QStringLiteral("exact");
        if (options.skipEmpty)
            parts << QStringLiteral("skip-empty");
        if (!options.output.empty())
            parts << (options.command == CliCommand::SpriteRender ? QStringLiteral("png=")
                                                                  : QStringLiteral("o=")) +
                         text(options.output);
        break;
    case CliCommand::Unpack:
        parts << QStringLiteral("unpack");
        if (!options.output.empty())
            parts << QStringLiteral("o=") + text(options.output);
        break;
    }
    // Help and version returned above, so every other description ends with the input; "-" stands
    // for standard input.
    parts << QStringLiteral("in=") + text(options.input);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestCliArguments : public QObject
{
    Q_OBJECT

private slots:
    void goodCommandLines_data();
    void goodCommandLines();
    void usageErrors_data();
    void usageErrors();
    void unpackRefusesTerminal();
    void helpAndVersion();
    void completionOffersTheNamesOfTheHelp_data();
    void completionOffersTheNamesOfTheHelp();
    void helpAndCompletionListTheTablesOptions();
    void everySwitchAndChoiceIsTaken();
};

void TestCliArguments::goodCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    QTest::newRow("help") << QStringList{"--help"} << "help";
    QTest::newRow("-h") << QStringList{"-h"} << "help";
    // --help after a command still gives help, without needing the command's file.
    QTest::newRow("help of a command") << QStringList{"picture", "--help"} << "help";
    QTest::newRow("version") << QStringList{"--version"} << "version";

    QTest::newRow("picture, defaults")
        << QStringList{"picture", "a.png"} << "picture level=50 in=a.png";
    QTest::newRow("picture, every option")
        << QStringList{"picture", "--grey", "--level", "37",    "--rle",
                       "--bmp",   "p.bmp",  "-o",      "p.inc", "a.png"}
        << "picture grey rle level=37 o=p.inc bmp=p.bmp in=a.png";
    QTest::newRow("picture, fit, dithered, inverted, source view")
        << QStringList{"picture",  "--fit",    "--dither", "floyd-steinberg",
                       "--invert", "--source", "v.png",    "a.png"}
        << "picture level=50 source=v.png,png fit dither=floyd-steinberg invert in=a.png";
    QTest::newRow("picture, fill, source view as a bitmap")
        << QStringList{"picture", "--fill", "--source=V.BMP", "--dither=atkinson", "a.png"}
        << "picture level=50 source=V.BMP,bmp fill dither=atkinson in=a.png";
    // What a name without .png or .bmp may be is for the run to find out.
    QTest::newRow("picture, outputs to standard output and unnamed")
        << QStringList{"picture", "--bmp", "-", "--source", "view.jpg", "-o", "d.inc", "a.png"}
        << "picture level=50 o=d.inc bmp=- source=view.jpg,unnamed in=a.png";
    QTest::newRow("picture, offset")
        << QStringList{"picture", "--offset", "300,17", "--dither", "ordered", "a.png"}
        << "picture level=50 offset=300,17 dither=ordered in=a.png";
    QTest::newRow("picture, offset 0,0 and no dithering, as without them")
        << QStringList{"picture", "--offset=0,0", "--dither", "none", "a.png"}
        << "picture level=50 in=a.png";
    // No picture is that large; beyond its edge the view is white either way.
    QTest::newRow("picture, offset beyond any picture")
        << QStringList{"picture", "--offset", "99999999999999999999999,007", "a.png"}
        << "picture level=50 offset=2147483648,7 in=a.png";
    QTest::newRow("options after the file")
        << QStringList{"picture", "a.png", "--rle", "--level=0"} << "picture rle level=0 in=a.png";
    QTest::newRow("level 100") << QStringList{"picture", "--level", "100", "a.png"}
                               << "picture level=100 in=a.png";
    // Leading zeros are accepted for the level, while "+50" and " 50" are refused below.
    QTest::newRow("level with leading zeros")
        << QStringList{"picture", "--level", "007", "a.png"} << "picture level=7 in=a.png";
    QTest::newRow("-o joined to its value")
        << QStringList{"picture", "-oout.inc", "a.png"} << "picture level=50 o=out.inc in=a.png";
    // A lone "-" is the input file, not an option.
    QTest::newRow("standard input") << QStringList{"picture", "-"} << "picture level=50 in=-";
    QTest::newRow("file name after --")
        << QStringList{"picture", "--", "--odd.png"} << "picture level=50 in=--odd.png";

    QTest::newRow("sprite, default kind") << QStringList{"sprite", "s.png"} << "sprite bw in=s.png";
    QTest::newRow("sprite grey") << QStringList{"sprite", "--kind", "grey", "s.png"}
                                 << "sprite grey in=s.png";
    QTest::newRow("sprite bw-mask")
        << QStringList{"sprite", "--kind=bw-mask", "s.png"} << "sprite bw-mask in=s.png";
    QTest::newRow("sprite grey-mask")
        << QStringList{"sprite", "s.png", "--kind", "grey-mask"} << "sprite grey-mask in=s.png";
    QTest::newRow("render from a file")
        << QStringList{"sprite", "--kind", "grey", "--render", "out.png", "code.txt"}
        << "render grey png=out.png in=code.txt";
    // Without a CODEFILE the render reads standard input, so the input shows as in=-.
    QTest::newRow("render from standard input")
        << QStringList{"sprite", "--render", "out.png"} << "render bw png=out.png in=-";
    QTest::newRow("sprite, every option")
        << QStringList{"sprite", "--exact", "--size", "64x1", "-o", "s.inc", "s.png"}
        << "sprite bw 64x1 exact o=s.inc in=s.png";
    QTest::newRow("render of another size")
        << QStringList{"sprite", "--size=16x64", "--render", "o.bmp"}
        << "render bw 16x64 png=o.bmp in=-";
    QTest::newRow("sprites, defaults")
        << QStringList{"sprites", "sheet.png"} << "sprites bw in=sheet.png";
    QTest::newRow("sprites, every option")
        << QStringList{"sprites", "--kind",  "grey-mask",    "--size", "24x3",  "--label",
                       "_Hero2",  "--exact", "--skip-empty", "-o",     "h.inc", "sheet.png"}
        << "sprites grey-mask 24x3 label=_Hero2 exact skip-empty o=h.inc in=sheet.png";

    QTest::newRow("unpack to a file")
        << QStringList{"unpack", "-o", "u.png", "d.inc"} << "unpack o=u.png in=d.inc";
    QTest::newRow("unpack to standard output")
        << QStringList{"unpack", "d.inc"} << "unpack in=d.inc";
}

void TestCliArguments::goodCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    const Result<CliOptions> options = parseCommandLine(commandLine(arguments));
    // On failure the parser's own message is shown, so a refused good line says why.
    QVERIFY2(options, options ? "" : options.error().message().c_str());
    QCOMPARE(describe(*options), expected);
}

void TestCliArguments::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("no arguments") << QStringList{}
                                  << "usage: no command given (try dotwright-cli --help)";
    QTest::newRow("unknown command")
        << QStringList{"frob", "a.png"}
        << "frob: unknown command (expected picture, sprite, sprites or unpack)";
    QTest::newRow("option before the command")
        << QStringList{"--grey", "picture", "a.png"}
        << "usage: unknown option '--grey'; options follow the command";
    QTest::newRow("unknown option")
        << QStringList{"picture", "--foo", "a.png"} << "picture: unknown option '--foo'";
    QTest::newRow("unknown short option")
        << QStringList{"unpack", "-x", "d.inc"} << "unpack: unknown option '-x'";
    QTest::newRow("option of another command")
        << QStringList{"sprite", "--rle", "s.png"} << "sprite: unknown option '--rle'";
    QTest::newRow("missing level value")
        << QStringList{"picture", "a.png", "--level"} << "picture: --level needs a value";
    QTest::newRow("missing -o value")
        << QStringList{"unpack", "d.inc", "-o"} << "unpack: -o needs a value";
    QTest::newRow("empty --bmp") << QStringList{"picture", "--bmp=", "a.png"}
                                 << "picture: --bmp needs a file name";
    QTest::newRow("value given to a flag")
        << QStringList{"picture", "--rle=yes", "a.png"} << "picture: --rle takes no value";

    const QString level = QStringLiteral("picture: --level must be a whole number from 0 to "
                                         "100, not '%1'");
    // Each refused text is quoted back in the message, the empty one as ''. The list covers values
    // out of range, signs, spaces, decimals and an overflow.
    for (const char* text : {"101", "abc", "50x", "-1", "+50", " 50", "5.0", "", "99999999999"}) {
        QTest::addRow("level '%s'", text)
            << QStringList{"picture", QStringLiteral("--level=") + text, "a.png"}
            << level.arg(QString::fromLatin1(text));
    }
    QTest::newRow("level given twice")
        << QStringList{"picture", "--level", "10", "--level", "20", "a.png"}
        << "picture: --level is given more than once";

    const QString offset =
        QStringLiteral("picture: --offset must be two whole numbers X,Y from 0 up, not '%1'");
    for (const char* text :
         {"3", "3,", ",4", "3,4,5", "-1,0", "3, 4", "3;4", "+3,4", "0x3,4", ""}) {
        QTest::addRow("offset '%s'", text)
            << QStringList{"picture", QStringLiteral("--offset=") + text, "a.png"}
            << offset.arg(QString::fromLatin1(text));
    }
    const QString dither = QStringLiteral("picture: --dither must be none, ordered, "
                                          "floyd-steinberg or atkinson, not '%1'");
    // Dither names are case-sensitive, so "Ordered" is refused.
    for (const char* text : {"floyd", "Ordered", "bayer", ""}) {
        QTest::addRow("dither '%s'", text)
            << QStringList{"picture", QStringLiteral("--dither=") + text, "a.png"}
            << dither.arg(QString::fromLatin1(text));
    }
    QTest::newRow("fit and fill") << QStringList{"picture", "--fill", "--fit", "a.png"}
                                  << "picture: --fit and --fill cannot be given together";
    QTest::newRow("fit and offset") << QStringList{"picture", "--offset", "1,1", "--fit", "a.png"}
                                    << "picture: --fit and --offset cannot be given together";
    QTest::newRow("fill and offset") << QStringList{"picture", "--fill", "--offset", "1,1", "a.png"}
                                     << "picture: --fill and --offset cannot be given together";
    QTest::newRow("empty --source")
        << QStringList{"picture", "--source=", "a.png"} << "picture: --source needs a file name";
    QTest::newRow("fit given a value")
        << QStringList{"picture", "--fit=1", "a.png"} << "picture: --fit takes no value";
    QTest::newRow("no picture") << QStringList{"picture", "--rle"} << "picture: no PICTURE given";
    QTest::newRow("two pictures") << QStringList{"picture", "a.png", "b.png"}
                                  << "picture: unexpected argument 'b.png'";

    QTest::newRow("unknown kind") << QStringList{"sprite", "--kind", "colour", "s.png"}
                                  << "sprite: --kind must be bw, grey, bw-mask or grey-mask, "
                                     "not 'colour'";
    QTest::newRow("no image") << QStringList{"sprite", "--kind", "grey"}
                              << "sprite: no IMAGE given";
    QTest::newRow("render, two code files")
        << QStringList{"sprite", "--render", "o.png", "a.txt", "b.txt"}
        << "sprite: unexpected argument 'b.txt'";
    QTest::newRow("render without a file name")
        << QStringList{"sprite", "--render"} << "sprite: --render needs a value";
    QTest::newRow("render with -o") << QStringList{"sprite", "--render", "o.png", "-o", "x.inc"}
                                    << "sprite: -o does not go with --render";
    QTest::newRow("render with --exact") << QStringList{"sprite", "--exact", "--render", "o.png"}
                                         << "sprite: --exact does not go with --render";
    QTest::newRow("skip-empty is for sprites") << QStringList{"sprite", "--skip-empty", "s.png"}
                                               << "sprite: unknown option '--skip-empty'";

    const QString size = QStringLiteral("%1: --size must be WxH, W a multiple of 8 from 8 to 64 "
                                        "and H from 1 to 64, not '%2'");
    // Twelve is not a multiple of 8, 0 and 72 lie outside 8 to 64, 0 and 65 lie outside 1 to 64,
    // and the rest are malformed. The 13 texts, each tried with both commands, make 26 rows.
    for (const char* text : {"12x8", "0x8", "72x8", "8x0", "8x65", "8", "8x", "x8", "8X8", "8x8x8",
                             "+8x8", "16 x 16", ""}) {
        for (const char* command : {"sprite", "sprites"})
            QTest::addRow("%s size '%s'", command, text)
                << QStringList{command, QStringLiteral("--size=") + text, "s.png"}
                << size.arg(QLatin1String(command), QLatin1String(text));
    }
    const QString label = QStringLiteral("sprites: --label must be letters, digits and _, not "
                                         "starting with a digit and at most 255 characters, not "
                                         "'%1'");
    // A leading digit, a hyphen, an accented letter, a space, an empty label and 256 characters
    // are each refused. Row names use the first 10 characters, so the long label's name stays
    // short.
    for (const QString& text :
         {QStringLiteral("1up"), QStringLiteral("hero-walk"), QStringLiteral("h\u00E9ros"),
          QStringLiteral("a b"), QString(), QString(256, u'a')})
        QTest::addRow("label '%s'", qPrintable(text.left(10)))
            << QStringList{"sprites", "--label=" + text, "s.png"} << label.arg(text);
    QTest::newRow("no sheet") << QStringList{"sprites", "--skip-empty"}
                              << "sprites: no SHEET given";

    QTest::newRow("no data file") << QStringList{"unpack", "-o", "u.png"}
                                  << "unpack: no DATAFILE given";
    // A switch takes no value, --help as every other ("--help=0" ran the command).
    QTest::newRow("help given a value")
        << QStringList{"picture", "--help=0", "a.png"} << "picture: --help takes no value";
    // h is the help switch, but o, last in the cluster, finds no value after it, so the error wins
    // over help.
    QTest::newRow("value option last in a cluster of short options")
        << QStringList{"unpack", "d.inc", "-ho"} << "unpack: -o needs a value";
    // -o has only a short form, so --o is unknown.
    QTest::newRow("-o spelt long")
        << QStringList{"unpack", "--o=", "d.inc"} << "unpack: unknown option '--o'";
    // --version with an argument is refused, and the message is prefixed with --version.
    QTest::newRow("version with an argument")
        << QStringList{"--version", "picture"} << "--version: unexpected argument 'picture'";
}

void TestCliArguments::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const std::vector<std::string> line = commandLine(arguments);
    const Result<CliOptions> parsed = parseCommandLine(line);
    QVERIFY(!parsed);
    QCOMPARE(text(parsed.error().message()), message);

    // The same through a whole run: exit status 2, nothing written.
    StringOutput output;
    // The last field says whether standard output is a terminal, as in the unpack test below; here
    // it is not, so output would be written if the run went ahead.
    const CliExit exit = runCli(line, {nullptr, &output, false});
    QCOMPARE(exit.status, exitUsage);
    QCOMPARE(text(exit.message), message);
    // A usage message is a single line.
    QVERIFY(exit.message.find('\n') == std::string::npos);
    QVERIFY(output.text.empty());
}

void TestCliArguments::unpackRefusesTerminal()
{
    // A PNG on a terminal is garbage on the screen; with -o the terminal is irrelevant.
    StringOutput output;
    // The input file does not exist, yet the exit is a usage error: the terminal is checked before
    // the input is opened, or the message would be "file not found".
    const CliExit exit =
        runCli(commandLine({"unpack", "no-such-file.inc"}), {nullptr, &output, true});
    QCOMPARE(exit.status, exitUsage);
    QCOMPARE(text(exit.message), "unpack: standard output is a terminal; name the PNG with -o "
                                 "OUT.png or redirect the output");
    QVERIFY(output.text.empty());

    // With -o the run goes on to the input and fails there, with the failure status instead of the
    // usage status.
    const CliExit toFile = runCli(commandLine({"unpack", "-o", "u.png", "no-such-file.inc"}),
                                  {nullptr, &output, true});
    QCOMPARE(toFile.status, exitFailure);
    QCOMPARE(text(toFile.message), "no-such-file.inc: file not found");
}

void TestCliArguments::helpAndVersion()
{
    StringOutput output;
    // Help goes to standard output even when it is a terminal.
    QCOMPARE(runCli(commandLine({"--help"}), {nullptr, &output, true}).status, exitSuccess);
    // The synopsis, word for word as the README gives it.
    QVERIFY(QByteArray::fromStdString(output.text)
                .startsWith("dotwright-cli picture [--grey] [--level N] [--fit | --fill | "
                            "--offset X,Y]\n"
                            "                      [--dither "
                            "none|ordered|floyd-steinberg|atkinson] [--invert]\n"
                            "                      [--source OUT.png] [--rle] [--bmp OUT.bmp] "
                            "[-o OUT] PICTURE\n"
                            "dotwright-cli sprite  [--kind bw|grey|bw-mask|grey-mask] [--size WxH] "
                            "[--exact] [-o OUT] IMAGE\n"
                            "dotwright-cli sprite  [--kind bw|grey|bw-mask|grey-mask] [--size WxH] "
                            "--render OUT.png [CODEFILE]\n"
                            "dotwright-cli sprites [--kind bw|grey|bw-mask|grey-mask] [--size WxH] "
                            "[--label NAME] [--exact] [--skip-empty] [-o OUT] SHEET\n"
                            "dotwright-cli unpack  [-o OUT.png] DATAFILE\n"
                            "dotwright-cli --help | --version\n"));

    output.text.clear();
    QCOMPARE(runCli(commandLine({"--version"}), {nullptr, &output, true}).status, exitSuccess);
    // The version line is built at compile time from DOTWRIGHT_VERSION, the same macro the program
    // uses.
    QCOMPARE(output.text, "dotwright-cli " DOTWRIGHT_VERSION "\n");
}

namespace {

// The option table of the completion: "COMMAND OPTION VALUE" lines.
QStringList completionTable()
{
    // The script's path comes from the build. If the file cannot be read the list is empty, which
    // helpAndCompletionListTheTablesOptions rejects.
    QFile completion(QStringLiteral(DOTWRIGHT_COMPLETION_PATH));
    if (!completion.open(QIODevice::ReadOnly))
        return {};
    const QString script = QString::fromUtf8(completion.readAll());
    const QString opening = QStringLiteral("_dotwright_cli_table='\n");
    // The table runs from the line after the opening quote to the next single quote. Empty lines
    // are dropped.
    const qsizetype from = script.indexOf(opening) + opening.size();
    return script.mid(from, script.indexOf(QLatin1Char('\''), from) - from)
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

void TestCliArguments::completionOffersTheNamesOfTheHelp_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("count");
    // The expected counts come from the program's own lists, so a name added there must also
    // appear in the help and the completion.
    QTest::newRow("sprite kinds") << "sprite"
                                  << "--kind" << int(spriteKindNames.size());
    QTest::newRow("sheet kinds") << "sprites"
                                 << "--kind" << int(spriteKindNames.size());
    QTest::newRow("ditherings") << "picture"
                                << "--dither" << int(allDitherings.size());
}

void TestCliArguments::completionOffersTheNamesOfTheHelp()
{
    QFETCH(QString, command);
    QFETCH(QString, option);
    QFETCH(int, count);
    // The names the completion offers are the ones the help's synopsis shows,
    // in the same order.
    const std::string help = helpText();
    // Finds the first "[--kind " or "[--dither " in the help. For example, "[--dither
    // none|ordered|floyd-steinberg|atkinson]" yields four names. For sprites this is the sprite
    // line's list, which must match.
    const std::string opening = (QLatin1Char('[') + option + QLatin1Char(' ')).toStdString();
    const std::size_t at = help.find(opening);
    QVERIFY(at != std::string::npos);
    const std::size_t from = at + opening.size();
    const QStringList inHelp =
        text(help.substr(from, help.find(']', from) - from)).split(QLatin1Char('|'));

    const QStringList lines = completionTable().filter(
        QRegularExpression(QStringLiteral("^%1 %2 ").arg(command, option)));
    QCOMPARE(lines.size(), 1);
    // The third space-separated field onward holds the offered names, joined by |.
    QCOMPARE(lines.front().section(QLatin1Char(' '), 2).split(QLatin1Char('|')), inHelp);
    QCOMPARE(inHelp.size(), qsizetype(count));
}

// The options that the table gives each command are the ones its synopsis and
// its option list name, and the ones the completion offers: none left out,
// none of another command's, none made up.
void TestCliArguments::helpAndCompletionListTheTablesOptions()
{
    const QStringList completion = completionTable();
    QVERIFY(!completion.isEmpty());
    // The lookbehind skips a dash inside a word, so "bw-mask" and "floyd-steinberg" do not yield
    // "-mask" or "-steinberg".
    const QRegularExpression optionName(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    for (const CommandRow& command : commandRows()) {
        const QString name = text(std::string(command.name));
        QStringList inTable;
        for (const OptionRow& option : command.options)
            inTable << text(std::string(option.name));
        inTable.sort();

        const QStringList help = text(commandHelpText(command.command)).split(QLatin1Char('\n'));
        QStringList inSynopsis;
        QStringList inOptionList;
        // The synopsis is every line before the first empty one.
        for (qsizetype i = 0; !help[i].isEmpty(); ++i) {
            for (const QRegularExpressionMatch& match : optionName.globalMatch(help[i]))
                inSynopsis << match.captured();
        }
        for (const QString& line : help) {
            // Option list lines begin with two spaces, so splitting on spaces leaves two empty
            // fields and puts the option name third: "  -o OUT" gives "-o".
            if (line.startsWith(QLatin1String("  -")))
                inOptionList << line.section(QLatin1Char(' '), 2, 2);
        }
        inSynopsis.removeDuplicates();
        inSynopsis.sort();
        inOptionList.sort();
        QCOMPARE(inSynopsis, inTable);
        QCOMPARE(inOptionList, inTable);

        QStringList offered;
        for (const QString& line : completion) {
            const QStringList fields = line.split(QLatin1Char(' '));
            if (fields.size() == 3 && fields[0] == name && !fields[1].startsWith(QLatin1Char('@')))
                offered << fields[1];
        }
        // The completion offers --help exactly once for each command, while the table does not
        // list it, so it is removed before the comparison.
        QVERIFY2(offered.removeAll(QStringLiteral("--help")) == 1, qPrintable(name));
        offered.sort();
        QCOMPARE(offered, inTable);
    }
}

// Each switch changes the options, and each name a choice lists gives options
// of its own: no row's take is missing, ignores its value or refuses a name
// the help offers.
void TestCliArguments::everySwitchAndChoiceIsTaken()
{
    const auto described = [](const QStringList& arguments) {
        const Result<CliOptions> options = parseCommandLine(commandLine(arguments));
        // A refusal becomes its own text, so it can neither pass for a description nor match
        // another refusal.
        return options ? describe(*options) : "refused: " + text(options.error().message());
    };
    for (const CommandRow& command : commandRows()) {
        const QString name = text(std::string(command.name));
        for (const OptionRow& option : command.options) {
            const QString optionName = text(std::string(option.name));
            QStringList seen;
            if (option.value == ValueKind::Switch)
                seen << described({name, "in.png"}) << described({name, optionName, "in.png"});
            if (option.value == ValueKind::Choice) {
                // Each name the choice lists is parsed separately and must give a description of
                // its own.
                for (const std::string_view choice : option.choices())
                    seen << described({name, optionName, text(std::string(choice)), "in.png"});
            }
            for (const QString& options : seen)
                QVERIFY2(!options.startsWith(QLatin1String("refused")), qPrintable(options));
            const qsizetype count = seen.size();
            seen.removeDuplicates();
            // A duplicate means two different inputs produced the same options.
            QVERIFY2(seen.size() == count, qPrintable(name + ' ' + optionName));
        }
    }
}

// APPLESS: parsing and running the command line need no application object.
QTEST_APPLESS_MAIN(TestCliArguments)
#include "tst_cli_arguments.moc"
