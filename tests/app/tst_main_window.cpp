// The tool chooser: its layout, its six entries, opening tools modally, and
// the picture named on the command line.

#include "app/main_window.h"
#include "app/start_options.h"
#include "converters/picture_converter.h"
#include "support/picture_bytes.h"
#include "ui/drawing_area.h"
#include "ui/window_font.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Looks the chooser's list up by its object name on each call; findChild returns null when no
// child bears that name.
QListWidget* list(MainWindow& window)
{
    return window.findChild<QListWidget*>(QStringLiteral("lstSelect"));
}

// A user's double-click: the first press selects what lies under the pointer,
// then the double-click arrives. (QTest's double-click alone sends no press.)
void doubleClickList(MainWindow& window, QPoint at)
{
    QTest::mouseClick(list(window)->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list(window)->viewport(), Qt::LeftButton, {}, at);
}

QPoint entryCentre(MainWindow& window, int row)
{
    // The centre of the entry's rectangle in viewport coordinates, which is where the mouse
    // helpers aim, since they send their events to the viewport.
    return list(window)->visualItemRect(list(window)->item(row)).center();
}

// Runs `whileOpen` on the modal window that `open` brings up, then closes it.
// Returns the object name of that window, or an empty string if none opened.
QString withModalWindow(const std::function<void()>& open,
                        const std::function<void(QWidget*)>& whileOpen = {})
{
    QString seen;
    // Queued before open() runs, so it fires in the next event loop that runs: inside the modal
    // window's own loop if open() blocks there, or at the processEvents call below if it does not.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        seen = modal->objectName();
        if (whileOpen)
            whileOpen(modal);
        // Closing the window is what lets a blocking open() return.
        modal->close();
    });
    open();
    // When open() brings up no modal window, this runs the queued timer, which finds none and
    // leaves seen empty. It also makes the timer fire before seen, which it captures by reference,
    // goes out of scope.
    QCoreApplication::processEvents();
    return seen;
}

// Calls `look` with the modal window on top every few milliseconds while `open`
// runs, as a user watches the screen; `look` closes each window once it has
// seen what it waits for. After ten seconds every window still up is closed
// and `timedOut` says so, so that a window that never gets its picture fails
// the test rather than hanging it.
void watchModalWindows(const std::function<void()>& open, const std::function<void(QWidget*)>& look,
                       bool* timedOut)
{
    QElapsedTimer clock;
    clock.start();
    // The poll ticks inside every nested event loop that open() enters, so it sees the converter
    // and then any message box shown over it.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Checked before look, so once ten seconds have passed each tick closes the window on top,
        // one per tick, until open() returns.
        if (clock.elapsed() > 10000) {
            *timedOut = true;
            modal->close();
            return;
        }
        look(modal);
    });
    *timedOut = false;
    // Started just before open() and stopped as soon as it returns, so look runs only while open()
    // is in progress.
    poll.start();
    open();
    poll.stop();
}

// The converter's path box; empty for any other window.
QString sourcePath(QWidget* converter)
{
    // Null for a window without a txtSource box, such as a message box or a sprite editor, hence
    // the empty string.
    const auto* box = converter->findChild<QLineEdit*>(QStringLiteral("txtSource"));
    return box ? box->text() : QString();
}

// The path as `dotwright PATH` hands it to the main window.
QString pictureArgument(const QString& path)
{
    // Goes through the same argument parsing as the real program, so the path reaches openPicture
    // made absolute. A refusal ends the whole test run through qFatal rather than failing one
    // test.
    const StartOptions options = parseStartArguments({QStringLiteral("dotwright"), path});
    if (options.action != StartOptions::Action::Run)
        qFatal("dotwright %s refused: %s", qPrintable(path), qPrintable(options.error));
    return options.picture;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so every window the tests create is built after
    // installWindowFont.
    void initTestCase() { installWindowFont(); }
    void windowMatchesItsDescription();
    void listHoldsTheSixToolsInOrder();
    void toolIconsAreDistinct();
    void doubleClickOpensTheSelectedTool_data();
    void doubleClickOpensTheSelectedTool();
    void doubleClickActsOnTheSelectionNotThePoint();
    void nothingOpensWithoutASelection();
    void enterOpensTheSelectedTool();
    void mainWindowTakesNoInputWhileAToolIsOpen();
    void reopenedToolStartsAfresh();
    void exitClosesTheProgram();
    void pictureArgumentOpensTheConverterWithItLoaded();
    void unreadablePictureArgumentGivesTheLoadMessage();
};

