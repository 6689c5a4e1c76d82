// The two picture converter windows and the zoom viewer, driven as a user would:
// pictures loaded through a fake file dialog, the slider moved with the mouse and
// the keyboard, files written and read back.

#include "cli_runner.h"
#include "converters/converter_choices.h"
#include "converters/converter_tool.h"
#include "converters/picture_converter.h"
#include "core/bit_plane.h"
#include "core/dithering.h"
#include "core/greyscale_conversion.h"
#include "core/picture_data_file.h"
#include "picture_io/picture_file.h"
#include "support/fake_message_box.h"
#include "support/file_size_limit.h"
#include "support/picture_bytes.h"
#include "support/picture_source.h"
#include "support/png_of_zeros.h"
#include "support/silent_fifo.h"
#include "ui/colour_rgb.h"
#include "ui/drawing_area.h"
#include "ui/file_dialog.h"
#include "ui/file_names.h"
#include "ui/message_box.h"
#include "ui/window_font.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>

// Drives the black-and-white and greyscale converter windows, and the zoom viewer they open, with
// QTest mouse and key events, then checks what they show, which dialogs they request, which
// warnings they raise and which files they write. Converter owns one window together with the grey
// grids, the FakeFileDialog and the message capture the window is built on. A test queues answers
// in that dialog, clicks a button and, because pictures are read off the window's thread, waits
// through waitForLoadIn before it looks. Expected results mostly come from the core's own reader,
// quantisers and data-file writer, or from text built by emptyFile and plainRows. initTestCase
// points XDG_CONFIG_HOME at a private folder and init clears the settings file there, so each test
// starts from the default menu choices.
Q_DECLARE_METATYPE(ConverterKind)
Q_DECLARE_METATYPE(Placement)
Q_DECLARE_METATYPE(Dithering)

namespace {

// Whether the picture that `window` (a converter) reads has been shown or
// refused within a few seconds.
bool waitForLoadIn(QWidget* window)
{
    // A widget that is not a PictureConverter, such as another modal window, gives false at once;
    // otherwise QTest::qWaitFor keeps processing events while it polls loading(), and gives up
    // after 10000 ms.
    auto* converter = qobject_cast<PictureConverter*>(window);
    return converter != nullptr &&
           QTest::qWaitFor([converter] { return !converter->loading(); }, 10000);
}

// Answers each dialog with the next of `answers`, or cancels when none is left,
// and keeps every request it was shown.
class FakeFileDialog : public FileDialog
{
public:
    // The request and its owner are recorded before any answer is chosen, so a cancelled dialog
    // still counts in `requests`; tests rely on that to tell "no dialog was shown" apart from "the
    // dialog was cancelled".
    QString run(QWidget* owner, const FileDialogRequest& request) override
    {
        requests.append(request);
        owners.append(owner);
        // Answers are consumed first in, first out, one per dialog, so a test queues exactly one
        // path for each dialog it expects; a null QString is what the windows take as a cancel.
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

    // `requests` and `owners` grow together, one entry per run() call, so the same index gives a
    // request and the widget it was shown over.
    QList<FileDialogRequest> requests;
    QList<QWidget*> owners;
    // An answer that no dialog consumed stays queued and would answer the next dialog opened, even
    // in a later step of the same test.
    QStringList answers;
};

// An open converter window with its own grids, file dialog and message capture.
class Converter
{
public:
    // The window is shown and the test waits until it is exposed, because several helpers click
    // through the window's QWindow handle, which needs a mapped window. QVERIFY here only returns
    // from the constructor on failure, leaving the test marked failed.
    explicit Converter(ConverterKind kind)
        : kind(kind),
          window(std::make_unique<PictureConverter>(kind, m_layers, dialog, messages, nullptr))
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // findChild searches all descendants by object name and returns null when no child has that
    // name or it is not of type T; callers dereference the result directly, so a wrong name fails
    // with a crash rather than a message.
    template<typename T = QWidget> T* control(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    DrawingArea* source() const { return control<DrawingArea>("picUnchanged"); }
    // The two windows name their converted preview differently: "picConvert" in the
    // black-and-white window, "picConverted" in the greyscale one.
    DrawingArea* converted() const
    {
        return control<DrawingArea>(kind == ConverterKind::BlackWhite ? "picConvert"
                                                                      : "picConverted");
    }
    QSlider* slider() const { return control<QSlider>("sliSetting"); }
    // The label shows the slider's value followed by " %", for example "50 %" on opening.
    QString label() const { return control<QLabel>("lblValue")->text(); }
    QString sourcePath() const { return control<QLineEdit>("txtSource")->text(); }
    const GreyLayers& layers() const { return m_layers; }

    void click(const char* name) { QTest::mouseClick(control(name), Qt::LeftButton); }
    // The queued path is what the FakeFileDialog returns when cmdLoad asks for a file; the wait is
    // needed because the window shows the picture only after its background read ends.
    void load(const QString& path)
    {
        dialog.answers << path;
        click("cmdLoad");
        waitForLoad();
    }
    // Pictures are read off the window's thread; this waits until the one
    // being read is shown (or refused).
    void waitForLoad() { QVERIFY(waitForLoadIn(window.get())); }
    void setCompressed(bool compressed)
    {
        // The box is clicked only when its state differs, and then near its left edge rather than
        // at the centre QTest uses by default, which is where the check indicator sits in a
        // left-to-right layout.
        auto* box = control<QCheckBox>("chkCompressRLE");
        if (box->isChecked() != compressed)
            QTest::mouseClick(box, Qt::LeftButton, {}, {5, box->height() / 2});
        // Fails the test at once if the click did not toggle the box, for example if it landed
        // outside the indicator and text.
        QCOMPARE(box->isChecked(), compressed);
    }
    void exportData(const QString& path, bool compressed)
    {
        // Compression is set first because cmdConvert_Save reads the box when it writes; there is
        // no wait afterwards, and callers read the written file straight away.
        setCompressed(compressed);
        dialog.answers << path;
        click("cmdConvert_Save");
    }
    // Only queues the path and clicks cmdSave; when the window has nothing to save it opens no
    // dialog and the answer stays queued.
    void saveBitmap(const QString& path)
    {
        dialog.answers << path;
        click("cmdSave");
    }

    // Right-clicks `preview` and chooses the menu entries captioned `path`
    // ("Fit"; "Dithering", "Atkinson") with the mouse, as a user would.
    // Empty when that worked and the menu closed, else what went wrong.
    QString chooseInMenu(DrawingArea* preview, const QStringList& path)
    {
        // The right click goes through the window's QWindow so that it is routed as a real click
        // would be, and the preview's geometry is used as window coordinates, which holds because
        // the previews sit directly in the window. The offset (40, 20) lies inside a 128 × 64
        // preview.
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                          preview->geometry().topLeft() + QPoint(40, 20));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return QStringLiteral("no menu opened");
        // A left click on a preview opens the zoom viewer modally; a right click must open only
        // the popup menu, so any modal window here means the wrong thing happened.
        if (QApplication::activeModalWidget() != nullptr)
            return QStringLiteral("a modal window opened");
        // Each caption is matched exactly against the current menu's entries, clicked at the
        // centre of its entry, and when that entry carries a submenu the walk continues inside it
        // once it is visible. For {"Dithering", "Atkinson"} the first click opens the Dithering
        // submenu and the second chooses Atkinson there.
        for (const QString& caption : path) {
            const QList<QAction*> actions = menu->actions();
            const auto found = std::find_if(actions.begin(), actions.end(),
                                            [&](QAction* a) { return a->text() == caption; });
            if (found == actions.end())
                return QStringLiteral("no entry %1").arg(caption);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(*found).center());
            if (QMenu* submenu = (*found)->menu()) {
                if (!QTest::qWaitFor([submenu] { return submenu->isVisible(); }))
                    return QStringLiteral("%1 did not open").arg(caption);
                menu = submenu;
            }
        }
        // After a leaf entry is chosen the whole popup chain must close; a menu left open would
        // swallow the next test's clicks.
        if (QApplication::activePopupWidget() != nullptr)
            return QStringLiteral("the menu stayed open");
        // A placement choice reads the loaded file again off the window's thread, so the menu has
        // not finished its work until that read ends.
        if (!waitForLoadIn(window.get()))
            return QStringLiteral("the picture was still being read");
        return {};
    }
    // The menu's entries that are checked, by caption.
    QStringList checkedInMenu() const
    {
        QStringList checked;
        // The walk is recursive so that entries in submenus such as Dithering count, while the
        // entries that only open a submenu are skipped; the result follows menu order, which is
        // why expected lists put the placement first, then the dithering, then "Invert".
        std::function<void(const QMenu*)> collect = [&](const QMenu* menu) {
            for (const QAction* action : menu->actions()) {
                if (action->menu())
                    collect(action->menu());
                else if (action->isChecked())
                    checked << action->text();
            }
        };
        // The menu is found by its object name, "mnuView", among the window's descendants; it is
        // read directly, without opening it.
        collect(window->findChild<QMenu*>(QStringLiteral("mnuView")));
        return checked;
    }
    void drop(const QList<QUrl>& urls)
    {
        // The drag is built by hand and sent straight to the window, not to txtSource, at
        // txtSource's centre in window coordinates; the QMimeData lives on the stack and outlives
        // both events because both are delivered synchronously.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = control("txtSource")->geometry().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window.get(), &enter);
        // As with a real drag, a drop is sent only when the enter event was accepted;
        // `dropAccepted` keeps that answer for the test to check.
        dropAccepted = enter.isAccepted();
        if (!dropAccepted)
            return;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window.get(), &dropped);
        // Processing events first lets the drop start its read before waitForLoad polls loading(),
        // so the wait covers the read the drop began.
        QCoreApplication::processEvents();
        waitForLoad();
    }

    // Warnings come over the window, titled as the window is.
    QStringList warnings() const
    {
        // The message capture keeps texts, owners and titles as parallel lists; one message over
        // another widget or under another title turns the whole result into a single marker entry,
        // so a QCOMPARE against the expected warnings fails and shows why.
        for (int i = 0; i < messages.texts.size(); ++i) {
            if (messages.owners.at(i) != window.get() ||
                messages.titles.at(i) != window->windowTitle())
                return {QStringLiteral("<a warning not over the window>")};
        }
        return messages.texts;
    }

    ConverterKind kind;
    GreyLayers m_layers;
    bool dropAccepted = false;
    FakeFileDialog dialog;
    FakeMessageBox messages;
    // Declared last so that it is built after the grids, dialog and message capture it is given
    // references to, and destroyed before them.
    std::unique_ptr<PictureConverter> window;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The "<missing>" marker differs from any content the tests expect, so a file that was never
    // written fails a comparison visibly instead of matching an empty expectation.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure too; qFatal stops the whole run because every later step
    // depends on the fixture file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QString writePicture(const QTemporaryDir& dir, const QString& name, const QImage& image,
                     const char* format = "bmp")
{
    const QString path = dir.filePath(name);
    // Writes the encoded bytes through writeFile, so a fixture that cannot be written stops the
    // run; the default format is BMP.
    writeFile(path, encode(image, format));
    return path;
}

// A picture of colour numbers: `colourAt` gives each pixel's.
QImage pictureOf(QSize size, const std::function<Colour(int, int)>& colourAt)
{
    // Format_RGB32 carries no transparency, so every pixel of such a picture is opaque; rgbOf
    // turns each colour number into the QRgb written.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, rgbOf(colourAt(x, y)));
    return image;
}

// 128 × 64 distinct colour numbers rising from black at the top left, so that
// every slider value converts it differently.
QImage rampPicture()
{
    // Pixel (x, y) gets index y × 128 + x times 2048, so (1, 0) is 0x000800, (0, 1) is 0x040000
    // and the last pixel (127, 63) is 8191 × 2048 = 0xFFF800, all distinct and below 0xFFFFFF.
    return pictureOf({128, 64}, [](int x, int y) { return Colour((y * 128 + x) * 2048); });
}

// The colour numbers of rampPicture().
SourceView rampSource()
{
    SourceView source;
    // Must produce exactly the numbers rampPicture() draws, stored at pixelIndex(x, y), since
    // tests compare what the source preview shows against it after a corner load.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            source[std::size_t(pixelIndex(x, y))] = Colour((y * 128 + x) * 2048);
    return source;
}

// 16 × 16 blocks of clearly different colours, so that a shifted or scaled
// corner shows; the blocks sit on JPEG's 16-pixel grid.
QRgb blockColour(int x, int y)
{
    // x / 16 and y / 16 pick the block, and the sum taken modulo 200 keeps `level` in 20..219, so
    // the three channels stay within 0..255. Block (0, 0) gives level 20 and qRgb(50, 20, 0);
    // block (1, 0) gives level 57 and qRgb(87, 57, 37).
    const int level = 20 + (x / 16 * 37 + y / 16 * 101) % 200;
    return qRgb(level + 30, level, level - 20);
}

// What an area shows the user, as colour numbers row by row.
SourceView shownBy(const DrawingArea* area)
{
    const QImage image = area->takeImage();
    SourceView shown;
    // Starting from colours::none means that any pixel the area's image does not cover shows up as
    // a difference; anything beyond 128 × 64 is ignored.
    shown.fill(colours::none);
    for (int y = 0; y < std::min(image.height(), 64); ++y)
        for (int x = 0; x < std::min(image.width(), 128); ++x)
            shown[std::size_t(pixelIndex(x, y))] = colourOf(image.pixel(x, y));
    return shown;
}

// Empty when the two grids agree, else where they first differ.
template<typename Grid> QString firstDifference(const Grid& actual, const Grid& expected)
{
    // The first index that differs is reported as (i % screenWidth, i / screenWidth) with both
    // values as six hex digits; with a screen width of 128, index 130 is pixel (2, 1). Only the
    // first difference is reported, so one run shows one pixel.
    for (int i = 0; i < screenPixels; ++i) {
        if (actual[std::size_t(i)] != expected[std::size_t(i)]) {
            return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                .arg(i % screenWidth)
                .arg(i / screenWidth)
                .arg(qulonglong(actual[std::size_t(i)]), 6, 16, QLatin1Char('0'))
                .arg(qulonglong(expected[std::size_t(i)]), 6, 16, QLatin1Char('0'));
        }
    }
    return {};
}

