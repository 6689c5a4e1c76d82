// Every event handler of the converter windows must finish well within one
// frame (16 ms). Convert runs on every slider step and menu choice, reading
// the source preview, converting it (with each dithering), writing all 8192
// pixels of the converted preview and stepping the progress bar. Loading a
// picture runs on a thread of its own; what the window's thread does for it
// (starting the reading, looking at it, showing the result, abandoning it) is
// timed handler by handler.

#include "converters/converter_choices.h"
#include "converters/picture_converter.h"
#include "ui/drawing_area.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/window_font.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImageWriter>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>

namespace {

// Processor time of the calling thread, in microseconds.
double threadMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// Times each event that the window's thread handles, outermost ones only (an
// event handled inside another's handler is part of it).
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const double start = threadMicroseconds();
        const bool handled = QApplication::notify(receiver, event);
        longestHandler = std::max(longestHandler, threadMicroseconds() - start);
        --m_depth;
        return handled;
    }

    // Microseconds of processor time of the longest handler since last reset.
    double longestHandler = 0;

private:
    int m_depth = 0;
};

TimedApplication& application()
{
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

// Runs the event loop until the window has shown (or refused) its picture.
void waitForLoad(const PictureConverter& window)
{
    while (window.loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Answers every dialog with one path.
class FixedFileDialog : public FileDialog
{
public:
    explicit FixedFileDialog(QString path) : m_path(std::move(path)) {}
    QString run(QWidget*, const FileDialogRequest&) override { return m_path; }

private:
    QString m_path;
};

// A photograph-like picture: smooth gradients with some noise, so that every
// grey band and both colours occur.
QImage samplePicture(QSize size = {300, 200})
{
    std::mt19937 random(1);
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int grey = std::min(255, (x * 600 / size.width() + y * 200 / size.height()) / 2 +
                                               int(random() % 32));
            picture.setPixel(x, y, qRgb(grey, grey, (grey * 3) % 256));
        }
    }
    return picture;
}

// The window takes its dithering from the settings, as at a new opening.
ConverterKind chooseDithering(ConverterKind kind, Dithering dithering)
{
    ConverterChoices choices;
    choices.tone.dithering = dithering;
    saveConverterChoices(kind == ConverterKind::Greyscale ? "frmPicGS" : "frmPicBW", choices);
    return kind;
}

struct OpenConverter
{
    explicit OpenConverter(ConverterKind kind, Dithering dithering = Dithering::None,
                           const QImage& picture = samplePicture(), const char* format = "bmp")
        : dialog(folder.filePath(QStringLiteral("sample.") + QLatin1String(format))),
          window(std::make_unique<PictureConverter>(chooseDithering(kind, dithering), layers,
                                                    dialog, messages, nullptr))
    {
        QImageWriter writer(folder.filePath(QStringLiteral("sample.") + QLatin1String(format)),
                            format);
        writer.setQuality(90);
        writer.write(picture);
        window->show();
        window->findChild<QPushButton*>(QStringLiteral("cmdLoad"))->click();
        waitForLoad(*window);
        QCoreApplication::processEvents();
    }
    QTemporaryDir folder;
    GreyLayers layers;
    FixedFileDialog dialog;
    SystemMessageBox messages;
    std::unique_ptr<PictureConverter> window;
};

ConverterKind kindOf(const benchmark::State& state)
{
    return static_cast<ConverterKind>(state.range(0));
}

Dithering ditheringOf(const benchmark::State& state)
{
    return allDitherings[std::size_t(state.range(1))];
}

// Reading the source, converting, writing the preview's image and the
// progress bar's 64 steps.
void Convert(benchmark::State& state)
{
    OpenConverter converter(kindOf(state), ditheringOf(state));
    for (auto _ : state)
        converter.window->Convert();
    state.SetItemsProcessed(state.iterations() * 128 * 64);
}

// The same, followed by the repaint that puts the result on the screen.
void ConvertAndPaint(benchmark::State& state)
{
    OpenConverter converter(kindOf(state));
    for (auto _ : state) {
        converter.window->Convert();
        QCoreApplication::processEvents();
    }
}

QAction* placementEntry(const PictureConverter& window, const char* caption)
{
    for (QAction* action : window.findChild<QMenu*>(QStringLiteral("mnuView"))->actions()) {
        if (action->text() == QLatin1String(caption))
            return action;
    }
    return nullptr;
}

// Reports the longest handler of the window's thread that the iterations met.
void reportLongestHandler(benchmark::State& state, double longest)
{
    state.counters["longest_handler_us"] = longest;
    if (longest > 16000)
        state.SkipWithError("a handler took more than 16 ms");
}

// A choice of placement in the menu: the picture read again and placed, then
// Convert. Fit and Fill take turns, so that each choice reads the picture,
// here one of a camera's size, 2560 × 1600: 0 a JPEG (quality 90), 1 a PNG.
// The time is the window's thread's for the whole choice, reading included.
void ChoosePlacement(benchmark::State& state)
{
    const bool png = state.range(0) == 1;
    OpenConverter converter(ConverterKind::BlackWhite, Dithering::None, samplePicture({2560, 1600}),
                            png ? "png" : "jpg");
    QAction* fit = placementEntry(*converter.window, "Fit");
    QAction* fill = placementEntry(*converter.window, "Fill");
    bool toFit = true;
    application().longestHandler = 0;
    for (auto _ : state) {
        (toFit ? fit : fill)->trigger();
        waitForLoad(*converter.window);
        toFit = !toFit;
    }
    reportLongestHandler(state, application().longestHandler);
}

// A PNG of 8192 × 8192 16-bit RGBA pixels, all 0, in 520 kB: fitting it means
// inflating 512 MiB, seconds of work for the reading thread.
QString writeLargePng(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("large.png"));
    const std::uint32_t side = 8192;
    const std::uint64_t rowBytes = 1 + std::uint64_t(side) * 8;
    // zlib's own stream for the rows, written chunk by chunk.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const auto bigEndian = [](quint32 value) {
        const char bytes[] = {char(value >> 24), char(value >> 16 & 0xFF), char(value >> 8 & 0xFF),
                              char(value & 0xFF)};
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type, 4) + data;
        file.write(bigEndian(quint32(data.size())) + typed +
                   bigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()),
                                           uInt(typed.size())))));
    };
    file.write(QByteArray("\x89PNG\r\n\x1A\n", 8));
    chunk("IHDR", bigEndian(side) + bigEndian(side) + QByteArray("\x10\x06\0\0\0", 5));
    z_stream stream{};
    deflateInit(&stream, 9);
    std::vector<Bytef> row(rowBytes, 0);
    QByteArray compressed;
    std::vector<Bytef> out(1 << 20);
    for (std::uint32_t y = 0; y <= side; ++y) {
        stream.next_in = row.data();
        stream.avail_in = y < side ? uInt(rowBytes) : 0;
        const int flush = y < side ? Z_NO_FLUSH : Z_FINISH;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            compressed.append(reinterpret_cast<const char*>(out.data()),
                              qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return path;
}

// Loading the large PNG fitted to the screen, from the click to the converted
// preview: the time is the window's thread's, which only starts the reading,
// looks at it every few milliseconds and shows the result.
void LoadLargePicture(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = writeLargePng(folder);
    chooseDithering(ConverterKind::BlackWhite, Dithering::None);
    ConverterChoices fitted;
    fitted.placement = Placement::Fit;
    saveConverterChoices("frmPicBW", fitted);
    GreyLayers layers;
    FixedFileDialog dialog(path);
    SystemMessageBox messages;
    PictureConverter window(ConverterKind::BlackWhite, layers, dialog, messages, nullptr);
    window.show();
    auto* load = window.findChild<QPushButton*>(QStringLiteral("cmdLoad"));
    application().longestHandler = 0;
    for (auto _ : state) {
        load->click();
        waitForLoad(window);
    }
    reportLongestHandler(state, application().longestHandler);
}

// Loading the large picture and, while it is being read, 0 another picture,
// or 1 closing the window: abandoning the reading must not wait for it.
void AbandonLoad(benchmark::State& state)
{
    const bool close = state.range(0) == 1;
    QTemporaryDir folder;
    const QString large = writeLargePng(folder);
    OpenConverter converter(ConverterKind::BlackWhite);
    placementEntry(*converter.window, "Fit")->trigger();
    waitForLoad(*converter.window);
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        converter.window->show();
        converter.window->loadPicture(large);
        // Well under way: its bar has moved.
        while (converter.window->loading() &&
               converter.window->findChild<QProgressBar*>()->value() < 5)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!converter.window->loading())
            state.SkipWithError("the large picture loaded before it could be abandoned");
        application().longestHandler = 0;
        state.ResumeTiming();
        if (close)
            converter.window->close();
        else
            converter.window->loadPicture(converter.folder.filePath(QStringLiteral("sample.bmp")));
        waitForLoad(*converter.window);
        QCoreApplication::processEvents();
        state.PauseTiming();
        longest = std::max(longest, application().longestHandler);
        state.ResumeTiming();
    }
    reportLongestHandler(state, longest);
}

} // namespace

// 0: frmPicBW, 1: frmPicGS; then 0 none (the threshold), 1 ordered, 2
// Floyd–Steinberg, 3 Atkinson.
BENCHMARK(Convert)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 1, 1), benchmark::CreateDenseRange(0, 3, 1)})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ConvertAndPaint)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChoosePlacement)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadLargePicture)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AbandonLoad)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    // The windows keep their menu's choices in the settings: these go to a
    // folder of the benchmark's own, never the user's.
    const QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    installWindowFont();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