void TestMainWindow::windowMatchesItsDescription()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.objectName(), QStringLiteral("frmMain"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Dotwright"));
    QCOMPARE(window.size(), QSize(225, 305));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(!window.windowIcon().isNull());

    const auto* label = window.findChild<QLabel*>(QStringLiteral("lblTool"));
    QCOMPARE(label->text(), QStringLiteral("Which tool do you want do use?"));
    QCOMPARE(label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // The margins add up to the fixed size. Across, 8 + 209 + 8 = 225. Down, the list ends at 32 +
    // 217 = 249, and the bottom row ends at 256 + 41 = 297, leaving 8 to 305.
    QCOMPARE(label->geometry(), QRect(8, 8, 209, 17));
    QCOMPARE(list(window)->geometry(), QRect(8, 32, 209, 217));
    const auto* logo = window.findChild<QLabel*>(QStringLiteral("Picture1"));
    QCOMPARE(logo->geometry(), QRect(8, 256, 89, 41));
    QCOMPARE(logo->pixmap().size(), QSize(89, 41));
    const auto* exit = window.findChild<QPushButton*>(QStringLiteral("cmdExit"));
    // The button starts 7 pixels after the logo (8 + 89 + 7 = 104) and ends at 104 + 113 = 217,
    // level with the list's right edge.
    QCOMPARE(exit->geometry(), QRect(104, 256, 113, 41));
    QCOMPARE(exit->text(), QStringLiteral("Exit"));
    QCOMPARE(QApplication::focusWidget(), list(window)); // first in the tab order
}

void TestMainWindow::listHoldsTheSixToolsInOrder()
{
    MainWindow window;
    const QStringList texts = {"Sprite B&W",        "Sprite Greyscale",
                               "Masked Sprite B&W", "Masked Sprite Greyscale",
                               "Picture B&W",       "Picture Greyscale"};
    const QStringList keys = {"SpriteEditorBW",  "SpriteEditorGS",     "SpriteEditorBWm",
                              "SpriteEditorGSm", "PictureConverterBW", "PictureConverterGS"};
    QCOMPARE(list(window)->count(), 6);
    QCOMPARE(list(window)->viewMode(), QListView::IconMode);
    QCOMPARE(list(window)->iconSize(), QSize(32, 32));
    for (int row = 0; row < 6; ++row) {
        const QListWidgetItem* item = list(window)->item(row);
        QCOMPARE(item->text(), texts.at(row));
        // Each entry carries its tool number, counted from 1, under UserRole and a key string
        // under UserRole + 1. Row 0 holds 1 and SpriteEditorBW.
        QCOMPARE(item->data(Qt::UserRole).toInt(), row + 1);
        QCOMPARE(item->data(Qt::UserRole + 1).toString(), keys.at(row));
        QCOMPARE(item->icon().pixmap(32, 32).size(), QSize(32, 32));
    }
}

void TestMainWindow::toolIconsAreDistinct()
{
    MainWindow window;
    QList<QImage> icons;
    for (int row = 0; row < 6; ++row) {
        const QImage icon = list(window)->item(row)->icon().pixmap(32, 32).toImage();
        // Only fully opaque pixels count toward the 16-colour limit, so transparent and partly
        // transparent edge pixels are left out.
        QSet<QRgb> palette;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (qAlpha(icon.pixel(x, y)) == 255)
                    palette.insert(icon.pixel(x, y));
        QVERIFY2(palette.size() <= 16, "icons keep to 16 colours");
        // Each icon is compared with every earlier one, so the six icons make 5 + 4 + 3 + 2 + 1 =
        // 15 comparisons, and any two identical icons fail.
        for (const QImage& earlier : icons)
            QVERIFY(icon != earlier);
        icons.append(icon);
    }
}

void TestMainWindow::doubleClickOpensTheSelectedTool_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("window");
    QTest::newRow("Sprite B&W") << 0 << "frmSprBW";
    QTest::newRow("Sprite Greyscale") << 1 << "frmSprGS";
    QTest::newRow("Masked Sprite B&W") << 2 << "frmSprBWm";
    QTest::newRow("Masked Sprite Greyscale") << 3 << "frmSprGSm";
    QTest::newRow("Picture B&W") << 4 << "frmPicBW";
    QTest::newRow("Picture Greyscale") << 5 << "frmPicGS";
}

void TestMainWindow::doubleClickOpensTheSelectedTool()
{
    QFETCH(int, row);
    QFETCH(QString, window);
    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    bool modalOverMain = false;
    const QString opened = withModalWindow(
        [&] { doubleClickList(main, entryCentre(main, row)); },
        [&](QWidget* tool) { modalOverMain = tool->isModal() && tool->parentWidget() == &main; });
    QCOMPARE(opened, window);
    QVERIFY(modalOverMain);
}