// Checks every pixel of the converted preview, and in the greyscale window
// every bit of both grids, against the core's conversion of `source` with
// `tone` (by default the threshold).
QString convertedDifference(const Converter& c, const SourceView& source, int level, Tone tone = {})
{
    // In the black-and-white window only the preview carries the result; the greyscale window also
    // keeps the light and dark grids, checked in that order after the preview, and the first
    // failing check is the one reported.
    if (c.kind == ConverterKind::BlackWhite)
        return firstDifference(shownBy(c.converted()), quantiseBlackWhite(source, level, tone));
    const GreyscaleResult expected = quantiseGreyscale(source, level, tone);
    QString difference = firstDifference(shownBy(c.converted()), expected.preview);
    if (difference.isEmpty())
        difference = firstDifference(c.layers().light, expected.light);
    if (difference.isEmpty())
        difference = firstDifference(c.layers().dark, expected.dark);
    return difference;
}

// The source view of the picture at `path`, placed as `placement`.
SourceView placedSource(const QString& path, Placement placement)
{
    // The core's reader with the chosen placement yields what the source preview should show; a
    // fixture it refuses stops the run, since no expectation can be built without it.
    ViewOptions options;
    options.placement = placement;
    const Result<SourceView> view =
        readSourceViewFile(QFile::encodeName(path).toStdString(), options);
    if (!view)
        qFatal("fixture %s does not load: %s", qPrintable(path), view.error().why.c_str());
    return *view;
}

const char* placementCaption(Placement placement)
{
    // Looks the caption up in placementEntries, the same table the menu is built from in the
    // tests' expectations; an unknown placement gives an empty caption, which matches no menu
    // entry.
    for (const PlacementEntry& entry : placementEntries)
        if (entry.placement == placement)
            return entry.caption;
    return "";
}

// The menu's path to a dithering.
QStringList ditheringPath(Dithering dithering)
{
    // Dithering choices sit in the "Dithering" submenu, so chooseInMenu needs the submenu's
    // caption first and then the entry's.
    return {QStringLiteral("Dithering"), QString::fromUtf8(ditheringCaption(dithering))};
}

QByteArray crLfLines(const QList<QByteArray>& lines)
{
    // Every line, the last included, ends with CR LF, matching the line ends the windows write.
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + "\r\n";
    return text;
}

// A plain row of zero bytes, byte `index` (0..15) written as `text` if given.
QByteArray plainRow(int index = -1, const QByteArray& text = {})
{
    // A row holds 16 bytes written as binary; plainRow(0, "%10000000") gives " .db
    // %10000000,%00000000,…" with fifteen more zero bytes. The default index of -1 leaves all
    // sixteen at zero.
    QByteArrayList bytes(16, "%00000000");
    if (index >= 0)
        bytes[index] = text;
    return " .db " + bytes.join(',');
}

QList<QByteArray> plainRows(const QByteArray& row0 = plainRow(),
                            const QByteArray& row63 = plainRow())
{
    // 64 rows of 16 bytes make the 1024 bytes the summary lines report; only the first and last
    // rows can be replaced, which is all the tests need.
    QList<QByteArray> rows(64, plainRow());
    rows.first() = row0;
    rows.last() = row63;
    return rows;
}

// The compressed body of an all-zero plane as the windows write it: two .db lines listing 15
// bytes, which is the count summary15 reports.
const QByteArray emptyBlock = " .db $91,$00,$ff,$91,$00,$ff,$91,$00,$ff,$91,$00,$ff\r\n"
                              " .db $91,$00,$04\r\n";
const QByteArray summary15 = ";1024 bytes compressed to 15 -- 1% of original.\r\n";
// The header that every written data file starts with; ideaCredit follows it only in compressed
// files, as emptyFile spells out.
const QByteArray credits = ";Created with the Dotwright by Quelm\r\n";
const QByteArray ideaCredit = ";Original idea: Squashpic by Tennick\r\n";

// The files of an empty picture, as the description of the data file spells them out.
QByteArray emptyFile(ConverterKind kind, bool compressed)
{
    // Plain files are the header, a blank line and the 64 rows; compressed files add ideaCredit
    // and end with the summary. The greyscale file repeats its body under "LightLayer:" and then
    // "DarkLayer:", each compressed layer with a summary of its own.
    if (kind == ConverterKind::BlackWhite) {
        if (compressed)
            return credits + ideaCredit + "\r\n" + emptyBlock + "\r\n" + summary15;
        return credits + "\r\n" + crLfLines(plainRows());
    }
    if (compressed)
        return credits + ideaCredit + "\r\nLightLayer:\r\n\r\n" + emptyBlock + "\r\n" + summary15 +
               "\r\nDarkLayer:\r\n\r\n" + emptyBlock + "\r\n" + summary15;
    return credits + "\r\nLightLayer:\r\n" + crLfLines(plainRows()) + "\r\nDarkLayer:\r\n" +
           crLfLines(plainRows());
}

// One row for each window: a column "kind".
void addWindowRows()
{
    // The row names are the windows' object names, so failures read as "frmPicBW" or "frmPicGS".
    QTest::addColumn<ConverterKind>("kind");
    QTest::newRow("frmPicBW") << ConverterKind::BlackWhite;
    QTest::newRow("frmPicGS") << ConverterKind::Greyscale;
}

// Makes `folder` the current working directory while it lives.
class WorkingDirectory
{
public:
    // The windows start their file dialogs in the current folder, so tests that check the initial
    // folder, or look for stray files, run inside a temporary folder and put the old one back on
    // destruction.
    explicit WorkingDirectory(const QString& folder) : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~WorkingDirectory() { QDir::setCurrent(m_previous); }
    // Copying is deleted so that the previous folder is restored exactly once.
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    QString m_previous;
};

// Sets an environment variable for a while, or unsets it for a null value,
// and puts back what was there.
class EnvironmentVariable
{
public:
    // `m_wasSet` is kept apart from `m_previous` because qgetenv gives an empty array both for an
    // unset variable and for one set to empty; a null `value` unsets the variable, while an empty
    // but non-null one sets it to empty.
    EnvironmentVariable(const char* name, const QByteArray& value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
        set(value.isNull() ? std::nullopt : std::optional(value));
    }
    // Puts back the exact earlier state: the old value when the variable was set, even to empty,
    // else unset.
    ~EnvironmentVariable() { set(m_wasSet ? std::optional(m_previous) : std::nullopt); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    void set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }

    const char* m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

// Runs `whileOpen` on the modal window that `open` brings up, then makes sure it
// closes. Returns whether a modal window came up.
bool withModalWindow(const std::function<void()>& open,
                     const std::function<void(QWidget*)>& whileOpen)
{
    // The zero-delay timer is queued before `open` runs; when `open` starts a modal window, that
    // window's own event loop delivers the timer, so the lambda runs while the window is up.
    // Without a modal window the timer fires in the processEvents call instead, finds none and
    // leaves `seen` false.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        // QPointer because `whileOpen` may close or delete the window; the pointer then reads as
        // null and the closing step is skipped.
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        seen = true;
        whileOpen(modal);
        // Closing here lets `open` return; if `whileOpen` already closed the window, nothing more
        // is done.
        if (modal && modal->isVisible())
            modal->close();
    });
    open();
    QCoreApplication::processEvents();
    return seen;
}

QRect handleRect(QSlider* slider)
{
    // Fills the style option as the slider itself would when painting, so that the style reports
    // where it draws the handle; the horizontal state flag fits every slider in these windows,
    // which are horizontal.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.state |= QStyle::State_Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.tickPosition = slider->tickPosition();
    option.upsideDown = slider->invertedAppearance();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                           slider);
}

// How many conversions ran since the spy was made: each ends its row count at 63.
int conversions(const QSignalSpy& progress)
{
    // A conversion moves the bar through each row, 1 to 63, and then back to 0, so each value of
    // 63 marks one conversion: 64 signals from one conversion count as 1. Only changes of value
    // emit, which the sequence from 0 guarantees.
    int count = 0;
    for (const QList<QVariant>& signal : progress)
        if (signal.at(0).toInt() == 63)
            ++count;
    return count;
}

} // namespace

// Data-driven slots have a matching "_data" slot that fills their table; `m_dir` holds fixture
// files shared by all tests and lives for the whole run.
class TestConverterWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void windowsMatchTheirDescription_data();
    void windowsMatchTheirDescription();
    void controlsSitAtTheirPlaces_data();
    void controlsSitAtTheirPlaces();
    void reopenedWindowStartsAfreshWhileGridsLiveOn_data();
    void reopenedWindowStartsAfreshWhileGridsLiveOn();
    void dialogsArePreparedAsDescribed_data();
    void dialogsArePreparedAsDescribed();
    void filtersListTheRightFiles_data();
    void filtersListTheRightFiles();
    void dialogReturnsTypedNamesAsTyped();

    void dragMovesTheLabelAndConvertsOnceAtTheEnd();
    void keysAndTrackClicksStepAndConvert_data();
    void keysAndTrackClicksStepAndConvert();
    void convertAdvancesTheProgressRowByRow_data();
    void convertAdvancesTheProgressRowByRow();

    void previewsAndGridsAreTheCoresConversion_data();
    void previewsAndGridsAreTheCoresConversion();
    void laterConversionStartsFromTheSource_data();
    void laterConversionStartsFromTheSource();

    void loadsTheCornerThatTheReaderReads_data();
    void loadsTheCornerThatTheReaderReads();
    void unreadablePictureChangesNothing_data();
    void unreadablePictureChangesNothing();
    void saveBeforeLoadDoesNothing();
    void savedBitmapReadsBackExactly();
    void handTypedPathLetsTheBitmapSave();

    void emptyPictureFiles_data();
    void emptyPictureFiles();
    void blackWhiteFileHoldsThePreviewsBits();
    void greyscaleFileHoldsTheGridsLightFirst();
    void exportsRepeatIdenticallyAndChangeNothing_data();
    void exportsRepeatIdenticallyAndChangeNothing();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void failedWriteKeepsTheOldFileAndSaysWhy_data();
    void failedWriteKeepsTheOldFileAndSaysWhy();
    void savesIntoFifosAndThroughLinks_data();
    void savesIntoFifosAndThroughLinks();

    void viewMenuChoosesAndConvertsAtOnce_data();
    void viewMenuChoosesAndConvertsAtOnce();
    void choicesAreRememberedByEachWindow();
    void choicesWithoutASettingsFolderLastTheSession_data();
    void choicesWithoutASettingsFolderLastTheSession();
    void placementReadsTheLoadedFileAgain();
    void droppedPictureLoads_data();
    void droppedPictureLoads();
    void namesThatAreNotUtf8Load();
    void readingLeavesTheWindowResponsive_data();
    void readingLeavesTheWindowResponsive();
    void pictureFromAPipeLoadsWhenItComes();

    void filesEqualTheCommandLineTools_data();
    void filesEqualTheCommandLineTools();

    void zoomShowsFiveByFiveBlocksAndClosesOnAClick_data();
    void zoomShowsFiveByFiveBlocksAndClosesOnAClick();

private:
    // Where the windows keep their menu's choices during the tests.
    QString settingsFile() const;

    // Fixture pictures and written files of tests that need no folder of their own go here; names
    // are reused and overwritten across tests.
    QTemporaryDir m_dir;
    // XDG_CONFIG_HOME points here for the whole run, so the windows' remembered choices land in
    // this folder.
    QTemporaryDir m_settings;
};

void TestConverterWindows::initTestCase()
{
    // The font is set before any window is built, since the windows' layout is checked pixel by
    // pixel.
    installWindowFont();
    // The toolkit's own dialog, whose listing a test can read.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QVERIFY(m_dir.isValid());
    // The windows remember their menu's choices in the user's settings; these
    // tests keep theirs in a folder of their own, never the user's.
    QVERIFY(m_settings.isValid());
    // Set before any window reads its settings; the settings file is then found under this folder,
    // which is where settingsFile() looks.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path()));
}

// Every test starts from the choices of a first run: the corner, no dithering.
void TestConverterWindows::init()
{
    // Clearing the INI file that the windows read through XDG_CONFIG_HOME brings back the
    // defaults, so a choice made in one test never leaks into the next.
    QSettings(settingsFile(), QSettings::IniFormat).clear();
}

QString TestConverterWindows::settingsFile() const
{
    // The path below the configuration folder where the program's settings file lies; tests open
    // it directly to clear, edit or inspect it.
    return m_settings.filePath(QStringLiteral("Dotwright/Dotwright.conf"));
}

void TestConverterWindows::windowsMatchTheirDescription_data()
{
    QTest::addColumn<ConverterKind>("kind");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("convertedName");
    QTest::addColumn<QString>("saveCaption");
    QTest::addColumn<QStringList>("toolTips"); // picUnchanged, converted, cmdLoad, cmdConvert_Save
    QTest::addColumn<bool>("sourceEditable");
    // "&&" in a button caption stands for one literal ampersand, so "Save picture as B&&W" shows
    // as "Save picture as B&W". The two windows differ in height by two pixels, in the converted
    // preview's name, in their tooltips and in whether the path box can be typed into.
    QTest::newRow("frmPicBW") << ConverterKind::BlackWhite << "frmPicBW"
                              << "Picture-Converter for Black&White Pictures" << QSize(281, 188)
                              << "picConvert"
                              << "Save picture as B&&W"
                              << QStringList{"Original look", "Converted preview", "load a picture",
                                             "Convert to Black&White and save"}
                              << true;
    QTest::newRow("frmPicGS") << ConverterKind::Greyscale << "frmPicGS"
                              << "Picture-Converter for Greyscale Pictures" << QSize(281, 186)
                              << "picConverted"
                              << "Save picture as grey" << QStringList{"", "", "", ""} << false;
}

