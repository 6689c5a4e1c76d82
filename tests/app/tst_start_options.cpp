// dotwright's command line: what it asks for, read in-process, and what the
// real program answers without a display.

#include "app/start_options.h"
#include "ui/file_names.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

// Registered so that QTest's data table can hold the action enum in a column.
Q_DECLARE_METATYPE(StartOptions::Action)

class TestStartOptions : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
    void pictureNamesKeepTheirBytes();
    void programAnswersWithoutADisplay_data();
    void programAnswersWithoutADisplay();
};

void TestStartOptions::arguments_data()
{
    using Action = StartOptions::Action;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("error"); // a part of the message

    // Relative names are expected against the test's own working folder, which parseStartArguments
    // makes them absolute against.
    const QString here = QDir::currentPath();
    QTest::newRow("nothing") << QStringList{} << Action::Run << QString() << QString();
    QTest::newRow("absolute picture")
        << QStringList{"/pictures/title.bmp"} << Action::Run << "/pictures/title.bmp" << QString();
    QTest::newRow("relative picture made absolute")
        << QStringList{"gfx/title.png"} << Action::Run << here + "/gfx/title.png" << QString();
    // After --, even a name like --help is a file name, made absolute like any other relative
    // name.
    QTest::newRow("picture named like an option, after --")
        << QStringList{"--", "--help"} << Action::Run << here + "/--help" << QString();
    QTest::newRow("-h") << QStringList{"-h"} << Action::ShowHelp << QString() << QString();
    QTest::newRow("--help") << QStringList{"--help"} << Action::ShowHelp << QString() << QString();
    QTest::newRow("-v") << QStringList{"-v"} << Action::ShowVersion << QString() << QString();
    QTest::newRow("--version") << QStringList{"--version"} << Action::ShowVersion << QString()
                               << QString();
    QTest::newRow("help beside the toolkit's options")
        << QStringList{"-style", "fusion", "--help"} << Action::ShowHelp << QString() << QString();
    // The error column holds only a fragment, here the option's name without its dash.
    QTest::newRow("a toolkit option with a v is not --version")
        << QStringList{"-reverse"} << Action::UsageError << QString() << "reverse";
    QTest::newRow("unknown option")
        << QStringList{"--bogus", "a.png"} << Action::UsageError << QString() << "bogus";
    QTest::newRow("two pictures") << QStringList{"a.png", "b.png"} << Action::UsageError
                                  << QString() << "one picture";
    QTest::newRow("empty name") << QStringList{""} << Action::UsageError << QString() << "empty";
}

void TestStartOptions::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(StartOptions::Action, action);
    QFETCH(QString, picture);
    QFETCH(QString, error);
    const StartOptions options = parseStartArguments(QStringList{"dotwright"} + arguments);
    QCOMPARE(options.action, action);
    QCOMPARE(options.picture, picture);
    // An empty error column demands no message at all; otherwise only the fragment must appear in
    // the message.
    if (error.isEmpty())
        QCOMPARE(options.error, QString());
    else
        QVERIFY2(options.error.contains(error), qPrintable(options.error));
}

void TestStartOptions::pictureNamesKeepTheirBytes()
{
    // A lone 0xFF byte is not valid UTF-8, so it is held in the name as a lone surrogate and must
    // come back as the same byte.
    const char* const argv[] = {"dotwright", "gfx/title\xff.png"};
    const StartOptions options = parseStartArguments(startArguments(2, argv));
    QCOMPARE(options.action, StartOptions::Action::Run);
    // Compared as bytes: the working folder in the system's file-name encoding, followed by the
    // argument's own bytes unchanged.
    QCOMPARE(QByteArray::fromStdString(systemFileName(options.picture)),
             QFile::encodeName(QDir::currentPath()) + "/gfx/title\xff.png");

    // A usage error shows such an argument as its bytes.
    const char* const unknown[] = {"dotwright", "--bogus\xff"};
    const StartOptions refused = parseStartArguments(startArguments(2, unknown));
    QCOMPARE(refused.action, StartOptions::Action::UsageError);
    // printableText shows the stray byte as the four characters \xff, which is what the printed
    // message must contain.
    QVERIFY2(printableText(refused.error).contains(QLatin1String("bogus\\xff")),
             qPrintable(printableText(refused.error)));
}

void TestStartOptions::programAnswersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("offscreen"); // else no display at all
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors"); // a part of standard error

    // Help and version must answer even with no display platform at all, and exit 0.
    QTest::newRow("--help") << QStringList{"--help"} << false << 0 << startHelpText() << QString();
    QTest::newRow("--version") << QStringList{"--version"} << false << 0
                               << "dotwright " DOTWRIGHT_VERSION "\n"
                               << QString();
    // With no display and a picture to open, the program exits 1 and says why on standard error.
    QTest::newRow("picture but no display")
        << QStringList{"title.png"} << false << 1 << QString() << "no display found";
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << true << 2 << QString()
        << "dotwright: Unknown option 'bogus'.\nTry 'dotwright --help' for more information.\n";
}

void TestStartOptions::programAnswersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, offscreen);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing all three leaves the toolkit no display to connect to. Only the offscreen rows put
    // a platform back.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (offscreen)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(DOTWRIGHT_PATH), arguments);
    QVERIFY(process.waitForStarted());
    // Thirty seconds bounds a run that showed a window and is waiting for a user. The process is
    // killed and reaped before the test fails.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        QFAIL("dotwright did not end: it must not open a window here");
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // Standard output must match exactly, while standard error need only contain the expected
    // part.
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()), output);
    const QString shownErrors = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(shownErrors.contains(errors), qPrintable(shownErrors));
}

// GUILESS: a QCoreApplication is enough, since the program under test runs in its own process.
QTEST_GUILESS_MAIN(TestStartOptions)
#include "tst_start_options.moc"