void TestMainWindow::doubleClickActsOnTheSelectionNotThePoint()
{
    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    list(main)->setCurrentRow(1);
    // The double-click event lands on entry 4, but entry 2 is the one selected.
    const QPoint onEntry4 = entryCentre(main, 3);
    const QString opened = withModalWindow(
        [&] { QTest::mouseDClick(list(main)->viewport(), Qt::LeftButton, {}, onEntry4); });
    // frmSprGS belongs to row 1, the selected row. The row under the pointer, row 3, would have
    // opened frmSprGSm.
    QCOMPARE(opened, QStringLiteral("frmSprGS"));
}

void TestMainWindow::nothingOpensWithoutASelection()
{
    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    list(main)->clearSelection();
    // A point three pixels in from the viewport's bottom-right corner, past the six entries. The
    // next line checks that no entry lies there before the test relies on it.
    const QPoint empty(list(main)->viewport()->width() - 3, list(main)->viewport()->height() - 3);
    QVERIFY(!list(main)->itemAt(empty));
    QCOMPARE(withModalWindow([&] { doubleClickList(main, empty); }), QString());
    // The press on empty space must not select anything either.
    QVERIFY(list(main)->selectedItems().isEmpty());
}

void TestMainWindow::enterOpensTheSelectedTool()
{
    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Chosen with the arrow keys, opened with Return or the keypad's Enter.
    list(main)->setCurrentRow(0);
    // Two Right presses from row 0 must end on row 2, whose window is frmSprBWm. Both Return and
    // the keypad's Enter then open that same window.
    QTest::keyClick(list(main), Qt::Key_Right);
    QTest::keyClick(list(main), Qt::Key_Right);
    QCOMPARE(withModalWindow([&] { QTest::keyClick(list(main), Qt::Key_Return); }),
             QStringLiteral("frmSprBWm"));
    QCOMPARE(
        withModalWindow([&] { QTest::keyClick(list(main), Qt::Key_Enter, Qt::KeypadModifier); }),
        QStringLiteral("frmSprBWm"));
    // clearSelection keeps the current row, so this checks that opening follows the selection and
    // not the current item.
    list(main)->clearSelection();
    QCOMPARE(withModalWindow([&] { QTest::keyClick(list(main), Qt::Key_Return); }), QString());
}

void TestMainWindow::mainWindowTakesNoInputWhileAToolIsOpen()
{
    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    bool opened = false;
    bool stillShown = false;
    withModalWindow([&] { doubleClickList(main, entryCentre(main, 0)); },
                    [&](QWidget*) {
                        opened = true;
                        // Through the window system, where modal blocking happens.
                        const auto* exit = main.findChild<QPushButton*>(QStringLiteral("cmdExit"));
                        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {},
                                          exit->geometry().center());
                        // Delivers the click, or lets modal blocking drop it, before the main
                        // window's visibility is read.
                        QCoreApplication::processEvents();
                        stillShown = main.isVisible();
                    });
    QVERIFY(opened);
    QVERIFY(stillShown);
    QVERIFY(main.isVisible());
}

void TestMainWindow::reopenedToolStartsAfresh()
{
    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // The tool behind the first entry. Its pointer is kept to show, at the end, that reopening
    // reuses the same object.
    Tool* first = main.tool(1);
    QString textBeforeClose;
    withModalWindow(
        [&] { doubleClickList(main, entryCentre(main, 0)); },
        [&](QWidget* tool) {
            auto* canvas = tool->findChild<DrawingArea*>(QStringLiteral("picSprite"));
            // A click at (10, 10) on the sprite sets a pixel, which the code text shows as a set
            // bit.
            QTest::mouseClick(canvas, Qt::LeftButton, {}, {10, 10});
            textBeforeClose =
                tool->findChild<QPlainTextEdit*>(QStringLiteral("txtCode"))->toPlainText();
        });
    // The set pixel shows as the leading bit of a binary byte.
    QVERIFY(textBeforeClose.contains(QLatin1String("%10000000")));
    QString textAfterReopen;
    withModalWindow(
        [&] { doubleClickList(main, entryCentre(main, 0)); },
        [&](QWidget* tool) {
            textAfterReopen =
                tool->findChild<QPlainTextEdit*>(QStringLiteral("txtCode"))->toPlainText();
        });
    // No digit 1 anywhere in the reopened code means every bit is clear, so the drawn pixel did
    // not carry over.
    QVERIFY(!textAfterReopen.contains(QLatin1Char('1')));
    QCOMPARE(main.tool(1), first); // the same tool object, a fresh window
}