void TestConverterWindows::windowsMatchTheirDescription()
{
    QFETCH(ConverterKind, kind);
    QFETCH(QString, objectName);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(QString, convertedName);
    QFETCH(QString, saveCaption);
    QFETCH(QStringList, toolTips);
    QFETCH(bool, sourceEditable);
    Converter c(kind);
    // Equal size, minimum size and maximum size mean the window cannot be resized.
    QCOMPARE(c.window->objectName(), objectName);
    QCOMPARE(c.window->windowTitle(), title);
    QCOMPARE(c.window->size(), size);
    QCOMPARE(c.window->minimumSize(), size);
    QCOMPARE(c.window->maximumSize(), size);
    QCOMPARE(c.converted()->objectName(), convertedName);

    QCOMPARE(c.control<QPushButton>("cmdLoad")->text(), QStringLiteral("Load picture"));
    QCOMPARE(c.control<QPushButton>("cmdSave")->text(), saveCaption);
    QCOMPARE(c.control<QPushButton>("cmdConvert_Save")->text(), QStringLiteral("Convert && Save"));
    QCOMPARE(c.control<QCheckBox>("chkCompressRLE")->text(),
             QStringLiteral("RLE Compression with:"));
    QCOMPARE(c.control<QRadioButton>("optRLEBytes")->text(), QStringLiteral("Bytes"));
    QCOMPARE(c.control<QRadioButton>("optRLEBits")->text(), QStringLiteral("Bits"));
    QCOMPARE(c.source()->toolTip(), toolTips.at(0));
    QCOMPARE(c.converted()->toolTip(), toolTips.at(1));
    QCOMPARE(c.control("cmdLoad")->toolTip(), toolTips.at(2));
    QCOMPARE(c.control("cmdConvert_Save")->toolTip(), toolTips.at(3));
    QCOMPARE(c.control("cmdSave")->toolTip(), QString());
    QCOMPARE(c.slider()->toolTip(), QStringLiteral("slide to make it brighter/darker"));

    // The slider and the progress bar.
    QCOMPARE(c.slider()->orientation(), Qt::Horizontal);
    QCOMPARE(c.slider()->minimum(), 0);
    QCOMPARE(c.slider()->maximum(), 100);
    QCOMPARE(c.slider()->singleStep(), 1);
    QCOMPARE(c.slider()->pageStep(), 5);
    auto* progress = c.control<QProgressBar>("prgLoad");
    QCOMPARE(progress->minimum(), 0);
    QCOMPARE(progress->maximum(), 63);

    // The path box: typed into in frmPicBW only.
    auto* path = c.control<QLineEdit>("txtSource");
    // keyClicks into a read-only box leaves it empty, which tells the editable box of frmPicBW
    // apart from the greyscale one.
    QTest::keyClicks(path, QStringLiteral("typed"));
    QCOMPARE(path->text(), sourceEditable ? QStringLiteral("typed") : QString());

    // "Bits" cannot be chosen, and a click on it leaves "Bytes" selected.
    auto* bits = c.control<QRadioButton>("optRLEBits");
    // A disabled radio button ignores the click, so "Bytes" stays the only choice for compression.
    QVERIFY(!bits->isEnabled());
    QTest::mouseClick(bits, Qt::LeftButton, {}, {5, bits->height() / 2});
    QVERIFY(c.control<QRadioButton>("optRLEBytes")->isChecked());
    QVERIFY(!bits->isChecked());

    // The zoom cursor over both previews: a 32 × 32 picture with its hot spot at
    // the centre of the lens, which is drawn there.
    for (const DrawingArea* preview : {c.source(), c.converted()}) {
        const QCursor cursor = preview->cursor();
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.hotSpot(), QPoint(6, 6));
        const QImage image = cursor.pixmap().toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        QCOMPARE(qAlpha(image.pixel(6, 6)), 255);
        QCOMPARE(qAlpha(image.pixel(31, 0)), 0);
    }
}

void TestConverterWindows::controlsSitAtTheirPlaces_data()
{
    QTest::addColumn<ConverterKind>("kind");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("rect");
    // Rectangles are in the window's coordinates; each shared control gets one row per window,
    // named such as "bw cmdLoad" and "gs cmdLoad".
    const std::pair<const char*, QRect> shared[] = {
        {"picUnchanged", {8, 8, 128, 64}},      {"cmdLoad", {8, 80, 129, 25}},
        {"cmdSave", {144, 80, 129, 25}},        {"txtSource", {8, 112, 129, 19}},
        {"sliSetting", {144, 112, 129, 17}},    {"lblValue", {152, 128, 121, 17}},
        {"cmdConvert_Save", {8, 136, 129, 25}}, {"prgLoad", {144, 152, 129, 9}},
        {"chkCompressRLE", {8, 168, 129, 17}},  {"optRLEBytes", {144, 168, 57, 17}},
        {"optRLEBits", {208, 168, 57, 17}},
    };
    for (const auto& [name, rect] : shared) {
        QTest::addRow("bw %s", name)
            << ConverterKind::BlackWhite << QString::fromLatin1(name) << rect;
        QTest::addRow("gs %s", name)
            << ConverterKind::Greyscale << QString::fromLatin1(name) << rect;
    }
    QTest::newRow("bw picConvert")
        << ConverterKind::BlackWhite << "picConvert" << QRect(144, 8, 128, 64);
    QTest::newRow("gs picConverted")
        << ConverterKind::Greyscale << "picConverted" << QRect(144, 8, 128, 64);
}

void TestConverterWindows::controlsSitAtTheirPlaces()
{
    QFETCH(ConverterKind, kind);
    QFETCH(QString, control);
    QFETCH(QRect, rect);
    Converter c(kind);
    // Found by object name anywhere below the window; a missing control fails the QVERIFY instead
    // of crashing on the geometry call.
    const QWidget* widget = c.window->findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), rect);
    QVERIFY(widget->isVisible());
}

void TestConverterWindows::reopenedWindowStartsAfreshWhileGridsLiveOn_data()
{
    addWindowRows();
}

void TestConverterWindows::reopenedWindowStartsAfreshWhileGridsLiveOn()
{
    QFETCH(ConverterKind, kind);
    const QString picture = writePicture(m_dir, QStringLiteral("reopen.bmp"), rampPicture());
    const QString dataPath = m_dir.filePath(QStringLiteral("reopen.inc"));
    FakeFileDialog dialog;
    // The tool keeps the grey grids between openings, while each opening builds a fresh window;
    // both openings share this dialog and its queued answers.
    ConverterTool tool(kind, &dialog);

    // Returns the name of every way the window differs from a first opening, so a comparison with
    // an empty list reports all of them at once.
    const auto initialState = [](QWidget* window) {
        const auto preview = [&](const char* name) {
            return window->findChild<DrawingArea*>(QString::fromLatin1(name));
        };
        QStringList wrong;
        const auto expect = [&](bool ok, const char* what) {
            if (!ok)
                wrong << QString::fromLatin1(what);
        };
        // The blank a fresh preview shows: 128 × 64 pixels of pure white.
        const QImage blank = [] {
            QImage image(128, 64, QImage::Format_RGB32);
            image.fill(qRgb(255, 255, 255));
            return image;
        }();
        expect(preview("picUnchanged")->takeImage() == blank, "picUnchanged blank");
        // Exactly one of the two names exists in a given window, so whichever is found is that
        // window's converted preview.
        const DrawingArea* converted =
            preview("picConvert") ? preview("picConvert") : preview("picConverted");
        expect(converted->takeImage() == blank, "converted preview blank");
        expect(window->findChild<QLineEdit*>("txtSource")->text().isEmpty(), "txtSource empty");
        expect(window->findChild<QSlider*>("sliSetting")->value() == 50, "slider at 50");
        expect(window->findChild<QLabel*>("lblValue")->text() == "50 %", "label 50 %");
        expect(window->findChild<QProgressBar*>("prgLoad")->value() == 0, "progress at 0");
        expect(!window->findChild<QCheckBox*>("chkCompressRLE")->isChecked(), "unchecked");
        expect(window->findChild<QRadioButton*>("optRLEBytes")->isChecked(), "Bytes selected");
        return wrong;
    };

    QStringList firstOpening;
    bool modalOverOwner = false;
    QWidget owner;
    owner.show();
    QVERIFY(withModalWindow(
        [&] { tool.open(&owner); },
        [&](QWidget* window) {
            firstOpening = initialState(window);
            modalOverOwner = window->isModal() && window->parentWidget() == &owner;
            // Loads the ramp, then PageUp moves the slider by its page step from 50 to 55, which
            // converts; checking the box changes a setting that the second opening must not keep.
            dialog.answers << picture;
            QTest::mouseClick(window->findChild<QPushButton*>("cmdLoad"), Qt::LeftButton);
            QVERIFY(waitForLoadIn(window));
            QTest::keyClick(window->findChild<QSlider*>("sliSetting"), Qt::Key_PageUp);
            window->findChild<QCheckBox*>("chkCompressRLE")->setChecked(true);
        }));
    QCOMPARE(firstOpening, QStringList());
    // The converter window must be modal and parented to the widget passed to open().
    QVERIFY(modalOverOwner);
    // What the first opening's conversion (at 55) left in the grids.
    const GreyLayers left = tool.greyLayers();

    QStringList secondOpening;
    QVERIFY(withModalWindow(
        [&] { tool.open(&owner); },
        [&](QWidget* window) {
            // The second opening must show the defaults again despite the load, the slider and the
            // box of the first.
            secondOpening = initialState(window);
            dialog.answers << dataPath;
            // Saved without loading, so the file shows what each window keeps from before.
            QTest::mouseClick(window->findChild<QPushButton*>("cmdConvert_Save"), Qt::LeftButton);
        }));
    QCOMPARE(secondOpening, QStringList());

    // The black-and-white window writes its fresh blank preview; the greyscale
    // window writes the grids of the earlier opening.
    if (kind == ConverterKind::BlackWhite) {
        QCOMPARE(readFile(dataPath), emptyFile(kind, false));
    } else {
        // A non-zero count of light pixels proves the kept grids differ from empty ones, so the
        // following comparison could tell them apart.
        int lightPixels = 0;
        for (int i = 0; i < 128 * 64; ++i)
            lightPixels += left.light[std::size_t(i)];
        QVERIFY(lightPixels > 0);
        QVERIFY(readFile(dataPath) != emptyFile(kind, false));
        const std::string expected =
            greyscaleDataFile(bitPlaneFromGrid(left.light), bitPlaneFromGrid(left.dark), false);
        QCOMPARE(readFile(dataPath), QByteArray::fromStdString(expected));
    }
}

void TestConverterWindows::dialogsArePreparedAsDescribed_data()
{
    QTest::addColumn<ConverterKind>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    const QString pictures = "Pictures (*.bmp;*.gif;*.jpg;*.ico)|*.bmp;*.gif;*.jpg;*.ico";
    const QString bitmap = "Bitmap (*.bmp)|*.bmp";
    QTest::newRow("bw load") << ConverterKind::BlackWhite << "cmdLoad" << false
                             << "Select picture to open" << pictures;
    QTest::newRow("gs load") << ConverterKind::Greyscale << "cmdLoad" << false
                             << "Select picture to open" << pictures;
    QTest::newRow("bw bitmap") << ConverterKind::BlackWhite << "cmdSave" << true
                               << "Save the picture as Bitmap" << bitmap;
    QTest::newRow("gs bitmap") << ConverterKind::Greyscale << "cmdSave" << true
                               << "Save the picture as Bitmap" << bitmap;
    QTest::newRow("bw data") << ConverterKind::BlackWhite << "cmdConvert_Save" << true
                             << "Save the picture"
                             << "Binary data (*.inc;*.asm;*.txt)|*.inc;*.asm;*.txt";
    QTest::newRow("gs data") << ConverterKind::Greyscale << "cmdConvert_Save" << true
                             << "Save the picture"
                             << "Binary Data (*.inc;*.asm;*.txt)|*.inc;*.asm;*.txt";
}

void TestConverterWindows::dialogsArePreparedAsDescribed()
{
    QFETCH(ConverterKind, kind);
    QFETCH(QString, button);
    QFETCH(bool, save);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    // The temporary folder is made the working folder because the dialogs start there; canonical
    // paths are compared later since a temporary path may run through links.
    QTemporaryDir folder;
    const WorkingDirectory cwd(folder.path());
    Converter c(kind);
    // A picture is loaded first because cmdSave asks for no file before something is loaded; the
    // requests from that load are then cleared.
    c.load(writePicture(folder, QStringLiteral("p.bmp"), rampPicture()));
    c.dialog.requests.clear();
    c.dialog.owners.clear();
    // The fake has no answers queued, so both dialogs are cancelled and the window has to prepare
    // the second request from scratch as it did the first.
    for (int time = 0; time < 2; ++time) // prepared the same way each time
        c.click(button.toLatin1().constData());
    QCOMPARE(c.dialog.requests.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const FileDialogRequest& request = c.dialog.requests.at(i);
        QVERIFY(request.mode == (save ? FileDialogMode::Save : FileDialogMode::Open));
        QCOMPARE(request.title, title);
        QCOMPARE(request.filter, filter);
        QCOMPARE(QFileInfo(request.initialFolder).canonicalFilePath(),
                 QFileInfo(folder.path()).canonicalFilePath());
        QCOMPARE(request.fileName, QString());
        QCOMPARE(c.dialog.owners.at(i), c.window.get());
    }
    // Two cancelled dialogs wrote nothing beside the fixture.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"p.bmp"});
}

void TestConverterWindows::filtersListTheRightFiles_data()
{
    QTest::addColumn<ConverterKind>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shownFilter");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("pictures") << ConverterKind::BlackWhite << "cmdLoad"
                              << "Pictures (*.bmp;*.gif;*.jpg;*.ico)"
                              << QStringList{"a.bmp", "b.gif", "c.jpg", "d.ico", "SHOUT.JPG"};
    QTest::newRow("bitmap") << ConverterKind::Greyscale << "cmdSave"
                            << "Bitmap (*.bmp)" << QStringList{"a.bmp"};
    QTest::newRow("bw data") << ConverterKind::BlackWhite << "cmdConvert_Save"
                             << "Binary data (*.inc;*.asm;*.txt)"
                             << QStringList{"g.inc", "h.asm", "i.txt"};
    QTest::newRow("gs data") << ConverterKind::Greyscale << "cmdConvert_Save"
                             << "Binary Data (*.inc;*.asm;*.txt)"
                             << QStringList{"g.inc", "h.asm", "i.txt"};
}

