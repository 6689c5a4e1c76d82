// Reading a file off the window's thread: the result and the progress arrive
// through the event loop, a pipe that sends nothing keeps no one waiting, and
// an abandoned reading lets go of its file at once.

#include "picture_io/byte_source.h"
#include "picture_io/text_input.h"
#include "support/silent_fifo.h"
#include "ui/background_read.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

// What a reading of a whole text reported.
struct Report
{
    std::optional<Result<std::string>> result;
    int finishedCalls = 0;
    QList<std::optional<double>> progress;
};

std::unique_ptr<BackgroundRead> readText(const QString& path, Report& report)
{
    return readInBackground<std::string>(
        QFile::encodeName(path).toStdString(), "a text",
        [](ByteSource& source) { return readWholeText(source); },
        [&report](Result<std::string> text) {
            report.result = std::move(text);
            ++report.finishedCalls;
        },
        [&report](ReadProgress progress) { report.progress << progress; });
}

} // namespace

class TestBackgroundRead : public QObject
{
    Q_OBJECT

private slots:
    void readsOffTheThreadAndTellsHowFar();
    void openingFailuresArriveAsResults_data();
    void openingFailuresArriveAsResults();
    void waitsForAPipeAndTakesWhatComesLate();
    void droppingLetsGoOfAWaitingPipeAtOnce();
    void droppingStopsAReadingThatNeverEnds();

private:
    QTemporaryDir m_dir;
};

void TestBackgroundRead::readsOffTheThreadAndTellsHowFar()
{
    // Large enough to be read in many pieces.
    QByteArray bytes(4 * 1024 * 1024, 'x');
    const QString path = m_dir.filePath(QStringLiteral("text"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    std::thread::id readOn;
    std::optional<Result<std::size_t>> result;
    QList<std::optional<double>> progress;
    const auto reading = readInBackground<std::size_t>(
        QFile::encodeName(path).toStdString(), "a text",
        [&readOn](ByteSource& source) -> Result<std::size_t> {
            readOn = std::this_thread::get_id();
            std::size_t total = 0;
            std::array<std::uint8_t, 4096> piece{};
            for (;;) {
                const Result<std::size_t> got = source.read(piece);
                if (!got)
                    return fail(got.error());
                if (*got == 0)
                    return total;
                total += *got;
                // Slow enough for the window to see it go.
                if (total % (256 * 1024) == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        },
        [&result](Result<std::size_t> total) { result = std::move(total); },
        [&progress](ReadProgress done) { progress << done; });
    QVERIFY(!result); // never before the event loop runs
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    QVERIFY(*result);
    QCOMPARE(**result, std::size_t(bytes.size()));
    QVERIFY(readOn != std::this_thread::get_id());
    // Known shares of the file, rising, some of them between the ends.
    QVERIFY(progress.size() >= 3);
    bool between = false;
    for (qsizetype i = 0; i < progress.size(); ++i) {
        QVERIFY(progress.at(i).has_value());
        QVERIFY(*progress.at(i) >= 0 && *progress.at(i) <= 1);
        if (i > 0)
            QVERIFY(*progress.at(i) > *progress.at(i - 1));
        between = between || (*progress.at(i) > 0 && *progress.at(i) < 1);
    }
    QVERIFY(between);
}

void TestBackgroundRead::openingFailuresArriveAsResults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why");
    QTest::newRow("missing") << "missing.txt"
                             << "file not found";
    QTest::newRow("folder") << "."
                            << "is a folder, not a text";
}

void TestBackgroundRead::openingFailuresArriveAsResults()
{
    QFETCH(QString, name);
    QFETCH(QString, why);
    Report report;
    const auto reading = readText(m_dir.filePath(name), report);
    QTRY_COMPARE(report.finishedCalls, 1);
    QVERIFY(!*report.result);
    QCOMPARE(QString::fromStdString(report.result->error().why), why);
}

void TestBackgroundRead::waitsForAPipeAndTakesWhatComesLate()
{
    SilentFifo fifo(m_dir.filePath(QStringLiteral("late")));
    Report report;
    const auto reading = readText(fifo.path(), report);
    // A pipe's size cannot be known: the progress says so, and nothing else
    // comes while the writer is silent.
    QTRY_COMPARE(report.progress, (QList<std::optional<double>>{std::nullopt}));
    QTest::qWait(100);
    QCOMPARE(report.finishedCalls, 0);
    fifo.send("first ");
    QTest::qWait(50);
    fifo.send("second");
    fifo.closeWriter();
    QTRY_COMPARE(report.finishedCalls, 1);
    QVERIFY(*report.result);
    QCOMPARE(**report.result, std::string("first second"));
}

void TestBackgroundRead::droppingLetsGoOfAWaitingPipeAtOnce()
{
    SilentFifo fifo(m_dir.filePath(QStringLiteral("silent")));
    Report report;
    auto reading = readText(fifo.path(), report);
    QTRY_COMPARE(fifo.readers(), 1);
    QElapsedTimer clock;
    clock.start();
    reading.reset();
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    // The reading thread wakes, closes the file and ends.
    QTRY_COMPARE_WITH_TIMEOUT(fifo.readers(), 0, 2000);
    QTest::qWait(50);
    QCOMPARE(report.finishedCalls, 0);
}

void TestBackgroundRead::droppingStopsAReadingThatNeverEnds()
{
    // Data is always there: the reads themselves must fail once abandoned.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto failure = std::make_shared<std::string>();
    bool finished = false;
    auto reading = readInBackground<int>(
        "/dev/zero", "a text",
        [ended, failure](ByteSource& source) -> Result<int> {
            std::array<std::uint8_t, 4096> piece{};
            Result<std::size_t> got = source.read(piece);
            while (got && *got > 0)
                got = source.read(piece);
            *failure = got ? std::string("ended") : got.error().why;
            ended->store(true);
            return 0;
        },
        [&finished](Result<int>) { finished = true; }, nullptr);
    QTest::qWait(50);
    QVERIFY(!ended->load());
    reading.reset();
    QTRY_VERIFY_WITH_TIMEOUT(ended->load(), 2000);
    QCOMPARE(*failure, std::string("cancelled"));
    QTest::qWait(50);
    QVERIFY(!finished);
}

QTEST_MAIN(TestBackgroundRead)
#include "tst_background_read.moc"