void TestMainWindow::exitClosesTheProgram()
{
    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("cmdExit")), Qt::LeftButton);
    // Only visibility is checked; the event loop is not running here, so nothing quits the
    // process.
    QVERIFY(!main.isVisible());
}

void TestMainWindow::pictureArgumentOpensTheConverterWithItLoaded()
{
    // Black on the left, white on the right, and one grey that the slider's
    // default of 50 turns black: the conversion, not just the copy, must show.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("title.png"));
    // 160x80 pixels: columns 0 to 63 black, 64 to 95 grey (40, 40, 40), and 96 to 159 white.
    QImage picture(160, 80, QImage::Format_RGB32);
    picture.fill(qRgb(255, 255, 255));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < 96; ++x)
            picture.setPixel(x, y, x < 64 ? qRgb(0, 0, 0) : qRgb(40, 40, 40));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encode(picture, "png"));
    file.close();

    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QString name;
    QString shownPath;
    bool modalOverMain = false;
    QImage source;
    QImage converted;
    QString unexpectedMessage;
    bool timedOut = false;
    watchModalWindows(
        [&] { main.openPicture(pictureArgument(path)); },
        [&](QWidget* modal) {
            // A message box here means the load failed. Its text is recorded for the check below
            // and the box is closed, so open() can still return.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                unexpectedMessage = box->text();
                box->close();
                return;
            }
            // The path shows at once; the picture once it has been read.
            auto* converter = qobject_cast<PictureConverter*>(modal);
            // Keeps waiting, tick after tick, while the path box is empty, the window is not the
            // converter, or the picture is still being read.
            if (sourcePath(modal).isEmpty() || converter == nullptr || converter->loading())
                return;
            name = modal->objectName();
            shownPath = sourcePath(modal);
            modalOverMain = modal->isModal() && modal->parentWidget() == &main;
            source = modal->findChild<DrawingArea*>(QStringLiteral("picUnchanged"))->takeImage();
            converted = modal->findChild<DrawingArea*>(QStringLiteral("picConvert"))->takeImage();
            modal->close();
        },
        &timedOut);
    QCOMPARE(unexpectedMessage, QString());
    QVERIFY(!timedOut);
    QCOMPARE(name, QStringLiteral("frmPicBW"));
    QVERIFY(modalOverMain);
    QCOMPARE(shownPath, path);
    // The source view is 128x64, smaller than the 160x80 file. The checked points (10, 10), (80,
    // 10) and (120, 60) fall in the black, grey and white bands.
    QCOMPARE(source.size(), QSize(128, 64));
    QCOMPARE(source.pixel(10, 10), qRgb(0, 0, 0));
    QCOMPARE(source.pixel(80, 10), qRgb(40, 40, 40));
    QCOMPARE(source.pixel(120, 60), qRgb(255, 255, 255));
    // The grey at (80, 10) has turned black at the slider's default level, while white stays
    // white.
    QCOMPARE(converted.pixel(80, 10), qRgb(0, 0, 0));
    QCOMPARE(converted.pixel(120, 60), qRgb(255, 255, 255));
}

void TestMainWindow::unreadablePictureArgumentGivesTheLoadMessage()
{
    QTemporaryDir folder;
    // The name lies inside an existing temporary folder but is never written, so reading it must
    // fail.
    const QString missing = folder.filePath(QStringLiteral("gone.png"));
    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QString message;
    QString messageOwner;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString convertedAfterMessage;
    QString pathAfterMessage;
    bool timedOut = false;
    watchModalWindows([&] { main.openPicture(pictureArgument(missing)); },
                      [&](QWidget* modal) {
                          if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                              message = box->text();
                              icon = box->icon();
                              // The box's owner is the converter, which is why its object name is
                              // frmPicBW.
                              messageOwner = box->parentWidget()->objectName();
                              box->close();
                          } else if (!message.isEmpty()) {
                              convertedAfterMessage = modal->objectName();
                              pathAfterMessage = sourcePath(modal);
                              modal->close();
                          }
                      },
                      &timedOut);
    QVERIFY(!timedOut);
    // The warning comes over the converter, which stays open, empty, once it
    // is dismissed, as after a failed Load picture.
    QVERIFY2(message.startsWith(QStringLiteral("Cannot load %1: ").arg(missing)),
             qPrintable(message));
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(messageOwner, QStringLiteral("frmPicBW"));
    QCOMPARE(convertedAfterMessage, QStringLiteral("frmPicBW"));
    QCOMPARE(pathAfterMessage, QString());
}

// QTEST_MAIN creates the QApplication that the widgets need, then runs the slots in declaration
// order.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