void TestConverterWindows::filtersListTheRightFiles()
{
    QFETCH(ConverterKind, kind);
    QFETCH(QString, button);
    QFETCH(QString, shownFilter);
    QFETCH(QStringList, listed);
    QTemporaryDir folder;
    // Only names whose extension matches the filter may be listed: e.png, f.jpeg, j.bmp.bak, k and
    // a file named just "bmp" must stay out, while SHOUT.JPG shows that matching ignores case. The
    // folder "sub.bmp" matches by name but is not a file.
    for (const char* name : {"a.bmp", "b.gif", "c.jpg", "d.ico", "SHOUT.JPG", "e.png", "f.jpeg",
                             "g.inc", "h.asm", "i.txt", "j.bmp.bak", "k", "bmp"})
        writeFile(folder.filePath(QString::fromLatin1(name)), "x");
    QDir(folder.path()).mkdir(QStringLiteral("sub.bmp"));
    const WorkingDirectory cwd(folder.path());

    // The request exactly as the window makes it, shown by the real dialog.
    Converter c(kind);
    // With text in the path box, cmdSave opens its dialog even though nothing was loaded.
    c.control<QLineEdit>("txtSource")->setText(QStringLiteral("so that Save asks"));
    c.click(button.toLatin1().constData());
    QCOMPARE(c.dialog.requests.size(), 1);

    QStringList shown;
    QString shownName = QStringLiteral("<none>");
    QString shownFolder;
    // The real dialog is given exactly the request the window made, so the listing reflects the
    // window's filter text.
    SystemFileDialog system;
    QString chosen = QStringLiteral("<not returned>");
    const bool opened = withModalWindow(
        [&] { chosen = system.run(c.window.get(), c.dialog.requests.first()); },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog)
                return;
            shownFolder = dialog->directory().canonicalPath();
            shownName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            // The combo box shows only the part of the filter before "|"; it becomes the first
            // entry of `shown`, followed by the listed names.
            shown = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))
                        ->currentText()
                        .split(u'\n');
            auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
            const auto names = [&] {
                QStringList files;
                const QModelIndex root = view->rootIndex();
                // A name counts only when it is a regular file whose entry is enabled, so the
                // folder and any entry the dialog greys out instead of hiding stay out.
                for (int row = 0; row < view->model()->rowCount(root); ++row) {
                    const QModelIndex index = view->model()->index(row, 0, root);
                    const QString path = index.data(QFileSystemModel::FilePathRole).toString();
                    if (QFileInfo(path).isFile() &&
                        (view->model()->flags(index) & Qt::ItemIsEnabled))
                        files << index.data().toString();
                }
                files.sort(Qt::CaseInsensitive);
                return files;
            };
            // The folder is read in the background.
            [[maybe_unused]] const bool listedAll =
                QTest::qWaitFor([&] { return names().size() >= listed.size(); }, 5000);
            QTest::qWait(100);
            shown << names();
            // Rejecting makes run() return an empty string, which the test then checks.
            dialog->reject();
        });
    QVERIFY(opened);
    QCOMPARE(chosen, QString()); // cancelled
    QCOMPARE(shownFolder, QFileInfo(folder.path()).canonicalFilePath());
    QCOMPARE(shownName, QString());
    QCOMPARE(shown.takeFirst(), shownFilter);
    QStringList expected = listed;
    expected.sort(Qt::CaseInsensitive);
    QCOMPARE(shown, expected);
}

void TestConverterWindows::dialogReturnsTypedNamesAsTyped()
{
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("photo.png")), "x");
    const WorkingDirectory cwd(folder.path());
    const struct
    {
        FileDialogRequest request;
        QString typed;
    } cases[] = {
        // A name outside the filter is taken as typed (and the window loads it
        // if the toolkit can decode it).
        {fileDialogRequest(FileDialogMode::Open, "Select picture to open",
                           "Pictures (*.bmp;*.gif;*.jpg;*.ico)|*.bmp;*.gif;*.jpg;*.ico"),
         "photo.png"},
        // No extension is added to a name typed without one.
        {fileDialogRequest(FileDialogMode::Save, "Save the picture",
                           "Binary data (*.inc;*.asm;*.txt)|*.inc;*.asm;*.txt"),
         "sprites"},
    };
    // The toolkit lists a file whose name is not UTF-8 as "odd\uFFFD.bmp",
    // a name that names no file; choosing it opens the file it stands for.
    const QByteArray oddName = QFile::encodeName(folder.path()) + "/odd\xff.bmp";
    // fopen with the raw bytes creates the file under a name that is not UTF-8 and that a QString
    // cannot hold directly.
    std::FILE* odd = std::fopen(oddName.constData(), "wb");
    QVERIFY(odd != nullptr);
    std::fclose(odd);
    {
        SystemFileDialog system;
        QString chosen;
        QVERIFY(withModalWindow(
            [&] {
                chosen = system.run(nullptr, fileDialogRequest(FileDialogMode::Open,
                                                               "Select picture to open",
                                                               "Pictures (*.bmp)|*.bmp"));
            },
            [&](QWidget* modal) {
                auto* edit = modal->findChild<QLineEdit*>("fileNameEdit");
                // The replacement-character form is the text the dialog lists for that file;
                // typing it and pressing Return must still name the real file.
                edit->setText(QStringLiteral("odd\uFFFD.bmp"));
                // A refusal would wait in a message box of its own: close it.
                QTimer::singleShot(2000, [] {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                        box->reject();
                });
                QTest::keyClick(edit, Qt::Key_Return);
            }));
        // systemFileName turns the chosen QString back into bytes, which must equal the raw name
        // the file was created with.
        QCOMPARE(QByteArray::fromStdString(systemFileName(chosen)), oddName);
    }
    for (const auto& [request, typed] : cases) {
        SystemFileDialog system;
        QString chosen;
        QVERIFY(withModalWindow([&] { chosen = system.run(nullptr, request); },
                                [&](QWidget* modal) {
                                    auto* edit = modal->findChild<QLineEdit*>("fileNameEdit");
                                    QTest::keyClicks(edit, typed);
                                    QTest::keyClick(edit, Qt::Key_Return);
                                }));
        // The result is the absolute path in the working folder exactly as typed: "photo.png"
        // though the filter lists no PNG, and "sprites" with no extension added.
        QCOMPARE(chosen, QDir(folder.path()).absoluteFilePath(typed));
    }
}

void TestConverterWindows::dragMovesTheLabelAndConvertsOnceAtTheEnd()
{
    Converter c(ConverterKind::BlackWhite);
    c.load(writePicture(m_dir, QStringLiteral("drag.bmp"), rampPicture()));
    const QImage atFifty = c.converted()->takeImage();
    // Counts conversions from here on, after the load's own conversion.
    QSignalSpy progress(c.control<QProgressBar>("prgLoad"), &QProgressBar::valueChanged);

    QSlider* slider = c.slider();
    // Pressing on the handle's centre starts a drag; pressing elsewhere on the track would page
    // the slider instead.
    const QPoint grip = handleRect(slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, grip);
    QStringList labels;
    QList<int> positions;
    // Each move sets the handle position and the label, while the preview must still show the
    // conversion at 50. The fourth move, 200 pixels right, goes past the end of a 129-pixel
    // slider; the last comes back to 20 pixels right.
    for (int dx : {6, 14, 30, 200, 20}) {
        QTest::mouseMove(slider, grip + QPoint(dx, 0));
        positions << slider->sliderPosition();
        labels << c.label();
        QCOMPARE(c.converted()->takeImage(), atFifty);
    }
    QCOMPARE(conversions(progress), 0);
    // Released where the last move left the handle, so the value settles at that position.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, grip + QPoint(20, 0));

    QStringList expectedLabels;
    // Each label recorded during the drag must equal the position the handle had at that moment.
    for (int position : positions)
        expectedLabels << QString::number(position) + QStringLiteral(" %");
    QCOMPARE(labels, expectedLabels);
    QCOMPARE(positions.at(3), 100); // dragged beyond the end
    QVERIFY(positions.at(0) > 50 && positions.at(1) > positions.at(0));
    const int settled = positions.last();
    QVERIFY(settled > 50 && settled < 100);
    // Only the release commits the position as the value, and that single conversion is the only
    // one counted.
    QCOMPARE(slider->value(), settled);
    QCOMPARE(c.label(), QString::number(settled) + QStringLiteral(" %"));
    QCOMPARE(conversions(progress), 1);
    const QString difference = convertedDifference(c, rampSource(), settled);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestConverterWindows::keysAndTrackClicksStepAndConvert_data()
{
    // Single steps are 1 and page steps 5 from the starting value of 50, so Right and Up give 51,
    // PageUp 55, Home 0 and End 100; a click in the track right of the handle is expected to move
    // by one page, to 55.
    QTest::addColumn<int>("key"); // 0: a click in the track right of the handle
    QTest::addColumn<int>("value");
    QTest::newRow("Right") << int(Qt::Key_Right) << 51;
    QTest::newRow("Left") << int(Qt::Key_Left) << 49;
    QTest::newRow("Up") << int(Qt::Key_Up) << 51;
    QTest::newRow("Down") << int(Qt::Key_Down) << 49;
    QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 55;
    QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 45;
    QTest::newRow("Home") << int(Qt::Key_Home) << 0;
    QTest::newRow("End") << int(Qt::Key_End) << 100;
    QTest::newRow("track click") << 0 << 55;
}

void TestConverterWindows::keysAndTrackClicksStepAndConvert()
{
    QFETCH(int, key);
    QFETCH(int, value);
    Converter c(ConverterKind::BlackWhite);
    c.load(writePicture(m_dir, QStringLiteral("keys.bmp"), rampPicture()));
    QSignalSpy progress(c.control<QProgressBar>("prgLoad"), &QProgressBar::valueChanged);
    QSlider* slider = c.slider();
    // Focus lets the slider take the key, as it would from a user.
    slider->setFocus();
    if (key != 0) {
        QTest::keyClick(slider, Qt::Key(key));
    } else {
        const QRect handle = handleRect(slider);
        // Twenty pixels right of the handle, at its height, lies on the track and not on the
        // handle.
        QTest::mouseClick(slider, Qt::LeftButton, {}, {handle.right() + 20, handle.center().y()});
    }
    QCOMPARE(slider->value(), value);
    QCOMPARE(c.label(), QString::number(value) + QStringLiteral(" %"));
    QCOMPARE(conversions(progress), 1);
    const QString difference = convertedDifference(c, rampSource(), value);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestConverterWindows::convertAdvancesTheProgressRowByRow_data()
{
    addWindowRows();
}

void TestConverterWindows::convertAdvancesTheProgressRowByRow()
{
    QFETCH(ConverterKind, kind);
    Converter c(kind);
    auto* bar = c.control<QProgressBar>("prgLoad");
    QSignalSpy progress(bar, &QProgressBar::valueChanged);
    QList<int> rows;
    // The expected sequence is 1 through 63 followed by 0: the bar climbs one row at a time and is
    // reset once the conversion ends.
    for (int y = 1; y < 64; ++y)
        rows << y;
    rows << 0;
    // Before any load the slider converts the blank source view.
    QTest::keyClick(c.slider(), Qt::Key_Right);
    QList<int> seen;
    for (const QList<QVariant>& signal : progress)
        seen << signal.at(0).toInt();
    QCOMPARE(seen, rows);
    QCOMPARE(bar->value(), 0);
    // Both are repainted once at the end.
    QVERIFY(bar->updatesEnabled());
    QVERIFY(c.converted()->updatesEnabled());
}

void TestConverterWindows::previewsAndGridsAreTheCoresConversion_data()
{
    QTest::addColumn<ConverterKind>("kind");
    QTest::addColumn<int>("level");
    // Two kinds times six levels make twelve rows, named like "bw 37" and "gs 100".
    for (const ConverterKind kind : {ConverterKind::BlackWhite, ConverterKind::Greyscale})
        for (const int level : {0, 1, 37, 50, 99, 100})
            QTest::addRow("%s %d", kind == ConverterKind::BlackWhite ? "bw" : "gs", level)
                << kind << level;
}

// The windows show what the core makes of what they load; the core's tests
// own the rules. The picture holds the colours on either side of a threshold
// at one of the slider values, a transparent pixel, and leaves the white
// background beside and below it, which the greyscale window darkens at 100.
void TestConverterWindows::previewsAndGridsAreTheCoresConversion()
{
    QFETCH(ConverterKind, kind);
    QFETCH(int, level);
    // On either side of each threshold at each of the values above: the
    // black-and-white one, then the greyscale low, middle and high; then the
    // greys, the primaries and the mask orange, whose numbers put blue above red.
    // clang-format off
    const Colour boundaries[] = {
        0x000000, 0x000001, 0x028F5C, 0x028F5D, 0x5EB851, 0x5EB852, 0x7FFFFE, 0x7FFFFF,
        0x800000, 0xFD70A1, 0xFD70A2, 0xFFFFFD, 0xFFFFFE, 0xFFFFFF,
        0x008234, 0x008235, 0x01869F, 0x0186A0, 0xAB2CDF, 0xAB2CE0, // 0
        0x015CA8, 0x015CA9, 0x0415FC, 0x0415FD, 0xAC0753, 0xAC0754, // 1
        0x2014FA, 0x2014FB, 0x603EF1, 0x603EF2, 0xCABFA5, 0xCABFA6, // 37
        0x2B2CDF, 0x2B2CE0, 0x81869F, 0x8186A0, 0xD5D789, 0xD5D78A, // 50
        0x54FD15, 0x54FD16, 0xFEF742, 0xFEF743, 0xFFA7C0, 0xFFA7C1, // 99
        0x55D789, 0x55D78A,                                         // 100
        0x202020, 0x404040, 0x7F7F7F, 0x808080, 0xC0C0C0,
        0x00FFFF, 0x00FF00, 0x0000FF, 0xFF0000, 0x0080FF,
    };
    // clang-format on
    constexpr int count = int(std::size(boundaries));
    // Row 0 holds the colours in table order and row 1 in reverse, so each colour sits at two
    // places; everything beyond those two rows stays white in the expected source.
    QImage picture(count, 2, QImage::Format_ARGB32);
    SourceView source;
    source.fill(colours::white);
    for (int x = 0; x < count; ++x) {
        picture.setPixel(x, 0, rgbOf(boundaries[x]));
        source[std::size_t(x)] = boundaries[x];
        picture.setPixel(x, 1, rgbOf(boundaries[count - 1 - x]));
        source[std::size_t(pixelIndex(x, 1))] = boundaries[count - 1 - x];
    }
    // Pixel (3, 1) is made fully transparent and must show as white; the picture is written as
    // PNG, a format that keeps transparency.
    picture.setPixel(3, 1, qRgba(0, 0, 0, 0));
    source[std::size_t(pixelIndex(3, 1))] = colours::white;
    const QString path = writePicture(m_dir, QStringLiteral("boundaries.png"), picture, "png");

    Converter c(kind);
    // The level is set before the load, so the load's conversion already uses it.
    c.slider()->setValue(level);
    c.load(path);
    QCOMPARE(c.warnings(), QStringList());
    // The source preview must show the picture as the window read it; only then is the converted
    // preview compared with the core's conversion.
    QString difference = firstDifference(shownBy(c.source()), source);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    difference = convertedDifference(c, source, level);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestConverterWindows::laterConversionStartsFromTheSource_data()
{
    addWindowRows();
}

void TestConverterWindows::laterConversionStartsFromTheSource()
{
    QFETCH(ConverterKind, kind);
    const QString picture = writePicture(m_dir, QStringLiteral("sixty.bmp"), rampPicture());
    // `twice` converts at 60 and then at 40; if the second conversion worked on the first result
    // instead of the source, it would differ from `once`, which converts at 40 only.
    Converter twice(kind);
    twice.load(picture);
    twice.slider()->setValue(60);
    const QImage atSixty = twice.converted()->takeImage();
    twice.slider()->setValue(40);

    Converter once(kind);
    once.load(picture);
    once.slider()->setValue(40);
    // The results at 40 and 60 must differ, or the comparison below could not show anything.
    QVERIFY(once.converted()->takeImage() != atSixty);
    QCOMPARE(twice.converted()->takeImage(), once.converted()->takeImage());
    QVERIFY(twice.layers().light == once.layers().light);
    QVERIFY(twice.layers().dark == once.layers().dark);
}

void TestConverterWindows::loadsTheCornerThatTheReaderReads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");

    // Larger than the corner, so that it must be cut; the formats and their
    // transparency are the reader's tests.
    QImage blocks(300, 200, QImage::Format_ARGB32);
    for (int y = 0; y < blocks.height(); ++y)
        for (int x = 0; x < blocks.width(); ++x)
            blocks.setPixel(x, y, (x + y) % 7 == 0 ? qRgba(0, 0, 0, 0) : blockColour(x, y));
    QTest::newRow("jpg 300 x 200") << "big.jpg" << encode(blocks, "jpg", 100);
    // A name outside the filter, typed by the user, loads too.
    QTest::newRow("png typed, partly transparent") << "typed.png" << encode(blocks, "png");
}

void TestConverterWindows::loadsTheCornerThatTheReaderReads()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    const QString path = m_dir.filePath(name);
    writeFile(path, file);
    // The expected corner comes from the core's reader for the same file, so both windows must
    // show exactly what that reader reads.
    const SourceView source = sourceOfPicture(path);
    for (ConverterKind kind : {ConverterKind::BlackWhite, ConverterKind::Greyscale}) {
        Converter c(kind);
        c.load(path);
        QCOMPARE(c.warnings(), QStringList());
        // The path box shows the loaded file's full path.
        QCOMPARE(c.sourcePath(), path);
        QString difference = firstDifference(shownBy(c.source()), source);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        difference = convertedDifference(c, source, 50);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

void TestConverterWindows::unreadablePictureChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file"); // "<none>": no such file
    // One file that cannot be opened and one the reader refuses; the reasons
    // themselves are the reader's tests.
    QTest::newRow("gone") << "gone.jpg" << QByteArray("<none>");
    // A few bytes that start like a bitmap, for a file the reader opens but refuses.
    QTest::newRow("damaged bitmap") << "damaged.bmp" << QByteArray("BM\x36\x10\0\0\0\0", 8);
}

void TestConverterWindows::unreadablePictureChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    const QString bad = m_dir.filePath(name);
    // Removed first so that "gone" is absent even when an earlier run left a file of that name.
    QFile::remove(bad);
    if (file != "<none>")
        writeFile(bad, file);
    const QString good = writePicture(m_dir, QStringLiteral("good.bmp"), rampPicture());
    // The expected message is built from the reader's own reason, so its wording is the reader's
    // and this test checks only the "Cannot load" frame.
    const Result<PictureCorner> refused =
        readPictureFile(QFile::encodeName(bad).toStdString(), 128, 64);
    QVERIFY(!refused);
    const QStringList message{
        QStringLiteral("Cannot load %1: %2").arg(bad, QString::fromStdString(refused.error().why))};
    for (ConverterKind kind : {ConverterKind::BlackWhite, ConverterKind::Greyscale}) {
        Converter c(kind);
        // Also as the very first load, when there is nothing to keep.
        c.load(bad);
        QCOMPARE(c.warnings(), message);
        QCOMPARE(c.sourcePath(), QString());

        c.load(good);
        c.slider()->setValue(30);
        const QImage source = c.source()->takeImage();
        const QImage converted = c.converted()->takeImage();
        const GreyLayers layers = c.layers();
        // Clearing the capture keeps only the second failure's message for the comparison that
        // follows.
        c.messages.clear();
        c.load(bad);
        QCOMPARE(c.warnings(), message);
        // After a refused load the path box still shows the file that was loaded, and the
        // pictures, grids and slider are those from before.
        QCOMPARE(c.sourcePath(), good);
        QCOMPARE(c.source()->takeImage(), source);
        QCOMPARE(c.converted()->takeImage(), converted);
        QVERIFY(c.layers().light == layers.light);
        QVERIFY(c.layers().dark == layers.dark);
        QCOMPARE(c.slider()->value(), 30);
    }
}

void TestConverterWindows::saveBeforeLoadDoesNothing()
{
    QTemporaryDir folder;
    for (ConverterKind kind : {ConverterKind::BlackWhite, ConverterKind::Greyscale}) {
        Converter c(kind);
        // The answer stays queued because no dialog is opened: cmdSave does nothing before a
        // picture is loaded.
        c.dialog.answers << folder.filePath(QStringLiteral("never.bmp"));
        c.click("cmdSave");
        QCOMPARE(c.dialog.requests.size(), 0);
        // Not even after the slider converted the blank picture.
        QTest::keyClick(c.slider(), Qt::Key_Left);
        c.click("cmdSave");
        QCOMPARE(c.dialog.requests.size(), 0);
        QCOMPARE(c.warnings(), QStringList());
    }
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
}

void TestConverterWindows::savedBitmapReadsBackExactly()
{
    // A band of each grey, and black and white in the black-and-white window.
    const QImage picture = pictureOf({128, 64}, [](int x, int) {
        // Four bands, 32 columns wide, across the 128 columns: x / 32 picks the colour, so columns
        // 0..31 are white and 96..127 are 0x101010.
        const Colour ramp[] = {colours::white, 0xC0C0C0, 0x808080, 0x101010};
        return ramp[x / 32];
    });
    const QString path = writePicture(m_dir, QStringLiteral("bands.bmp"), picture);
    for (ConverterKind kind : {ConverterKind::BlackWhite, ConverterKind::Greyscale}) {
        Converter c(kind);
        c.load(path);
        // A name typed without an extension is used as typed.
        const QString saved = m_dir.filePath(QStringLiteral("saved picture"));
        QFile::remove(saved);
        c.saveBitmap(saved);
        QCOMPARE(c.warnings(), QStringList());
        QImageReader reader(saved);
        QCOMPARE(reader.format(), QByteArray("bmp"));
        const QImage back = reader.read().convertToFormat(QImage::Format_RGB32);
        // The saved bitmap must equal the converted preview pixel for pixel.
        QCOMPARE(back, c.converted()->takeImage());
        const QList<QRgb> expected = kind == ConverterKind::Greyscale
                                         ? QList<QRgb>{qRgb(255, 255, 255), qRgb(192, 192, 192),
                                                       qRgb(128, 128, 128), qRgb(0, 0, 0)}
                                         : QList<QRgb>{qRgb(255, 255, 255), qRgb(255, 255, 255),
                                                       qRgb(255, 255, 255), qRgb(0, 0, 0)};
        // Sampled at x = band × 32 + 5, y = 30, inside each band: band 2 is read at (69, 30). The
        // greyscale window keeps the two middle greys; black and white turns all three light bands
        // white and the darkest black.
        for (int band = 0; band < 4; ++band)
            QCOMPARE(back.pixel(band * 32 + 5, 30), expected.at(band));
    }
}

void TestConverterWindows::handTypedPathLetsTheBitmapSave()
{
    Converter c(ConverterKind::BlackWhite);
    // Typing a path into the box is enough to let cmdSave ask for a file, although no picture was
    // read.
    QTest::keyClicks(c.control("txtSource"), QStringLiteral("not loaded.bmp"));
    const QString saved = m_dir.filePath(QStringLiteral("typed path.bmp"));
    c.saveBitmap(saved);
    QCOMPARE(c.dialog.requests.size(), 1);
    // The source preview is still the blank white picture.
    QCOMPARE(c.source()->readPoint({0, 0}), colours::white); // nothing was loaded
    QImage blank(128, 64, QImage::Format_RGB32);
    blank.fill(qRgb(255, 255, 255));
    // What was saved is the blank 128 × 64 white picture.
    QCOMPARE(QImage(saved).convertToFormat(QImage::Format_RGB32), blank);
}

void TestConverterWindows::emptyPictureFiles_data()
{
    QTest::addColumn<ConverterKind>("kind");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("bw plain") << ConverterKind::BlackWhite << false;
    QTest::newRow("bw compressed") << ConverterKind::BlackWhite << true;
    QTest::newRow("gs plain before any conversion") << ConverterKind::Greyscale << false;
    QTest::newRow("gs compressed before any conversion") << ConverterKind::Greyscale << true;
}

void TestConverterWindows::emptyPictureFiles()
{
    QFETCH(ConverterKind, kind);
    QFETCH(bool, compressed);
    Converter c(kind);
    const QString path = m_dir.filePath(QStringLiteral("empty.inc"));
    // Saved before anything is loaded: the file must be that of an empty picture.
    c.exportData(path, compressed);
    QCOMPARE(c.warnings(), QStringList());
    QCOMPARE(readFile(path), emptyFile(kind, compressed));

    // An all-white picture converts to the same file.
    c.load(writePicture(m_dir, QStringLiteral("white.bmp"),
                        pictureOf({128, 64}, [](int, int) { return colours::white; })));
    c.exportData(path, compressed);
    // White converts to no set bits, so the file after loading an all-white picture matches the
    // empty one.
    QCOMPARE(readFile(path), emptyFile(kind, compressed));
}

void TestConverterWindows::blackWhiteFileHoldsThePreviewsBits()
{
    // Black only at (0, 0) and (127, 63): the plane's first byte is 128, its last 1.
    Converter c(ConverterKind::BlackWhite);
    // Pixel (x, y) is bit 7 − x % 8 of byte x / 8 in row y, so (127, 63) lands in byte 15 of row
    // 63 as its lowest bit.
    c.load(writePicture(
        m_dir, QStringLiteral("corners.bmp"), pictureOf({128, 64}, [](int x, int y) {
            return (x == 0 && y == 0) || (x == 127 && y == 63) ? colours::black : colours::white;
        })));
    const QString path = m_dir.filePath(QStringLiteral("corners.inc"));
    c.exportData(path, false);
    QCOMPARE(readFile(path),
             credits + "\r\n" +
                 crLfLines(plainRows(plainRow(0, "%10000000"), plainRow(15, "%00000001"))));
    // Two lit corners make the compressed plane 16 bytes, one more than the empty one.
    c.exportData(path, true);
    QCOMPARE(readFile(path), credits + ideaCredit + "\r\n" +
                                 " .db $80,$91,$00,$ff,$91,$00,$ff,$91,$00,$ff,$91,$00\r\n"
                                 " .db $ff,$00,$00,$01\r\n"
                                 "\r\n"
                                 ";1024 bytes compressed to 16 -- 1% of original.\r\n");

    // The file holds what the preview shows: a pixel drawn black into it counts,
    // and one of any other colour does not.
    c.converted()->setPoint({8, 0}, colours::black);
    c.converted()->setPoint({0, 0}, colours::darkGrey);
    c.exportData(path, false);
    QCOMPARE(readFile(path),
             credits + "\r\n" +
                 crLfLines(plainRows(plainRow(1, "%10000000"), plainRow(15, "%00000001"))));
}

void TestConverterWindows::greyscaleFileHoldsTheGridsLightFirst()
{
    // Light grey, dark grey and black at the start of the top row, white elsewhere.
    Converter c(ConverterKind::Greyscale);
    // Light grey at (0, 0), dark grey at (1, 0), black at (2, 0): the expected bits give %10100000
    // in the light plane and %01100000 in the dark one, so black sets both planes and each grey
    // sets one.
    c.load(writePicture(m_dir, QStringLiteral("three.bmp"), pictureOf({128, 64}, [](int x, int y) {
                            if (y == 0 && x < 3)
                                return Colour(x == 0 ? 0xC0C0C0 : x == 1 ? 0x808080 : 0);
                            return colours::white;
                        })));
    const QString path = m_dir.filePath(QStringLiteral("three.inc"));
    c.exportData(path, false);
    QCOMPARE(readFile(path),
             credits + "\r\nLightLayer:\r\n" + crLfLines(plainRows(plainRow(0, "%10100000"))) +
                 "\r\nDarkLayer:\r\n" + crLfLines(plainRows(plainRow(0, "%01100000"))));
    // The compressed layers start with their first byte, $a0 for light and $60 for dark, which are
    // the plain bit patterns above.
    c.exportData(path, true);
    const QByteArray summary16 = ";1024 bytes compressed to 16 -- 1% of original.\r\n";
    QCOMPARE(readFile(path), credits + ideaCredit + "\r\nLightLayer:\r\n\r\n" +
                                 " .db $a0,$91,$00,$ff,$91,$00,$ff,$91,$00,$ff,$91,$00\r\n"
                                 " .db $ff,$91,$00,$03\r\n\r\n" +
                                 summary16 + "\r\nDarkLayer:\r\n\r\n" +
                                 " .db $60,$91,$00,$ff,$91,$00,$ff,$91,$00,$ff,$91,$00\r\n"
                                 " .db $ff,$91,$00,$03\r\n\r\n" +
                                 summary16);
}

void TestConverterWindows::exportsRepeatIdenticallyAndChangeNothing_data()
{
    addWindowRows();
}

void TestConverterWindows::exportsRepeatIdenticallyAndChangeNothing()
{
    QFETCH(ConverterKind, kind);
    Converter c(kind);
    c.load(writePicture(m_dir, QStringLiteral("repeat.bmp"), rampPicture()));
    const QImage converted = c.converted()->takeImage();
    // The spy is made after the load, so any conversion caused by an export would be counted.
    QSignalSpy progress(c.control<QProgressBar>("prgLoad"), &QProgressBar::valueChanged);
    const QString first = m_dir.filePath(QStringLiteral("first.inc"));
    const QString plain = m_dir.filePath(QStringLiteral("plain.inc"));
    const QString second = m_dir.filePath(QStringLiteral("second.inc"));
    c.exportData(first, true);
    c.exportData(plain, false);
    c.exportData(second, true);
    // Two compressed exports with an uncompressed one between them give the same bytes.
    QCOMPARE(readFile(second), readFile(first));
    QVERIFY(readFile(first).startsWith(credits + ideaCredit));
    // A plain row is " .db " plus 16 bytes of nine characters, 15 commas and CR LF, 166 bytes; 64
    // rows make 10624, which is over 64 × 150 = 9600.
    QVERIFY(readFile(plain).size() > 64 * 150);
    QCOMPARE(progress.size(), 0);
    QCOMPARE(c.converted()->takeImage(), converted);
    QCOMPARE(c.warnings(), QStringList());
}

void TestConverterWindows::cancelWritesNothing_data()
{
    QTest::addColumn<ConverterKind>("kind");
    QTest::addColumn<QString>("button");
    QTest::newRow("bw bitmap") << ConverterKind::BlackWhite << "cmdSave";
    QTest::newRow("bw data") << ConverterKind::BlackWhite << "cmdConvert_Save";
    QTest::newRow("gs bitmap") << ConverterKind::Greyscale << "cmdSave";
    QTest::newRow("gs data") << ConverterKind::Greyscale << "cmdConvert_Save";
    QTest::newRow("bw load") << ConverterKind::BlackWhite << "cmdLoad";
}

void TestConverterWindows::cancelWritesNothing()
{
    QFETCH(ConverterKind, kind);
    QFETCH(QString, button);
    QTemporaryDir folder;
    const WorkingDirectory cwd(folder.path());
    const QString picture = writePicture(folder, QStringLiteral("p.bmp"), rampPicture());
    Converter c(kind);
    c.load(picture);
    const QImage converted = c.converted()->takeImage();
    // Two requests: the load's and this button's; the load's answer was consumed, so this one is
    // cancelled, whichever button it is.
    c.click(button.toLatin1().constData()); // the fake cancels
    QCOMPARE(c.dialog.requests.size(), 2);
    // Hidden entries are listed too, so a temporary file left by a cancelled write would show.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"p.bmp"});
    QCOMPARE(c.sourcePath(), picture);
    QCOMPARE(c.converted()->takeImage(), converted);
    QCOMPARE(c.warnings(), QStringList());
}

void TestConverterWindows::failedWriteKeepsTheOldFileAndSaysWhy_data()
{
    QTest::addColumn<ConverterKind>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("missingFolder"); // else the disk fills up
    for (ConverterKind kind : {ConverterKind::BlackWhite, ConverterKind::Greyscale}) {
        const char* prefix = kind == ConverterKind::BlackWhite ? "bw" : "gs";
        for (const char* button : {"cmdSave", "cmdConvert_Save"}) {
            QTest::addRow("%s %s missing folder", prefix, button)
                << kind << QString::fromLatin1(button) << true;
            QTest::addRow("%s %s full disk", prefix, button)
                << kind << QString::fromLatin1(button) << false;
        }
    }
}

void TestConverterWindows::failedWriteKeepsTheOldFileAndSaysWhy()
{
    QFETCH(ConverterKind, kind);
    QFETCH(QString, button);
    QFETCH(bool, missingFolder);
    QTemporaryDir folder;
    Converter c(kind);
    c.load(writePicture(folder, QStringLiteral("p.bmp"), rampPicture()));
    // A path in a folder that does not exist, or a file of that name in an existing folder whose
    // content must survive the failed write.
    const QString target = missingFolder ? folder.filePath(QStringLiteral("no such folder/out.inc"))
                                         : folder.filePath(QStringLiteral("out.inc"));
    const QByteArray old = "an older file of that name";
    if (!missingFolder)
        writeFile(target, old);
    c.dialog.answers << target;
    {
        // The plain data file takes 10 kB and the bitmap 24 kB.
        std::optional<FileSizeLimit> full;
        // The limit is in force only within this block, during the click, and is set well below
        // the sizes in the comment above so that either write fails partway.
        if (!missingFolder)
            full.emplace(1000);
        c.click(button.toLatin1().constData());
    }
    // Directory listing sorts by name, so "out.inc" comes before "p.bmp"; only these entries mean
    // no temporary file was left behind.
    QStringList expected{"p.bmp"};
    if (!missingFolder)
        expected.prepend("out.inc");
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             expected);

    if (!missingFolder)
        QCOMPARE(readFile(target), old);
    QCOMPARE(c.warnings().size(), 1);
    QVERIFY2(c.warnings().first().contains(target), qPrintable(c.warnings().first()));
    // The reasons are the system's standard error texts for a missing folder and for a file over
    // the size limit.
    QVERIFY2(c.warnings().first().contains(missingFolder ? "No such file or directory"
                                                         : "File too large"),
             qPrintable(c.warnings().first()));
}

void TestConverterWindows::savesIntoFifosAndThroughLinks_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("target"); // "fifo", "link", "socket", "device"

    // Two buttons times four kinds of target make eight rows.
    for (const char* button : {"cmdConvert_Save", "cmdSave"}) {
        for (const char* target : {"fifo", "link", "socket", "device"})
            QTest::addRow("%s into a %s", button, target) << button << target;
    }
}

// The windows save through the same writer as dotwright-cli: what the save
// dialog's "replace?" allowed never replaces a FIFO, a device or a socket,
// and a link keeps pointing where it did.
void TestConverterWindows::savesIntoFifosAndThroughLinks()
{
    QFETCH(QString, button);
    QFETCH(QString, target);
    QTemporaryDir folder;
    const QString path = folder.filePath(target);
    const QByteArray name = QFile::encodeName(path);
    // Each target is made at `path` before any save: a FIFO, a link whose target "new.out" does
    // not yet exist, a device node that making needs privileges for, so its row is skipped
    // otherwise, or a bound Unix socket whose file stays after the descriptor is closed.
    if (target == "fifo") {
        QCOMPARE(::mkfifo(name, 0644), 0);
    } else if (target == "link") {
        QCOMPARE(::symlink("new.out", name), 0);
    } else if (target == "device") {
        if (::mknod(name, S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device needs root");
    } else {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::copy(name.begin(), name.end(), address.sun_path);
        QCOMPARE(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(descriptor);
    }
    struct stat before
    {
    };
    // lstat does not follow links, so the link's own inode and mode are recorded.
    QCOMPARE(::lstat(name, &before), 0);

    Converter c(ConverterKind::BlackWhite);
    c.load(writePicture(folder, QStringLiteral("p.bmp"), rampPicture()));
    // A first save into a regular file gives the bytes that the FIFO or link target should
    // receive.
    const QString reference = folder.filePath("reference.out");
    c.dialog.answers << reference;
    c.click(button.toLatin1().constData());
    // The reading end is open first and the file fits the pipe's buffer, so
    // the save never waits; a FIFO replaced by a regular file gives nothing.
    const int fifo = target == "fifo" ? ::open(name, O_RDONLY | O_NONBLOCK) : -1;
    c.dialog.answers << path;
    c.click(button.toLatin1().constData());
    QByteArray received;
    char buffer[65536];
    // Reads until end of file; when the descriptor could not be opened it is -1 and nothing is
    // read. If nothing ever wrote, the non-blocking read fails at once and `received` stays empty.
    for (ssize_t got; fifo >= 0 && (got = ::read(fifo, buffer, sizeof buffer)) > 0;)
        received.append(buffer, got);
    if (fifo >= 0)
        ::close(fifo);

    struct stat after
    {
    };
    QCOMPARE(::lstat(name, &after), 0);
    // The same mode and inode show the entry was written through, not replaced by a new file.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    if (target == "socket") {
        // A socket is refused with this message; the FIFO, link and device rows must raise no
        // warning.
        QCOMPARE(c.warnings(), QStringList{path + ": cannot write: is a socket, not a file"});
        return;
    }
    QCOMPARE(c.warnings(), QStringList());
    if (target == "fifo")
        QCOMPARE(received, readFile(reference));
    if (target == "link")
        QCOMPARE(readFile(folder.filePath("new.out")), readFile(reference));
}

void TestConverterWindows::viewMenuChoosesAndConvertsAtOnce_data()
{
    QTest::addColumn<ConverterKind>("kind");
    QTest::addColumn<bool>("onSource"); // the right-click on picUnchanged, else the converted one
    // Two windows times two previews make four rows: the menu must behave the same whichever
    // preview is right-clicked.
    for (const ConverterKind kind : {ConverterKind::BlackWhite, ConverterKind::Greyscale})
        for (const bool onSource : {true, false})
            QTest::addRow("%s, %s", kind == ConverterKind::BlackWhite ? "bw" : "gs",
                          onSource ? "source preview" : "converted preview")
                << kind << onSource;
}

// Each choice converts at once, once, and checks its entry alone in its group;
// the source preview shows the picture placed as chosen.
void TestConverterWindows::viewMenuChoosesAndConvertsAtOnce()
{
    QFETCH(ConverterKind, kind);
    QFETCH(bool, onSource);
    // Wider than the screen, of many colours: each placement shows it differently.
    const QString path = writePicture(
        m_dir, QStringLiteral("menu.bmp"),
        pictureOf({300, 100}, [](int x, int y) { return Colour((y * 300 + x) * 523); }));
    Converter c(kind);
    DrawingArea* preview = onSource ? c.source() : c.converted();
    // Before any choice the menu holds the defaults: the corner and no dithering.
    QCOMPARE(c.checkedInMenu(), (QStringList{"Corner", "None"}));
    c.load(path);
    c.slider()->setValue(40);

    struct Step
    {
        QStringList entries;
        Placement placement;
        Tone tone;
    };
    // The steps run in order and build on one another: "Invert" toggles, so its first choice turns
    // it on and its second, after Atkinson, turns it off; a placement choice keeps the dithering
    // and a dithering choice keeps the placement.
    const Step steps[] = {
        {{"Fit"}, Placement::Fit, {}},
        {ditheringPath(Dithering::FloydSteinberg), Placement::Fit, {Dithering::FloydSteinberg}},
        {{"Invert"}, Placement::Fit, {Dithering::FloydSteinberg, true}},
        {{"Fill"}, Placement::Fill, {Dithering::FloydSteinberg, true}},
        {ditheringPath(Dithering::Ordered), Placement::Fill, {Dithering::Ordered, true}},
        {ditheringPath(Dithering::Atkinson), Placement::Fill, {Dithering::Atkinson, true}},
        {{"Invert"}, Placement::Fill, {Dithering::Atkinson}},
        {{"Corner"}, Placement::Corner, {Dithering::Atkinson}},
        {ditheringPath(Dithering::None), Placement::Corner, {}},
    };
    for (const Step& step : steps) {
        const QString name = step.entries.join(QStringLiteral(" > "));
        // A fresh spy for each step counts only that step's conversions, which must be exactly
        // one.
        QSignalSpy progress(c.control<QProgressBar>("prgLoad"), &QProgressBar::valueChanged);
        const QString chosen = c.chooseInMenu(preview, step.entries);
        QVERIFY2(chosen.isEmpty(), qPrintable(name + QStringLiteral(": ") + chosen));
        QCOMPARE(conversions(progress), 1);
        // The checked entries in menu order: the placement, the dithering, and "Invert" only when
        // it is on.
        QStringList expected{placementCaption(step.placement),
                             QString::fromUtf8(ditheringCaption(step.tone.dithering))};
        if (step.tone.invert)
            expected << QStringLiteral("Invert");
        QCOMPARE(c.checkedInMenu(), expected);
        // The source preview must show the file read again with the step's placement, and the
        // converted preview the core's conversion of it at 40 with the step's tone.
        const SourceView source = placedSource(path, step.placement);
        QString difference = firstDifference(shownBy(c.source()), source);
        QVERIFY2(difference.isEmpty(), qPrintable(name + QStringLiteral(": ") + difference));
        difference = convertedDifference(c, source, 40, step.tone);
        QVERIFY2(difference.isEmpty(), qPrintable(name + QStringLiteral(": ") + difference));
    }
    QCOMPARE(c.warnings(), QStringList());
    QCOMPARE(c.sourcePath(), path);
    // The only dialog request is the load's: right clicks opened neither the zoom viewer nor a
    // file dialog.
    QCOMPARE(c.dialog.requests.size(), 1); // the load only: no zoom, no dialog
}

void TestConverterWindows::choicesAreRememberedByEachWindow()
{
    const QString path = writePicture(m_dir, QStringLiteral("remember.bmp"), rampPicture());
    {
        // Choices made in one greyscale window, on both previews; the window is destroyed at the
        // end of the block.
        Converter c(ConverterKind::Greyscale);
        QVERIFY(c.chooseInMenu(c.source(), {"Fill"}).isEmpty());
        QVERIFY(c.chooseInMenu(c.converted(), ditheringPath(Dithering::Atkinson)).isEmpty());
        QVERIFY(c.chooseInMenu(c.source(), {"Invert"}).isEmpty());
    }
    {
        // The next opening starts with them, and converts with them.
        Converter c(ConverterKind::Greyscale);
        // A new greyscale window starts with those choices and uses them for its first conversion.
        QCOMPARE(c.checkedInMenu(), (QStringList{"Fill", "Atkinson", "Invert"}));
        c.load(path);
        const SourceView source = placedSource(path, Placement::Fill);
        QString difference = firstDifference(shownBy(c.source()), source);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        difference = convertedDifference(c, source, 50, {Dithering::Atkinson, true});
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
    {
        // The other converter keeps its own.
        Converter c(ConverterKind::BlackWhite);
        // Choices are kept per window name, so the black-and-white window keeps its defaults.
        QCOMPARE(c.checkedInMenu(), (QStringList{"Corner", "None"}));
    }
    // A settings file edited by hand into nonsense reads as the defaults.
    {
        // Values the window cannot use for placement, dithering and invert; the settings object
        // writes them when it goes out of scope, before the window below is built.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("frmPicGS/placement"), QStringLiteral("stretch"));
        settings.setValue(QStringLiteral("frmPicGS/dithering"), 7);
        settings.setValue(QStringLiteral("frmPicGS/invert"), QStringLiteral("maybe"));
    }
    Converter c(ConverterKind::Greyscale);
    QCOMPARE(c.checkedInMenu(), (QStringList{"Corner", "None"}));
}

void TestConverterWindows::choicesWithoutASettingsFolderLastTheSession_data()
{
    // "<home>" stands for a folder of the test's own; a null value unsets the
    // variable. The file the choices go to, in that folder, or none.
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("file");
    const QString homeFile = QStringLiteral(".config/Dotwright/Dotwright.conf");
    // Without a usable folder (HOME unset, empty, relative or missing, or only a relative
    // XDG_CONFIG_HOME) no file may be written anywhere; with one, the file lands under it.
    QTest::newRow("no HOME") << QByteArray() << QByteArray() << QString();
    QTest::newRow("empty HOME") << QByteArray("") << QByteArray() << QString();
    QTest::newRow("relative HOME") << QByteArray("home") << QByteArray() << QString();
    QTest::newRow("HOME that does not exist")
        << QByteArray("<home>/nowhere") << QByteArray() << QString();
    QTest::newRow("relative XDG_CONFIG_HOME, no HOME")
        << QByteArray() << QByteArray("config") << QString();
    // Where a folder is found, the file is written there.
    QTest::newRow("HOME") << QByteArray("<home>") << QByteArray() << homeFile;
    QTest::newRow("relative XDG_CONFIG_HOME beside HOME")
        << QByteArray("<home>") << QByteArray("config") << homeFile;
    QTest::newRow("XDG_CONFIG_HOME, no HOME")
        << QByteArray() << QByteArray("<home>/settings")
        << QStringLiteral("settings/Dotwright/Dotwright.conf");
}

void TestConverterWindows::choicesWithoutASettingsFolderLastTheSession()
{
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, configHome);
    QFETCH(QString, file);
    QTemporaryDir folder;
    QTemporaryDir workingFolder;
    const WorkingDirectory working(workingFolder.path());
    // Replaces "<home>" with the temporary folder's path, so a value can name a folder that exists
    // or one below it that does not.
    const auto placed = [&](QByteArray value) {
        return value.replace("<home>", QFile::encodeName(folder.path()));
    };
    const EnvironmentVariable homeVariable("HOME", placed(home));
    const EnvironmentVariable configVariable("XDG_CONFIG_HOME", placed(configHome));
    const QString atRoot = QStringLiteral("/.config/Dotwright/Dotwright.conf");
    // Noted before, so that a missing HOME writing a file at the root of the file system would be
    // caught, without failing on a file that was already there.
    const bool rootFileBefore = QFile::exists(atRoot);
    // The session's memory is the program's: start this row from the defaults.
    saveConverterChoices("frmPicBW", {});

    {
        Converter c(ConverterKind::BlackWhite);
        QCOMPARE(c.checkedInMenu(), (QStringList{"Corner", "None"}));
        QVERIFY(c.chooseInMenu(c.source(), {"Fill"}).isEmpty());
        QVERIFY(c.chooseInMenu(c.source(), ditheringPath(Dithering::Ordered)).isEmpty());
    }
    {
        // The next opening in this run starts with them.
        Converter c(ConverterKind::BlackWhite);
        // The choices survive into the next opening in this run, with or without a file.
        QCOMPARE(c.checkedInMenu(), (QStringList{"Fill", "Ordered"}));
    }

    // With no folder expected, the test's folder must stay empty; otherwise the stored placement
    // is read back from the file.
    QStringList written = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (file.isEmpty()) {
        QCOMPARE(written, QStringList());
    } else {
        QSettings stored(folder.filePath(file), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("frmPicBW/placement")).toString(),
                 QStringLiteral("fill"));
    }
    // Nothing in the working folder, at the root, or in the tests' own settings.
    QCOMPARE(QDir(workingFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(QFile::exists(atRoot), rootFileBefore);
    // HOME and XDG_CONFIG_HOME are replaced here, so the folder set up in initTestCase must not
    // receive these choices.
    QVERIFY(!readFile(settingsFile()).contains("frmPicBW"));
}

void TestConverterWindows::placementReadsTheLoadedFileAgain()
{
    const QString path = m_dir.filePath(QStringLiteral("again.bmp"));
    // Scaled to 256 × 128, so Fit has to shrink it and shows something other than the corner.
    writeFile(path, encode(rampPicture().scaled(256, 128), "bmp"));
    const QString other =
        writePicture(m_dir, QStringLiteral("other.bmp"),
                     pictureOf({128, 64}, [](int, int) { return Colour(0x00FF00); }));
    Converter c(ConverterKind::BlackWhite);
    c.load(path);
    // The path box of this window can be edited; the placement still reads the
    // file the window loaded.
    auto* box = c.control<QLineEdit>("txtSource");
    box->selectAll();
    // Replaces the box's text with the path of an all-green picture; if the placement read the
    // box, the source preview would turn green.
    QTest::keyClicks(box, other);
    QVERIFY(c.chooseInMenu(c.converted(), {"Fit"}).isEmpty());
    QString difference = firstDifference(shownBy(c.source()), placedSource(path, Placement::Fit));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The box keeps the typed text; only the reading goes to the loaded file.
    QCOMPARE(c.sourcePath(), other);

    // Once the file is gone, the placement is refused as the load would be,
    // and everything stays as it was, the menu and the settings included.
    const QImage source = c.source()->takeImage();
    const QImage converted = c.converted()->takeImage();
    QVERIFY(QFile::remove(path));
    // With the file gone, choosing Fill must change nothing: one warning, Fit still checked, the
    // previews and the stored choice as before.
    QVERIFY(c.chooseInMenu(c.source(), {"Fill"}).isEmpty());
    QCOMPARE(c.warnings(), QStringList{QStringLiteral("Cannot load %1: file not found").arg(path)});
    QCOMPARE(c.checkedInMenu(), (QStringList{"Fit", "None"}));
    QCOMPARE(c.source()->takeImage(), source);
    QCOMPARE(c.converted()->takeImage(), converted);
    QCOMPARE(loadConverterChoices("frmPicBW").placement, Placement::Fit);
    // Dithering needs no file: it works on what the source preview shows.
    QVERIFY(c.chooseInMenu(c.source(), ditheringPath(Dithering::Ordered)).isEmpty());
    difference = convertedDifference(c, shownBy(c.source()), 50, {Dithering::Ordered});
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(c.warnings().size(), 1);
}

void TestConverterWindows::droppedPictureLoads_data()
{
    addWindowRows();
}

void TestConverterWindows::droppedPictureLoads()
{
    QFETCH(ConverterKind, kind);
    const QString path = writePicture(m_dir, QStringLiteral("dropped.bmp"), rampPicture());
    const QString second = writePicture(m_dir, QStringLiteral("second.bmp"), rampPicture());
    const QString damaged = m_dir.filePath(QStringLiteral("dropped-damaged.bmp"));
    writeFile(damaged, QByteArray("BM\x36\x10\0\0\0\0", 8));
    Converter c(kind);
    // Fit is chosen before the drop, so a dropped picture must be placed with the current choice
    // like a loaded one.
    QVERIFY(c.chooseInMenu(c.source(), {"Fit"}).isEmpty());

    // Not a picture file: several files, a web address, a file that is not local.
    for (const QList<QUrl>& urls :
         {QList<QUrl>{QUrl::fromLocalFile(path), QUrl::fromLocalFile(second)},
          QList<QUrl>{QUrl(QStringLiteral("https://example.org/a.bmp"))}, QList<QUrl>{}}) {
        c.drop(urls);
        QVERIFY(!c.dropAccepted);
    }
    QCOMPARE(c.sourcePath(), QString());

    c.drop({QUrl::fromLocalFile(path)});
    QVERIFY(c.dropAccepted);
    QCOMPARE(c.warnings(), QStringList());
    QCOMPARE(c.sourcePath(), path);
    const SourceView source = placedSource(path, Placement::Fit);
    QString difference = firstDifference(shownBy(c.source()), source);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    difference = convertedDifference(c, source, 50, {});
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // A drop opens no file dialog.
    QCOMPARE(c.dialog.requests.size(), 0);

    // An unreadable one gives Load picture's message and changes nothing.
    const QImage shown = c.source()->takeImage();
    // One local file is accepted at drag enter; reading it then fails like a load would.
    c.drop({QUrl::fromLocalFile(damaged)});
    const Result<PictureCorner> refused =
        readPictureFile(QFile::encodeName(damaged).toStdString(), 128, 64);
    QVERIFY(!refused);
    QCOMPARE(c.warnings(),
             QStringList{QStringLiteral("Cannot load %1: %2")
                             .arg(damaged, QString::fromStdString(refused.error().why))});
    QCOMPARE(c.sourcePath(), path);
    QCOMPARE(c.source()->takeImage(), shown);
}

// A name that is not UTF-8 loads from the dialog and from a drop, as the
// command-line tool reads it; messages show its bytes escaped, and characters
// that print nothing for what they are.
void TestConverterWindows::namesThatAreNotUtf8Load()
{
    const std::string folder = QFile::encodeName(m_dir.path()).toStdString();
    // A name with a byte that is not UTF-8, created with fopen so that the raw bytes reach the
    // file system.
    const std::string bytes = folder + "/ramp\xff.bmp";
    const QByteArray picture = encode(rampPicture(), "bmp");
    std::FILE* file = std::fopen(bytes.c_str(), "wb");
    QVERIFY(file != nullptr);
    QCOMPARE(std::fwrite(picture.constData(), 1, std::size_t(picture.size()), file),
             std::size_t(picture.size()));
    std::fclose(file);
    // nameFromSystem gives the QString form of those bytes that the window takes from a dialog and
    // shows in its path box.
    const QString name = nameFromSystem(bytes);

    Converter c(ConverterKind::Greyscale);
    c.load(name);
    QCOMPARE(c.warnings(), QStringList());
    QCOMPARE(c.sourcePath(), name);
    QString difference = firstDifference(shownBy(c.source()), rampSource());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    Converter dropped(ConverterKind::BlackWhite);
    // toPercentEncoding keeps "/" and escapes every other byte that needs it, so the file URL
    // carries the raw name.
    dropped.drop(
        {QUrl::fromEncoded("file://" + QByteArray::fromStdString(bytes).toPercentEncoding("/"))});
    QCOMPARE(dropped.warnings(), QStringList());
    QCOMPARE(dropped.sourcePath(), name);
    difference = firstDifference(shownBy(dropped.source()), rampSource());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // The expected message shows how each byte or character that cannot be shown plainly is
    // escaped; the failed load leaves the path box on the earlier name.
    c.load(nameFromSystem(folder + "/gone\xfe\xe2\x80\xae"
                                   "gnp.exe"));
    QCOMPARE(c.warnings(),
             QStringList{QStringLiteral("Cannot load %1/gone\\xfe\\u202egnp.exe: file not found")
                             .arg(m_dir.path())});
    QCOMPARE(c.sourcePath(), name);
}

void TestConverterWindows::readingLeavesTheWindowResponsive_data()
{
    QTest::addColumn<ConverterKind>("kind");
    QTest::addColumn<bool>("fromPipe");
    QTest::addColumn<bool>("thenClose");
    // A pipe whose writer sends nothing; a PNG of 8192 × 8192 16-bit pixels,
    // fitted, whose decoding takes seconds.
    QTest::newRow("silent pipe, then another load") << ConverterKind::BlackWhite << true << false;
    QTest::newRow("silent pipe, then close") << ConverterKind::Greyscale << true << true;
    QTest::newRow("large picture, then another load") << ConverterKind::Greyscale << false << false;
    QTest::newRow("large picture, then close") << ConverterKind::BlackWhite << false << true;
}

void TestConverterWindows::readingLeavesTheWindowResponsive()
{
    QFETCH(ConverterKind, kind);
    QFETCH(bool, fromPipe);
    QFETCH(bool, thenClose);
    std::optional<SilentFifo> fifo;
    QString slow;
    if (fromPipe) {
        // The row's tag is part of the name, so each row gets a FIFO of its own.
        fifo.emplace(m_dir.filePath(QStringLiteral("silent-%1").arg(QTest::currentDataTag())));
        slow = fifo->path();
    } else {
        slow = m_dir.filePath(QStringLiteral("large.png"));
        // An 8192 × 8192 PNG of 16-bit RGBA zeros, large enough that decoding takes seconds.
        writeFile(slow, pngOfZeros(8192, 8192, 16, PNG_COLOR_TYPE_RGB_ALPHA));
    }
    const QString quick = writePicture(m_dir, QStringLiteral("quick.bmp"), rampPicture());
    Converter c(kind);
    if (!fromPipe)
        QVERIFY(c.chooseInMenu(c.source(), {"Fit"}).isEmpty());
    auto* bar = c.control<QProgressBar>("prgLoad");

    c.dialog.answers << slow;
    c.click("cmdLoad");
    // The click returns while the read goes on, and the path box already shows the path being
    // read.
    QVERIFY(c.window->loading());
    QCOMPARE(c.sourcePath(), slow);
    if (fromPipe) {
        // How much is to come cannot be known: the bar shows that the window waits.
        QTRY_COMPARE(bar->maximum(), 0);
        // One reader on the FIFO shows the window's read has opened it.
        QTRY_COMPARE(fifo->readers(), 1);
    } else {
        QTRY_VERIFY(bar->value() > 0);
    }
    // The window answers meanwhile: the slider converts the blank source view,
    // and the bar goes back to the reading after the conversion's rows.
    const int shownProgress = bar->value();
    QSignalSpy progress(bar, &QProgressBar::valueChanged);
    // The slider still works during the read: it converts the blank source view once and the label
    // moves to 51.
    QTest::keyClick(c.slider(), Qt::Key_Right);
    QCOMPARE(c.label(), QStringLiteral("51 %"));
    QCOMPARE(conversions(progress), 1);
    QVERIFY(c.window->loading());
    if (fromPipe) {
        QCOMPARE(bar->maximum(), 0);
    } else {
        // For the large picture the bar goes back to the read's progress, at least where it was
        // and below 63.
        QVERIFY(bar->value() >= shownProgress && bar->value() < 63);
    }

    if (thenClose) {
        QElapsedTimer clock;
        clock.start();
        c.window->close();
        // Closing must not wait for the read to end: it has to return within 500 ms and stop the
        // loading.
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!c.window->loading());
    } else {
        // Another picture takes the place of the one being read.
        c.load(quick);
        QCOMPARE(c.sourcePath(), quick);
        const QString difference = firstDifference(shownBy(c.source()), rampSource());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(bar->maximum(), 63);
        QCOMPARE(bar->value(), 0);
    }
    // Once the read is abandoned, the window's read no longer holds the FIFO open.
    if (fromPipe) // the abandoned reading let go of the pipe
        QTRY_COMPARE_WITH_TIMEOUT(fifo->readers(), 0, 2000);
    const QImage source = c.source()->takeImage();
    // A late result of the abandoned read must not replace the picture or raise a warning in the
    // following 200 ms.
    QTest::qWait(200);
    QCOMPARE(c.warnings(), QStringList());
    QCOMPARE(c.source()->takeImage(), source);
    QCOMPARE(c.sourcePath(), thenClose ? slow : quick);
}

void TestConverterWindows::pictureFromAPipeLoadsWhenItComes()
{
    SilentFifo fifo(m_dir.filePath(QStringLiteral("late")));
    Converter c(ConverterKind::BlackWhite);
    c.dialog.answers << fifo.path();
    c.click("cmdLoad");
    QTest::qWait(100);
    QVERIFY(c.window->loading());
    const QByteArray picture = encode(rampPicture(), "bmp");
    // The bitmap arrives in two parts, 100 bytes and then the rest, 50 ms apart, and closing the
    // writer ends the file; the window must wait for all of it.
    fifo.send(picture.left(100));
    QTest::qWait(50);
    fifo.send(picture.mid(100));
    fifo.closeWriter();
    c.waitForLoad();
    QCOMPARE(c.warnings(), QStringList());
    QCOMPARE(c.sourcePath(), fifo.path());
    QString difference = firstDifference(shownBy(c.source()), rampSource());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    difference = convertedDifference(c, rampSource(), 50);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    auto* bar = c.control<QProgressBar>("prgLoad");
    // After the load the bar is back to its 0..63 range at 0.
    QCOMPARE(bar->maximum(), 63);
    QCOMPARE(bar->value(), 0);
}

void TestConverterWindows::filesEqualTheCommandLineTools_data()
{
    QTest::addColumn<ConverterKind>("kind");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("level");
    QTest::addColumn<Placement>("placement");
    QTest::addColumn<Dithering>("dithering");
    QTest::addColumn<bool>("invert");

    // A large picture of many colours, a partly transparent one smaller than the
    // screen, and a JPEG that is only partly decoded (or, scaled down, decoded
    // at a reduced size).
    QImage wide = pictureOf({300, 200}, [](int x, int y) { return Colour((y * 300 + x) * 277); });
    // 100 × 50 with blue falling and alpha varying as (x × 7 + y × 3) % 256, so it is partly
    // transparent and smaller than the screen.
    QImage glass(100, 50, QImage::Format_ARGB32);
    for (int y = 0; y < glass.height(); ++y)
        for (int x = 0; x < glass.width(); ++x)
            glass.setPixel(x, y, qRgba(x * 2, y * 5, 255 - x, (x * 7 + y * 3) % 256));
    // 1600 × 1200 of 16-pixel blocks, written as JPEG.
    QImage photo(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, blockColour(x, y));
    const QString pictures[] = {writePicture(m_dir, QStringLiteral("cli-wide.bmp"), wide),
                                writePicture(m_dir, QStringLiteral("cli-glass.png"), glass, "png"),
                                writePicture(m_dir, QStringLiteral("cli-photo.jpg"), photo, "jpg")};
    const auto addRow = [](ConverterKind kind, const QString& picture, int level,
                           Placement placement, Dithering dithering, bool invert) {
        // A row name joins the window, the file name, the level, the placement caption, the
        // dithering's name and " invert" when inverting.
        QTest::addRow("%s %s %d %s %s%s", kind == ConverterKind::BlackWhite ? "bw" : "gs",
                      qPrintable(QFileInfo(picture).fileName()), level, placementCaption(placement),
                      ditheringName(dithering).data(), invert ? " invert" : "")
            << kind << picture << level << placement << dithering << invert;
    };
    for (const ConverterKind kind : {ConverterKind::BlackWhite, ConverterKind::Greyscale}) {
        // For each picture: six threshold levels on the corner, then every other placement and
        // dithering pair at 0, 37 and 100, inverted only at 37; the corner with no dithering is
        // left out of the second set as the first already covers it.
        for (const QString& picture : pictures) {
            // The threshold on the corner, at the slider's ends and between.
            for (const int level : {0, 1, 37, 50, 99, 100})
                addRow(kind, picture, level, Placement::Corner, Dithering::None, false);
            // Every placement with every dithering, inverted at one level.
            for (const PlacementEntry& place : placementEntries)
                for (const Dithering dithering : allDitherings)
                    for (const int level : {0, 37, 100})
                        if (place.placement != Placement::Corner || dithering != Dithering::None)
                            addRow(kind, picture, level, place.placement, dithering, level == 37);
        }
    }
}

// What the windows write (plain and compressed data, the bitmap) is what
// dotwright-cli writes for the same picture and choices.
void TestConverterWindows::filesEqualTheCommandLineTools()
{
    QFETCH(ConverterKind, kind);
    QFETCH(QString, picture);
    QFETCH(int, level);
    QFETCH(Placement, placement);
    QFETCH(Dithering, dithering);
    QFETCH(bool, invert);
    QTemporaryDir out;
    Converter c(kind);
    // The choices are made before the load, so the load's conversion already uses them; each is
    // saved to the settings as a user's choice would be.
    if (placement != Placement::Corner)
        QVERIFY(c.chooseInMenu(c.source(), {placementCaption(placement)}).isEmpty());
    if (dithering != Dithering::None)
        QVERIFY(c.chooseInMenu(c.converted(), ditheringPath(dithering)).isEmpty());
    if (invert)
        QVERIFY(c.chooseInMenu(c.source(), {QStringLiteral("Invert")}).isEmpty());
    c.load(picture);
    // Setting the level converts again with all choices in place before the three files are
    // written.
    c.slider()->setValue(level);
    c.exportData(out.filePath(QStringLiteral("window.inc")), false);
    c.exportData(out.filePath(QStringLiteral("window-rle.inc")), true);
    c.saveBitmap(out.filePath(QStringLiteral("window.bmp")));
    QVERIFY(c.warnings().isEmpty());

    // The same choices in the command-line tool's options: the level always, --grey for the
    // greyscale window, --fit or --fill for placements other than the corner, --dither with the
    // dithering's name, and --invert.
    QStringList choices{QStringLiteral("--level"), QString::number(level)};
    if (kind == ConverterKind::Greyscale)
        choices << QStringLiteral("--grey");
    if (placement == Placement::Fit)
        choices << QStringLiteral("--fit");
    if (placement == Placement::Fill)
        choices << QStringLiteral("--fill");
    if (dithering != Dithering::None)
        choices << QStringLiteral("--dither")
                << QString::fromLatin1(ditheringName(dithering).data());
    if (invert)
        choices << QStringLiteral("--invert");
    // The first run writes the plain data file and the bitmap to files; the second, with --rle and
    // no output file, gives the compressed data on its standard output, which the comparison reads
    // from `compressed.output`.
    const CliRun run = runCliProcess(
        QStringList{QStringLiteral("picture")} + choices +
        QStringList{QStringLiteral("--bmp"), out.filePath(QStringLiteral("cli.bmp")),
                    QStringLiteral("-o"), out.filePath(QStringLiteral("cli.inc")), picture});
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    const CliRun compressed =
        runCliProcess(QStringList{QStringLiteral("picture"), QStringLiteral("--rle")} + choices +
                      QStringList{picture});
    QVERIFY2(compressed.exitCode == 0, compressed.errors.constData());

    QCOMPARE(readFile(out.filePath(QStringLiteral("window.inc"))),
             readFile(out.filePath(QStringLiteral("cli.inc"))));
    QCOMPARE(readFile(out.filePath(QStringLiteral("window-rle.inc"))), compressed.output);
    QCOMPARE(readFile(out.filePath(QStringLiteral("window.bmp"))),
             readFile(out.filePath(QStringLiteral("cli.bmp"))));
}

void TestConverterWindows::zoomShowsFiveByFiveBlocksAndClosesOnAClick_data()
{
    QTest::addColumn<ConverterKind>("kind");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QPoint>("closingClick"); // in the viewer
    // The viewer is 657 × 337 with the zoomed image at (8, 8, 640, 320), so (300, 200) lies on the
    // image and (650, 330) beside it, inside the viewer.
    const QPoint onImage(300, 200);
    const QPoint besideImage(650, 330);
    QTest::newRow("bw picUnchanged")
        << ConverterKind::BlackWhite << "picUnchanged" << true << onImage;
    QTest::newRow("bw picConvert")
        << ConverterKind::BlackWhite << "picConvert" << true << besideImage;
    QTest::newRow("gs picUnchanged")
        << ConverterKind::Greyscale << "picUnchanged" << true << besideImage;
    QTest::newRow("gs picConverted")
        << ConverterKind::Greyscale << "picConverted" << true << onImage;
    // With nothing loaded, the blank preview is zoomed, and the closing click at (3, 3) lands in
    // the margin.
    QTest::newRow("bw blank picConvert")
        << ConverterKind::BlackWhite << "picConvert" << false << QPoint(3, 3);
}

void TestConverterWindows::zoomShowsFiveByFiveBlocksAndClosesOnAClick()
{
    QFETCH(ConverterKind, kind);
    QFETCH(QString, preview);
    QFETCH(bool, loaded);
    QFETCH(QPoint, closingClick);
    Converter c(kind);
    if (loaded) {
        // Every colour of the greyscale result, and a different one in each pixel
        // of the source.
        c.load(writePicture(m_dir, QStringLiteral("zoom.bmp"), rampPicture()));
    }
    auto* area = c.control<DrawingArea>(preview.toLatin1().constData());
    // Taken before the viewer opens, for comparing both the zoomed pixels and the preview after
    // the viewer closes.
    const QImage expected = area->takeImage();

    QString title;
    QSize size;
    QRect imageRect;
    bool modalOverConverter = false;
    QImage shown;
    bool closedByClick = false;
    const bool opened = withModalWindow(
        [&] {
            // A left click on a preview opens the viewer modally, so withModalWindow's timer runs
            // the checks inside its event loop.
            QTest::mouseClick(area, Qt::LeftButton, {}, {60, 30});
        },
        [&](QWidget* viewer) {
            title = viewer->windowTitle();
            size = viewer->size();
            modalOverConverter = viewer->objectName() == "frmZoom" && viewer->isModal() &&
                                 viewer->parentWidget() == c.window.get();
            QWidget* image = viewer->findChild<QWidget*>(QStringLiteral("imgZoom"));
            imageRect = image->geometry();
            // grab() renders the image widget as it is shown.
            shown = image->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The converter takes no input meanwhile.
            QTest::mouseClick(c.window->windowHandle(), Qt::LeftButton, {},
                              c.control("cmdLoad")->geometry().center());
            QTest::mouseClick(viewer->windowHandle(), Qt::LeftButton, {}, closingClick);
            QCoreApplication::processEvents();
            // The viewer must be hidden by the click alone, wherever inside it the click lands.
            closedByClick = !viewer->isVisible();
        });
    QVERIFY(opened);
    QCOMPARE(title, QStringLiteral("Zoom"));
    QCOMPARE(size, QSize(657, 337));
    QVERIFY(modalOverConverter);
    QCOMPARE(imageRect, QRect(8, 8, 640, 320));
    QCOMPARE(shown.size(), QSize(640, 320));
    // Each preview pixel becomes a 5 × 5 block: zoomed pixel (7, 12) must equal preview pixel (1,
    // 2), and 640 × 320 covers the 128 × 64 preview exactly.
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 640; ++x)
            if (shown.pixel(x, y) != expected.pixel(x / 5, y / 5))
                QFAIL(qPrintable(QStringLiteral("zoomed pixel (%1, %2) differs").arg(x).arg(y)));
    QVERIFY(closedByClick);
    // With a picture, the only request is the load's; the click on cmdLoad while the viewer was up
    // added none.
    QCOMPARE(c.dialog.requests.size(), loaded ? 1 : 0); // the blocked click opened nothing
    QCOMPARE(c.control<DrawingArea>(preview.toLatin1().constData())->takeImage(), expected);
}

// QTEST_MAIN builds the application object the widgets need and runs every slot; the .moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestConverterWindows)
#include "tst_converter_windows.moc"
