// The four sprite editor windows, driven with the mouse and keyboard as a user would.

#include "editors/sprite_editor.h"
#include "support/fake_message_box.h"
#include "support/silent_fifo.h"
#include "ui/clipboard.h"
#include "ui/drawing_area.h"
#include "ui/window_font.h"

#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Drives each of the four sprite editor windows through their real widgets with simulated mouse,
// keyboard and drag-and-drop events, then checks what the canvas, preview, code box, pens and
// clipboard show. The Editor helper opens one window per test with its own fake clipboard and fake
// message box. It finds controls by object name and turns sprite cells and unit coordinates into
// canvas pixels. emptyText and swatchesOf give the expected empty code and swatch order for each
// kind. Most tests change the sprite and then read the result back through cell(), text() or the
// parser readSpriteCode, so drawing, writing and reading are checked against each other.
// Data-driven tests key their rows by SpriteKind, and this declaration lets the test framework
// store and fetch that type.
Q_DECLARE_METATYPE(SpriteKind)

namespace {

// The sentence that opens every help label; the two masked editors append one more sentence about
// the mask colour, as the window description rows show.
const QString commonHelp = QStringLiteral(
    "The \"Copy\"-Button copies the Sprite-Code to the clipboard. If you manually change the "
    "textbox, double-click it to actualize the view.");

QString emptyText(SpriteKind kind)
{
    const QString zeros = QStringLiteral("\r\n.db %00000000").repeated(8);
    const QString ones = QStringLiteral("\r\n.db %11111111").repeated(8);
    switch (kind) {
    case SpriteKind::BlackWhite:
        return QStringLiteral(";Bitmap") + zeros;
    case SpriteKind::Greyscale:
        return QStringLiteral(";Light Layer") + zeros + QStringLiteral("\r\n\r\n;Dark Layer") +
               zeros;
    case SpriteKind::BlackWhiteMasked:
        return QStringLiteral(";Bitmap") + zeros + QStringLiteral("\r\n\r\n;Mask Layer") + ones;
    case SpriteKind::GreyscaleMasked:
        return QStringLiteral(";Light Layer") + zeros + QStringLiteral("\r\n\r\n;Dark Layer") +
               zeros + QStringLiteral("\r\n\r\n;Mask Layer") + ones;
    }
    // Reached only for a value outside the four kinds, because every case in the switch returns.
    return {};
}

// The four editors, one row each, named by their windows.
void addEditorRows()
{
    // Every row-sharing test fetches its kind from this column; the row names are the windows'
    // object names, so a failure names the window it happened in.
    QTest::addColumn<SpriteKind>("kind");
    QTest::newRow("frmSprBW") << SpriteKind::BlackWhite;
    QTest::newRow("frmSprGS") << SpriteKind::Greyscale;
    QTest::newRow("frmSprBWm") << SpriteKind::BlackWhiteMasked;
    QTest::newRow("frmSprGSm") << SpriteKind::GreyscaleMasked;
}

// The swatches of each editor, from the top.
QStringList swatchesOf(SpriteKind kind)
{
    // The black-and-white editor has no swatches, only its two mouse-button pens, so it breaks out
    // to the empty list. everyColourReadsBackAsPainted takes that empty list as its cue to paint
    // with both buttons instead.
    switch (kind) {
    case SpriteKind::BlackWhite:
        break;
    case SpriteKind::Greyscale:
        return {"picWhite", "picLight", "picDark", "picBlack"};
    case SpriteKind::BlackWhiteMasked:
        return {"picWhite", "picBlack", "picMask"};
    case SpriteKind::GreyscaleMasked:
        return {"picWhite", "picLight", "picDark", "picBlack", "picMask"};
    }
    return {};
}

// Keeps what Copy puts on the clipboard, in order.
class FakeClipboard : public Clipboard
{
public:
    // Appends instead of replacing, so a test can count Copy presses and compare every text in
    // order, an empty one included, without touching the system clipboard.
    void setText(const QString& text) override { texts.append(text); }
    QStringList texts;
};

// An open editor window, as the tool opens it, with the tool's layer bits.
class Editor
{
public:
    // With no bits given, the window works on m_ownBits; a test passes its own SpriteLayers to let
    // windows opened one after another share the tool's layer bits. The window is shown and
    // activated, and the constructor waits until it really is the active window, because the
    // shortcut, access-key and focus checks need the keyboard to reach it.
    explicit Editor(SpriteKind kind, SpriteLayers* bits = nullptr)
        : kind(kind), m_bits(bits ? bits : &m_ownBits),
          window(std::make_unique<SpriteEditor>(spriteVariant(kind), *m_bits, clipboard, messages,
                                                nullptr))
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // Looks up a descendant of the window by object name and casts it to T. The result is null
    // when no such child exists or it is not a T, which lets tests check that a control is absent.
    template<typename T = QWidget> T* control(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    DrawingArea* canvas() const { return control<DrawingArea>("picSprite"); }
    DrawingArea* preview() const { return control<DrawingArea>("picPreview"); }
    QPlainTextEdit* code() const { return control<QPlainTextEdit>("txtCode"); }
    // The code box's text with its line breaks as the editor wrote them.
    QString text() const { return code()->toPlainText().replace(u'\n', QStringLiteral("\r\n")); }

    // Tests speak in sprite units, ten per cell, while the 200-pixel canvas gives each of its
    // eight cells 25 pixels, hence the factor 2.5. Example: units (25, 15), the middle of cell (2,
    // 1), become pixels (63, 38), because qRound takes 62.5 and 37.5 upward.
    static QPoint pixelOf(double unitX, double unitY)
    {
        return {qRound(unitX * 2.5), qRound(unitY * 2.5)};
    }
    // The event goes straight to the canvas widget, not through the window system, so it cannot
    // land on another control. The positions it uses are canvas-local.
    void press(Qt::MouseButton button, double x, double y)
    {
        QTest::mousePress(canvas(), button, {}, pixelOf(x, y));
    }
    // A move sent straight to the canvas; whether it paints depends on which buttons the canvas
    // believes are held from earlier presses.
    void move(double x, double y) { QTest::mouseMove(canvas(), pixelOf(x, y)); }
    void release(Qt::MouseButton button, double x, double y)
    {
        QTest::mouseRelease(canvas(), button, {}, pixelOf(x, y));
    }
    // Press and release at the middle of a cell, so rounding never pushes the point onto a
    // boundary. For cell (3, 0) that is units (35, 5), pixels (88, 13). The release is what makes
    // the editor rewrite its code text.
    void paint(Qt::MouseButton button, int cellX, int cellY)
    {
        press(button, cellX * 10 + 5, cellY * 10 + 5);
        release(button, cellX * 10 + 5, cellY * 10 + 5);
    }
    // The colour of a sprite pixel as the canvas shows it, at the middle of its cell.
    Colour cell(int x, int y) const { return canvas()->readPoint({x * 10 + 5.0, y * 10 + 5.0}); }
    // Only replaces the text; the sprite stays as it was until doubleClickCode asks the editor to
    // read it.
    void setCode(const QString& text) { code()->setPlainText(text); }
    // A plain text edit takes its mouse events on the viewport, so the double-click is sent there,
    // near its top-left corner.
    void doubleClickCode() { QTest::mouseDClick(code()->viewport(), Qt::LeftButton, {}, {5, 5}); }
    void click(const char* button)
    {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }
    // Clicks the middle of a 25-pixel swatch, so press and release both land on the same swatch.
    void releaseOnSwatch(const char* swatch, Qt::MouseButton button)
    {
        QTest::mouseClick(control(swatch), button, {}, {12, 12});
    }
    // The pen swatches show their colour as background; reading it avoids grabbing pixels.
    Colour pen(const char* name) const { return control<DrawingArea>(name)->backColor(); }
    // A key pressed wherever the keyboard focus is, as a user presses it.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // Sent to whichever widget holds focus, so the same key can reach the canvas, a button or
        // the code box, depending on where the test left the focus.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window.get(), key, modifiers);
    }
    // The canvas gets the keyboard with any click; the middle button paints nothing.
    void focusCanvas() { paint(Qt::MiddleButton, 0, 0); }
    // A file dragged from a file manager and let go over `target`; unless
    // told not to, waits until the picture has been read.
    static void drop(QWidget* target, const QString& path, bool waitForPicture = true)
    {
        // One local file URL, the form a file manager offers when dragging a file.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // The enter event comes before the drop, giving the target the same sequence a real drag
        // would.
        QDragEnterEvent enter({5, 5}, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &dropped);
        // The picture is read off the window's thread.
        auto* editor = qobject_cast<SpriteEditor*>(target->window());
        QVERIFY(editor != nullptr);
        // Pipes that never deliver data pass false; any other drop waits up to ten seconds until
        // loading() reports that reading has finished.
        if (waitForPicture)
            QVERIFY(QTest::qWaitFor([editor] { return !editor->loading(); }, 10000));
    }
    // The sprite that the code box's text describes, read as the editor reads it.
    std::optional<SpriteColours> textSprite() const
    {
        // Reads the box as it stands, without the CR LF conversion text() applies, and hands the
        // Latin-1 bytes to the same parser the editor uses.
        const QByteArray written = code()->toPlainText().toLatin1();
        return readSpriteCode(kind, std::string_view(written.data(), written.size()));
    }
    SpriteColours cells() const
    {
        // Row-major, index y * 8 + x: index 10 is cell (2, 1), index 63 is cell (7, 7).
        SpriteColours shown;
        for (int i = 0; i < 64; ++i)
            shown[std::size_t(i)] = cell(i % 8, i / 8);
        return shown;
    }

    // The kind the window was opened as; textSprite reads the code with the same kind.
    SpriteKind kind;
    SpriteLayers m_ownBits;
    // Points either at m_ownBits or at bits the test owns, which must outlive this Editor.
    SpriteLayers* m_bits;
    // The clipboard and message box are declared before the window, so they exist when the
    // SpriteEditor is built with references to them and are destroyed only after it.
    FakeClipboard clipboard;
    FakeMessageBox messages;
    // Declared last, so it is destroyed first and the window goes away while everything it refers
    // to still exists.
    std::unique_ptr<SpriteEditor> window;
};

} // namespace

// The test framework runs these private slots in declaration order. Each slot ending in _data
// fills rows for the slot of the same name without the suffix, which then runs once per row.
class TestSpriteEditor : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so every window opened later is built after it.
    void initTestCase() { installWindowFont(); }
    // Each test starts from an empty system clipboard, so a paste or a clipboard check never sees
    // text left by an earlier test.
    void init() { QGuiApplication::clipboard()->clear(); }

    void windowsMatchTheirDescription_data();
    void windowsMatchTheirDescription();
    void controlsSitAtTheirPlaces_data();
    void controlsSitAtTheirPlaces();
    void sizeRowOnlyShowsEightByEight();
    void swatchesShowExactColours();

    void opensWithTheEmptySpriteAndInitialPens_data() { addEditorRows(); }
    void opensWithTheEmptySpriteAndInitialPens();
    void pressOnACellBoundaryBelongsToTheNextCell();
    void buttonsPaintOnlyAlone();
    void middleClickPaintsNothingButRewritesTheText();
    void handEditsVanishAtTheNextRelease();
    void dragPaintsTheCellsUnderReportedPositions();
    void positionsOutsideTheCanvasPaintNothing_data() { addEditorRows(); }
    void positionsOutsideTheCanvasPaintNothing();
    void clearEmptiesBothViewsAndKeepsThePens();
    void paintedCellsShowAGridLineReadBackCellsDoNot();
    void doubleClickReadsTheTextAndLeavesIt();
    void tooFewDigitsChangeNothing();
    void copyPutsCrLfTextOnTheClipboard();
    void everyLineBreakBecomesCrLf();
    void systemClipboardHoldsPlainTextOnly();
    void hugePastedTextsReadBack_data();
    void hugePastedTextsReadBack();

    void swatchesSetThePens();
    void pressOnOneSwatchReleaseOnAnother();
    void bothPensMayHoldTheSameColour();
    void everyColourReadsBackAsPainted_data() { addEditorRows(); }
    void everyColourReadsBackAsPainted();
    void otherKindsTextsFollowTheReaderRules();
    void unrecognisedColoursKeepTheirBits();

    void undoAndRedoWalkTheChanges();
    void codeBoxKeepsItsOwnKeys();
    void keysEditTheSprite_data();
    void keysEditTheSprite();
    void invertKeepsMaskedPixels();
    void droppedPictureBecomesTheSprite();
    void droppedFileThatCannotBeRead();
    void droppedPipeKeepsTheEditorResponsive();
};

// A window's size is compared three times, as its size, minimum and maximum, so the rows also pin
// each window as not resizable. Only the masked editors' help adds a sentence, and only the
// unmasked editors carry a window icon.
void TestSpriteEditor::windowsMatchTheirDescription_data()
{
    QTest::addColumn<SpriteKind>("kind");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("help");
    QTest::addColumn<bool>("hasIcon");
    QTest::newRow("frmSprBW") << SpriteKind::BlackWhite << "frmSprBW"
                              << "Sprite-Editor for Black&White Sprites" << QSize(450, 246)
                              << commonHelp << true;
    QTest::newRow("frmSprGS") << SpriteKind::Greyscale << "frmSprGS"
                              << "Sprite-Editor for Greyscale Sprites" << QSize(424, 286)
                              << commonHelp << true;
    QTest::newRow("frmSprBWm") << SpriteKind::BlackWhiteMasked << "frmSprBWm"
                               << "Sprite-Editor for Black&White Sprites with Mask"
                               << QSize(473, 289)
                               << commonHelp + " The third color (orange) indicates a masked pixel."
                               << false;
    QTest::newRow("frmSprGSm") << SpriteKind::GreyscaleMasked << "frmSprGSm"
                               << "Sprite-Editor for Greyscale Sprites with Mask" << QSize(417, 409)
                               << commonHelp + " The fifth color (orange) indicates a masked pixel."
                               << false;
}

void TestSpriteEditor::windowsMatchTheirDescription()
{
    QFETCH(SpriteKind, kind);
    QFETCH(QString, objectName);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(QString, help);
    QFETCH(bool, hasIcon);
    Editor editor(kind);
    QCOMPARE(editor.window->objectName(), objectName);
    QCOMPARE(editor.window->windowTitle(), title);
    QCOMPARE(editor.window->size(), size);
    QCOMPARE(editor.window->minimumSize(), size);
    QCOMPARE(editor.window->maximumSize(), size);
    QCOMPARE(editor.control<QLabel>("lblHelp")->text(), help);
    QVERIFY(editor.control<QLabel>("lblHelp")->wordWrap());
    // Compares whether an icon is set, not which one.
    QCOMPARE(!editor.window->windowIcon().isNull(), hasIcon);
    QCOMPARE(editor.control<QPushButton>("cmdClipboard")->text(), QStringLiteral("C&opy"));
    QCOMPARE(editor.control<QPushButton>("cmdClear")->text(), QStringLiteral("&Clear"));
    // Neither scroll bar shows, even for texts longer than the box, as the huge paste test relies
    // on.
    QCOMPARE(editor.code()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(editor.code()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // The access keys work: Alt+C clears (a button's access key clicks it after a
    // short visible press).
    editor.setCode(QStringLiteral("edited"));
    // Alt+C is the access key of "&Clear". The clear happens only after the short press animation,
    // so QTRY_COMPARE polls instead of comparing at once.
    QTest::keyClick(editor.window.get(), Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(editor.text(), emptyText(kind));
}

void TestSpriteEditor::controlsSitAtTheirPlaces_data()
{
    QTest::addColumn<SpriteKind>("kind");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("rect");
    // One table per kind, each pairing a control name with its geometry in its parent's
    // coordinates; the prefix names the rows, as in "bw txtCode".
    const struct
    {
        SpriteKind kind;
        const char* prefix;
        std::initializer_list<std::pair<const char*, QRect>> places;
    } tables[] = {
        {SpriteKind::BlackWhite,
         "bw",
         {{"txtCode", {8, 8, 137, 137}},
          {"lblHelp", {8, 152, 137, 81}},
          {"picPreview", {152, 8, 80, 80}},
          {"picPen", {168, 96, 33, 33}},
          {"picPen2", {184, 112, 33, 33}},
          {"cmdClipboard", {152, 160, 41, 25}},
          {"cmdClear", {192, 160, 41, 25}},
          {"picSprite", {240, 8, 200, 200}},
          {"lblSize", {248, 216, 177, 17}},
          {"txtWidth", {280, 216, 33, 19}},
          {"vscWidth", {312, 216, 9, 17}},
          {"txtHeight", {344, 216, 33, 19}},
          {"vscHeight", {376, 216, 9, 17}}}},
        {SpriteKind::Greyscale,
         "gs",
         {{"txtCode", {8, 8, 113, 265}},
          {"picPreview", {128, 8, 80, 80}},
          {"picSprite", {216, 8, 200, 200}},
          {"picPen", {160, 96, 33, 33}},
          {"picPen2", {176, 112, 33, 33}},
          {"picWhite", {128, 96, 25, 25}},
          {"picLight", {128, 128, 25, 25}},
          {"picDark", {128, 160, 25, 25}},
          {"picBlack", {128, 192, 25, 25}},
          {"cmdClear", {160, 160, 49, 25}},
          {"cmdClipboard", {160, 192, 49, 25}},
          {"lblHelp", {128, 224, 289, 49}}}},
        {SpriteKind::BlackWhiteMasked,
         "bwm",
         {{"txtCode", {8, 8, 137, 273}},
          {"picPreview", {160, 8, 80, 80}},
          {"picSprite", {264, 8, 200, 200}},
          {"picPen", {192, 96, 33, 33}},
          {"picPen2", {208, 112, 33, 33}},
          {"picWhite", {160, 96, 25, 25}},
          {"picBlack", {160, 128, 25, 25}},
          {"picMask", {160, 160, 25, 25}},
          {"cmdClear", {192, 152, 57, 25}},
          {"cmdClipboard", {192, 184, 57, 25}},
          {"lblHelp", {152, 216, 313, 65}}}},
        {SpriteKind::GreyscaleMasked,
         "gsm",
         {{"txtCode", {8, 8, 105, 393}},
          {"picPreview", {120, 8, 80, 80}},
          {"picSprite", {208, 8, 200, 200}},
          {"picPen", {152, 96, 33, 33}},
          {"picPen2", {168, 112, 33, 33}},
          {"picWhite", {120, 96, 25, 25}},
          {"picLight", {120, 128, 25, 25}},
          {"picDark", {120, 160, 25, 25}},
          {"picBlack", {120, 192, 25, 25}},
          {"picMask", {120, 224, 25, 25}},
          {"cmdClear", {152, 160, 49, 25}},
          {"cmdClipboard", {152, 192, 49, 25}},
          {"lblHelp", {120, 256, 289, 145}}}},
    };
    // One row per control, so a misplaced control fails its own row instead of hiding the rest.
    for (const auto& table : tables)
        for (const auto& [name, rect] : table.places)
            QTest::addRow("%s %s", table.prefix, name)
                << table.kind << QString::fromLatin1(name) << rect;
}

void TestSpriteEditor::controlsSitAtTheirPlaces()
{
    QFETCH(SpriteKind, kind);
    QFETCH(QString, control);
    QFETCH(QRect, rect);
    Editor editor(kind);
    // A missing control fails at the QVERIFY before geometry is read from a null pointer.
    const QWidget* widget = editor.window->findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), rect);
    QVERIFY(widget->isVisible());
}

void TestSpriteEditor::sizeRowOnlyShowsEightByEight()
{
    Editor editor(SpriteKind::BlackWhite);
    // The runs of spaces leave gaps in the label where the width and height boxes sit over it: the
    // label starts at x 248, and the boxes at 280 and 344.
    QCOMPARE(editor.control<QLabel>("lblSize")->text(),
             QStringLiteral("Size:") + QString(20, u' ') + u'x' + QString(19, u' ') +
                 QStringLiteral("pixels"));
    for (const char* box : {"txtWidth", "txtHeight"}) {
        QCOMPARE(editor.control<QLineEdit>(box)->text(), QStringLiteral("8"));
        QCOMPARE(editor.control<QLineEdit>(box)->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
    // Disabled and never focusable, so the row can be neither edited nor tabbed into.
    for (const char* name : {"lblSize", "txtWidth", "vscWidth", "txtHeight", "vscHeight"}) {
        QVERIFY2(!editor.control(name)->isEnabled(), name);
        QCOMPARE(editor.control(name)->focusPolicy(), Qt::NoFocus);
    }
    // Tab never reaches the row.
    editor.code()->setFocus();
    // Ctrl+Tab, because a plain Tab in the code box would be typed as text. Ten presses cycle
    // several times through the few focusable controls, and none may land on a size box.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(!QApplication::focusWidget()->objectName().startsWith(QLatin1String("txtW")));
        QVERIFY(!QApplication::focusWidget()->objectName().startsWith(QLatin1String("txtH")));
    }
    // Typing into a box does nothing; after painting and reading back it still shows 8.
    QTest::keyClicks(editor.control("txtWidth"), QStringLiteral("16"));
    // A paint followed by a read-back is where a shown size might be refreshed; both boxes must
    // still show 8.
    editor.paint(Qt::LeftButton, 2, 2);
    editor.doubleClickCode();
    QCOMPARE(editor.control<QLineEdit>("txtWidth")->text(), QStringLiteral("8"));
    QCOMPARE(editor.control<QLineEdit>("txtHeight")->text(), QStringLiteral("8"));

    // Only the black-and-white editor has the size row; each temporary Editor opens and closes its
    // window within the loop step.
    for (SpriteKind other :
         {SpriteKind::Greyscale, SpriteKind::BlackWhiteMasked, SpriteKind::GreyscaleMasked})
        QVERIFY(!Editor(other).control("lblSize"));
}

void TestSpriteEditor::swatchesShowExactColours()
{
    Editor editor(SpriteKind::GreyscaleMasked);
    const std::pair<const char*, Colour> swatches[] = {{"picWhite", colours::white},
                                                       {"picLight", colours::lightGrey},
                                                       {"picDark", colours::darkGrey},
                                                       {"picBlack", colours::black},
                                                       {"picMask", colours::mask}};
    for (const auto& [name, colour] : swatches) {
        // Grabs the swatch as rendered on screen and compares its middle pixel with the colour's
        // red, green and blue parts, so an approximated colour would fail.
        const QImage shown = editor.control(name)->grab().toImage();
        QCOMPARE(shown.pixel(12, 12), qRgb(redOf(colour), greenOf(colour), blueOf(colour)));
    }
    // Counts every DrawingArea in the masked black-and-white window: its three swatches, the two
    // pen swatches, the canvas and the preview.
    QCOMPARE(Editor(SpriteKind::BlackWhiteMasked).window->findChildren<DrawingArea*>().size(),
             3 + 2 + 2); // three swatches, two pens, canvas and preview
}

void TestSpriteEditor::opensWithTheEmptySpriteAndInitialPens()
{
    QFETCH(SpriteKind, kind);
    // Outlives both windows, standing for the tool's layer bits across a close and a reopen.
    SpriteLayers toolBits;
    {
        // The inner block closes and destroys the first window before the second opens.
        Editor first(kind, &toolBits);
        first.paint(Qt::LeftButton, 0, 0);
        // Where swatches exist, the left pen is switched to white, so the reopen also shows that
        // pens do not carry over.
        if (first.control("picWhite"))
            first.releaseOnSwatch("picWhite", Qt::LeftButton);
        // Guards the check below: the first window must really have changed its text.
        QVERIFY(first.text() != emptyText(kind));
    }
    // Reopened: the window starts afresh, while the tool's layer bits lived on.
    Editor second(kind, &toolBits);
    // Despite the changed shared bits, the new window shows the empty sprite and pens black on the
    // left, white on the right.
    QCOMPARE(second.text(), emptyText(kind));
    QCOMPARE(second.pen("picPen"), colours::black);
    QCOMPARE(second.pen("picPen2"), colours::white);
    QCOMPARE(second.cell(0, 0), colours::white);
    QCOMPARE(second.preview()->readPoint({5, 5}), colours::white);
}

void TestSpriteEditor::pressOnACellBoundaryBelongsToTheNextCell()
{
    Editor editor(SpriteKind::BlackWhite);
    // Units (30, 0) become pixel (75, 0): cell 2 spans pixels 50 to 74 and cell 3 spans 75 to 99,
    // so the boundary pixel is cell 3's.
    editor.press(Qt::LeftButton, 30.0, 0.0);
    QCOMPARE(editor.cell(3, 0), colours::black);
    QCOMPARE(editor.cell(2, 0), colours::white);
    editor.release(Qt::LeftButton, 30.0, 0.0);
    QCOMPARE(editor.text().section(QStringLiteral("\r\n"), 1, 1), QStringLiteral(".db %00010000"));
}

void TestSpriteEditor::buttonsPaintOnlyAlone()
{
    Editor editor(SpriteKind::BlackWhite);
    // Painting happens on the press itself, before any release.
    editor.press(Qt::LeftButton, 15, 15);
    QCOMPARE(editor.cell(1, 1), colours::black);
    // The right button pressed while the left is held paints with the right pen.
    editor.press(Qt::RightButton, 15, 15);
    QCOMPARE(editor.cell(1, 1), colours::white);
    // Moving with both held paints nothing.
    editor.move(25, 15);
    editor.move(35, 25);
    QCOMPARE(editor.cell(2, 1), colours::white);
    QCOMPARE(editor.cell(3, 2), colours::white);
    // The text is rewritten only on a release, so mid-stroke it still shows the empty sprite.
    QCOMPARE(editor.text(), emptyText(SpriteKind::BlackWhite)); // not rewritten while painting
    // Releasing either button rewrites the text; the left then paints alone again.
    editor.release(Qt::RightButton, 35, 25);
    // After the right button is released, a move with only the left held paints again: units (45,
    // 45) are cell (4, 4).
    editor.move(45, 45);
    QCOMPARE(editor.cell(4, 4), colours::black);
    editor.release(Qt::LeftButton, 45, 45);
    QCOMPARE(editor.text().section(QStringLiteral("\r\n"), 5, 5), QStringLiteral(".db %00001000"));
}

void TestSpriteEditor::middleClickPaintsNothingButRewritesTheText()
{
    Editor editor(SpriteKind::BlackWhite);
    editor.setCode(QStringLiteral("typed by hand"));
    // A middle press neither paints nor rewrites the hand-typed text.
    editor.press(Qt::MiddleButton, 5, 5);
    QCOMPARE(editor.cell(0, 0), colours::white);
    QCOMPARE(editor.text(), QStringLiteral("typed by hand"));
    // The release rewrites the text from the picture, dropping the typing even though no cell
    // changed.
    editor.release(Qt::MiddleButton, 5, 5);
    QCOMPARE(editor.text(), emptyText(SpriteKind::BlackWhite));
}

void TestSpriteEditor::handEditsVanishAtTheNextRelease()
{
    Editor editor(SpriteKind::BlackWhite);
    // Sixty-four ones typed by hand but never read back; the release replaces them with the empty
    // sprite's text.
    editor.setCode(QString(64, u'1'));
    editor.paint(Qt::RightButton, 7, 7); // white on white: the picture is unchanged
    QCOMPARE(editor.text(), emptyText(SpriteKind::BlackWhite));
}

void TestSpriteEditor::dragPaintsTheCellsUnderReportedPositions()
{
    Editor editor(SpriteKind::BlackWhite);
    editor.press(Qt::LeftButton, 5, 5);
    // Only cells under reported positions are painted: unit 5 is cell 0, 25 is cell 2 and 35 is
    // cell 3.
    editor.move(25, 5); // skips cell 1: nothing is drawn between positions
    editor.move(35, 5);
    editor.release(Qt::LeftButton, 35, 5);
    QCOMPARE(editor.cell(0, 0), colours::black);
    QCOMPARE(editor.cell(1, 0), colours::white);
    QCOMPARE(editor.cell(2, 0), colours::black);
    QCOMPARE(editor.cell(3, 0), colours::black);
    // Cells 0, 2 and 3 set, cell 1 clear, giving %10110000 for row 0.
    QCOMPARE(editor.text().section(QStringLiteral("\r\n"), 1, 1), QStringLiteral(".db %10110000"));
    // The preview shows the same picture at the same unit coordinates: (25, 5) is cell (2, 0).
    QCOMPARE(editor.preview()->readPoint({25, 5}), colours::black);
}

void TestSpriteEditor::positionsOutsideTheCanvasPaintNothing()
{
    QFETCH(SpriteKind, kind);
    Editor editor(kind);
    // Through the window system, which keeps sending a drag to the canvas after
    // the pointer has left it, even beyond the window.
    QWindow* window = editor.window->windowHandle();
    // Canvas position in its parent's coordinates, used to turn canvas-local points into window
    // points.
    const QPoint origin = editor.canvas()->pos();
    // Press at the middle of cell (7, 7), painting it black.
    QTest::mousePress(window, Qt::LeftButton, {}, origin + Editor::pixelOf(75, 75));
    // Points just past each edge (x = -1, x = 200 and y = 200 on a 200-pixel canvas) and far away,
    // including very large values, none of which may paint any cell.
    const QPoint outside[] = {{-1, 100},    {-300, -300}, {200, 100},  {100, 200},
                              {5000, 5000}, {-100000, 3}, {3, 1000000}};
    for (const QPoint& p : outside)
        QTest::mouseMove(window, origin + p);
    // Back inside at the middle of cell (7, 0), which the still-held button paints.
    QTest::mouseMove(window, origin + Editor::pixelOf(75, 5)); // back inside
    // Releasing far outside paints nothing but still rewrites the text.
    QTest::mouseRelease(window, Qt::LeftButton, {}, origin + QPoint(-1000, -1000));

    // Exactly two black cells: (7, 0) painted on the way back in and (7, 7) from the press.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            QCOMPARE(editor.cell(x, y),
                     x == 7 && (y == 0 || y == 7) ? colours::black : colours::white);
    // The release wrote the text of exactly that picture.
    const QByteArray written = editor.code()->toPlainText().toLatin1();
    // Reads the written text with the editor's parser; indices 7 and 63 are cells (7, 0) and (7,
    // 7).
    const auto colours = readSpriteCode(kind, std::string_view(written.data(), written.size()));
    QVERIFY(colours);
    QCOMPARE((*colours)[7], colours::black);
    QCOMPARE((*colours)[63], colours::black);
    QCOMPARE(std::count((*colours).begin(), (*colours).end(), colours::black), 2);
}

void TestSpriteEditor::clearEmptiesBothViewsAndKeepsThePens()
{
    Editor editor(SpriteKind::Greyscale);
    // Left pen dark grey, right pen light grey, painted into cells (1, 1) and (2, 1) next.
    editor.releaseOnSwatch("picDark", Qt::LeftButton);
    editor.releaseOnSwatch("picLight", Qt::RightButton);
    editor.paint(Qt::LeftButton, 1, 1);
    editor.paint(Qt::RightButton, 2, 1);
    // Clear empties the text, canvas and preview, while both pens keep their chosen colours.
    editor.click("cmdClear");
    QCOMPARE(editor.text(), emptyText(SpriteKind::Greyscale));
    QCOMPARE(editor.cell(1, 1), colours::white);
    QCOMPARE(editor.preview()->readPoint({25, 15}), colours::white);
    QCOMPARE(editor.pen("picPen"), colours::darkGrey);
    QCOMPARE(editor.pen("picPen2"), colours::lightGrey);
}

void TestSpriteEditor::paintedCellsShowAGridLineReadBackCellsDoNot()
{
    Editor editor(SpriteKind::BlackWhite);
    editor.paint(Qt::LeftButton, 1, 1);
    editor.paint(Qt::LeftButton, 2, 1);
    // Cells 1 and 2 span pixels 25..49 and 50..74; the strip at 49 stays white.
    QImage image = editor.canvas()->takeImage();
    QCOMPARE(image.pixel(48, 30), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(49, 30), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(50, 30), qRgb(0, 0, 0));
    // The same grid line runs horizontally: pixel row 49 under cell (1, 1) is white.
    QCOMPARE(image.pixel(30, 49), qRgb(255, 255, 255));

    editor.click("cmdClear");
    // Sixty-four digits with row 1 as 01100000, setting cells (1, 1) and (2, 1).
    editor.setCode(QString(8, u'0') + QStringLiteral("01100000") + QString(48, u'0'));
    editor.doubleClickCode();
    image = editor.canvas()->takeImage();
    // Read-back cells fill their full 25 pixels, so the pixels from 25 to 74 on row 30 are all
    // black with no gap at 49.
    for (int x = 25; x < 75; ++x)
        QCOMPARE(image.pixel(x, 30), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(30, 49), qRgb(0, 0, 0));
    // (30, 50) is cell (1, 2) and (75, 30) is cell (3, 1), both outside what was read.
    QCOMPARE(image.pixel(30, 50), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(75, 30), qRgb(255, 255, 255));
}

void TestSpriteEditor::doubleClickReadsTheTextAndLeavesIt()
{
    Editor editor(SpriteKind::BlackWhite);
    // The comment line carries no 0 or 1, so the digits are the 64 that follow: digit 7 is cell
    // (7, 0) and digit 63 is cell (7, 7).
    const QString typed =
        QStringLiteral("; my sprite\n") + QString(7, u'0') + u'1' + QString(55, u'0') + u'1';
    editor.setCode(typed);
    editor.doubleClickCode();
    QCOMPARE(editor.cell(7, 0), colours::black);
    QCOMPARE(editor.cell(7, 7), colours::black);
    QCOMPARE(editor.cell(0, 0), colours::white);
    QCOMPARE(editor.preview()->readPoint({75, 75}), colours::black);
    // Reading back leaves the typed text exactly as it was, comment and newline included.
    QCOMPARE(editor.code()->toPlainText(), typed);
    // The next press and release writes the editor's own layout of the same pixels.
    editor.paint(Qt::RightButton, 3, 3);
    QCOMPARE(editor.text().section(QStringLiteral("\r\n"), 1, 1), QStringLiteral(".db %00000001"));
    QCOMPARE(editor.text().section(QStringLiteral("\r\n"), 8, 8), QStringLiteral(".db %00000001"));
}

void TestSpriteEditor::tooFewDigitsChangeNothing()
{
    Editor editor(SpriteKind::BlackWhite);
    editor.paint(Qt::LeftButton, 4, 4);
    // Each text is short of the 64 digits one layer needs: empty, a header with no digits, and 63
    // zeros. None may change the sprite or the text.
    for (const QString& text : {QString(), QStringLiteral(";Bitmap"), QString(63, u'0')}) {
        editor.setCode(text);
        editor.doubleClickCode();
        QCOMPARE(editor.cell(4, 4), colours::black);
        QCOMPARE(editor.code()->toPlainText(), text);
    }
}

void TestSpriteEditor::copyPutsCrLfTextOnTheClipboard()
{
    Editor editor(SpriteKind::BlackWhite);
    editor.paint(Qt::LeftButton, 0, 0);
    // The clipboard gets the editor's CR LF text: row 0 with cell 0 set, then seven empty rows.
    editor.click("cmdClipboard");
    QCOMPARE(editor.clipboard.texts, QStringList{QStringLiteral(";Bitmap\r\n.db %10000000") +
                                                 QStringLiteral("\r\n.db %00000000").repeated(7)});

    // An edit that was not read back is copied as it stands, only its line breaks made CR LF.
    editor.setCode(QStringLiteral("line one\nline two"));
    // Alt+O is the access key of "C&opy"; the click follows the button's short press, so
    // QTRY_COMPARE waits for the second entry.
    QTest::keyClick(editor.window.get(), Qt::Key_O, Qt::AltModifier);
    QTRY_COMPARE(editor.clipboard.texts.size(), 2);
    QCOMPARE(editor.clipboard.texts.last(), QStringLiteral("line one\r\nline two"));
    // Copying does not read the text back, so the sprite keeps its black cell.
    QCOMPARE(editor.cell(0, 0), colours::black);

    editor.setCode(QString());
    editor.click("cmdClipboard");
    // An empty code box is copied as an empty text, not skipped.
    QCOMPARE(editor.clipboard.texts.last(), QString());
}

void TestSpriteEditor::everyLineBreakBecomesCrLf()
{
    const std::pair<QString, QString> texts[] = {
        {QString(), QString()},
        {QStringLiteral("no break"), QStringLiteral("no break")},
        {QStringLiteral("a\nb\n"), QStringLiteral("a\r\nb\r\n")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\rb\r"), QStringLiteral("a\r\nb\r\n")},
        {QStringLiteral("a\n\rb"), QStringLiteral("a\r\n\r\nb")},
        {QStringLiteral("a\u2029b\u2028c"), QStringLiteral("a\r\nb\r\nc")},
    };
    // A bare LF or CR becomes CR LF and an existing CR LF stays one break. "\n\r" counts as two
    // breaks, giving two CR LF pairs. The paragraph separator U+2029 and the line separator U+2028
    // each become CR LF too.
    for (const auto& [text, expected] : texts)
        QCOMPARE(withCrLfLineBreaks(text), expected);
}

void TestSpriteEditor::systemClipboardHoldsPlainTextOnly()
{
    // Unlike FakeClipboard, this writes to the real system clipboard.
    SystemClipboard clipboard;
    clipboard.setText(QStringLiteral(";Bitmap\r\n.db %10000000"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    // Only plain text is offered, no rich text or other formats.
    QCOMPARE(data->formats(), QStringList{QStringLiteral("text/plain")});
    QCOMPARE(data->text(), QStringLiteral(";Bitmap\r\n.db %10000000"));
    // Setting an empty text leaves the clipboard's text empty.
    clipboard.setText(QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

void TestSpriteEditor::hugePastedTextsReadBack_data()
{
    // Sizes in mebibytes; the filler is repeated up to that many characters.
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<bool>("oneLine");
    QTest::newRow("1 MiB in one line") << 1 << true;
    QTest::newRow("16 MiB of lines") << 16 << false;
}

void TestSpriteEditor::hugePastedTextsReadBack()
{
    QFETCH(int, megabytes);
    QFETCH(bool, oneLine);
    // The code box wraps the same way in every editor; the narrowest box
    // breaks a pasted line the most often.
    Editor editor(SpriteKind::GreyscaleMasked);
    // Pasted text with the sprite's digits at the very end, light grey (light
    // 1, dark 0, visible); every character before them is read past.
    const QString filler =
        oneLine ? QStringLiteral("x") : QStringLiteral("; pasted line .db $ff\n");
    QString text = filler.repeated((megabytes << 20) / filler.size());
    // The light layer is 64 ones, the dark layer 64 zeros and the mask 64 ones, which makes every
    // cell visible light grey.
    text += QString(64, u'1') + QString(64, u'0') + QString(64, u'1');
    // The text goes in by a real paste from the system clipboard, as a user would paste it, into
    // an emptied box.
    QApplication::clipboard()->setText(text);
    editor.code()->clear();
    editor.code()->paste();
    editor.doubleClickCode();
    // Both opposite corners are light grey, so all 192 digits at the end were found.
    QCOMPARE(editor.cell(0, 0), colours::lightGrey);
    QCOMPARE(editor.cell(7, 7), colours::lightGrey);
}

void TestSpriteEditor::swatchesSetThePens()
{
    Editor editor(SpriteKind::GreyscaleMasked);
    // The left button sets the left pen only, the right button the right pen only.
    editor.releaseOnSwatch("picLight", Qt::LeftButton);
    QCOMPARE(editor.pen("picPen"), colours::lightGrey);
    QCOMPARE(editor.pen("picPen2"), colours::white);
    editor.releaseOnSwatch("picMask", Qt::RightButton);
    QCOMPARE(editor.pen("picPen2"), colours::mask);
    // A middle click on a swatch changes neither pen.
    editor.releaseOnSwatch("picDark", Qt::MiddleButton);
    QCOMPARE(editor.pen("picPen"), colours::lightGrey);
    QCOMPARE(editor.pen("picPen2"), colours::mask);
    // The pen swatch shows its new colour at once.
    QCOMPARE(editor.control("picPen")->grab().toImage().pixel(16, 16), qRgb(192, 192, 192));

    // Each pen paints its own colour; the mask pen paints the mask colour.
    editor.paint(Qt::LeftButton, 0, 0);
    editor.paint(Qt::RightButton, 1, 0);
    QCOMPARE(editor.cell(0, 0), colours::lightGrey);
    QCOMPARE(editor.cell(1, 0), colours::mask);
}

void TestSpriteEditor::pressOnOneSwatchReleaseOnAnother()
{
    Editor editor(SpriteKind::Greyscale);
    // Through the window system, which routes the release to the pressed control.
    QWindow* window = editor.window->windowHandle();
    const QPoint dark = editor.control("picDark")->geometry().center();
    const QPoint white = editor.control("picWhite")->geometry().center();
    QTest::mousePress(window, Qt::LeftButton, {}, dark);
    QTest::mouseMove(window, white);
    // The pen takes the pressed swatch's colour, dark grey, not that of the white swatch under the
    // release.
    QTest::mouseRelease(window, Qt::LeftButton, {}, white);
    QCOMPARE(editor.pen("picPen"), colours::darkGrey);
    QTest::mousePress(window, Qt::RightButton, {}, white);
    // A right press on white released over dark leaves the right pen white.
    QTest::mouseRelease(window, Qt::RightButton, {}, dark);
    QCOMPARE(editor.pen("picPen2"), colours::white);
    QTest::mousePress(window, Qt::RightButton, {}, dark);
    // Releasing over the pen swatch itself still gives the pressed swatch's colour.
    QTest::mouseRelease(window, Qt::RightButton, {}, editor.control("picPen")->geometry().center());
    QCOMPARE(editor.pen("picPen2"), colours::darkGrey);
}

void TestSpriteEditor::bothPensMayHoldTheSameColour()
{
    Editor editor(SpriteKind::BlackWhiteMasked);
    // The left pen starts black, so after this both pens hold black and both buttons paint it.
    editor.releaseOnSwatch("picBlack", Qt::RightButton);
    editor.paint(Qt::LeftButton, 0, 0);
    editor.paint(Qt::RightButton, 1, 0);
    QCOMPARE(editor.cell(0, 0), colours::black);
    QCOMPARE(editor.cell(1, 0), colours::black);
}

void TestSpriteEditor::everyColourReadsBackAsPainted()
{
    QFETCH(SpriteKind, kind);
    const QStringList swatches = swatchesOf(kind);
    Editor editor(kind);
    QList<Colour> painted;
    // Black and white has no swatches: the left button paints black into cell (0, 0) and the right
    // white into (1, 0).
    if (swatches.isEmpty()) {
        editor.paint(Qt::LeftButton, 0, 0);
        editor.paint(Qt::RightButton, 1, 0);
        painted = {colours::black, colours::white};
    } else {
        // Swatch i is chosen for the left pen and painted on the diagonal cell (i, i); the pen's
        // colour is recorded, not the swatch name.
        for (int i = 0; i < swatches.size(); ++i) {
            editor.releaseOnSwatch(swatches.at(i).toLatin1().constData(), Qt::LeftButton);
            editor.paint(Qt::LeftButton, i, i);
            painted.append(editor.pen("picPen"));
        }
    }
    // The text written by the last release, kept across Clear and then read back, so each colour
    // must survive writing and reading.
    const QString written = editor.code()->toPlainText();
    editor.click("cmdClear");
    editor.setCode(written);
    editor.doubleClickCode();
    for (int i = 0; i < painted.size(); ++i) {
        const int x = i;
        const int y = swatches.isEmpty() ? 0 : i;
        QCOMPARE(editor.cell(x, y), painted.at(i));
        // The preview must match too, at the same unit coordinates.
        QCOMPARE(editor.preview()->readPoint({x * 10 + 5.0, y * 10 + 5.0}), painted.at(i));
    }
}

void TestSpriteEditor::otherKindsTextsFollowTheReaderRules()
{
    // The black-and-white text has one layer of 64 digits. The other kinds write two or three
    // layers, so they reject it: cell (0, 0) stays white and the text stays as set.
    Editor bw(SpriteKind::BlackWhite);
    bw.paint(Qt::LeftButton, 0, 0);
    const QString bwText = bw.code()->toPlainText();
    for (SpriteKind kind :
         {SpriteKind::Greyscale, SpriteKind::BlackWhiteMasked, SpriteKind::GreyscaleMasked}) {
        Editor other(kind);
        other.setCode(bwText);
        other.doubleClickCode();
        QCOMPARE(other.cell(0, 0), colours::white);
        QCOMPARE(other.code()->toPlainText(), bwText);
    }

    Editor bwm(SpriteKind::BlackWhiteMasked);
    bwm.releaseOnSwatch("picMask", Qt::RightButton);
    bwm.paint(Qt::LeftButton, 1, 0);  // visible black
    bwm.paint(Qt::RightButton, 2, 0); // masked
    Editor gs(SpriteKind::Greyscale);
    // The masked black-and-white text is read by the greyscale editor, so its bitmap layer is
    // taken as the light layer and its mask layer as the dark layer.
    gs.setCode(bwm.code()->toPlainText());
    gs.doubleClickCode();
    // Cell 0 was visible white, bitmap 0 and mask 1, which reads as light 0, dark 1: dark grey.
    QCOMPARE(gs.cell(0, 0), colours::darkGrey); // visible white
    // Cell 1 was visible black, 1 in both layers, which reads as black.
    QCOMPARE(gs.cell(1, 0), colours::black);
    // Cell 2 was masked and reads as white, so the masked pixel was written as 0 in both layers.
    QCOMPARE(gs.cell(2, 0), colours::white);
}

void TestSpriteEditor::unrecognisedColoursKeepTheirBits()
{
    // A cell whose colour the writer does not know keeps the bits of the last
    // colour recognised there.
    Editor editor(SpriteKind::BlackWhiteMasked);
    editor.paint(Qt::LeftButton, 0, 0);
    // Paints the canvas directly, bypassing the editor, with light grey, a colour the masked
    // black-and-white editor has no bits for.
    editor.canvas()->fillRectangle({0, 0}, {9, 9}, colours::lightGrey);
    // The middle click at cell (5, 5) paints nothing, but its release rewrites the text.
    editor.paint(Qt::MiddleButton, 5, 5);
    QCOMPARE(editor.text().section(QStringLiteral("\r\n"), 1, 1), QStringLiteral(".db %10000000"));
    QCOMPARE(editor.text().section(QStringLiteral("\r\n"), 11, 11),
             QStringLiteral(".db %11111111"));
}

// A stroke, Clear and a read-back, undone and redone: each time both surfaces
// look exactly as they did, grid lines included, and the code box holds the
// text of what they show.
void TestSpriteEditor::undoAndRedoWalkTheChanges()
{
    Editor editor(SpriteKind::BlackWhite);
    QList<QImage> canvases;
    QList<QImage> previews;
    QStringList texts;
    // Records the images of both surfaces and the code text as the next numbered state.
    const auto keep = [&] {
        canvases << editor.canvas()->takeImage();
        previews << editor.preview()->takeImage();
        texts << editor.text();
    };
    // True only when both images and the text are identical to the recorded state.
    const auto shows = [&](int state) {
        return editor.canvas()->takeImage() == canvases.at(state) &&
               editor.preview()->takeImage() == previews.at(state) &&
               editor.text() == texts.at(state);
    };
    keep(); // 0: as opened

    // One stroke from cell (1, 1) to (2, 1) is a single change.
    editor.press(Qt::LeftButton, 15, 15);
    editor.move(25, 15);
    editor.release(Qt::LeftButton, 25, 15);
    keep(); // 1: two painted cells, a grid line between them
    // The stroke leaves the grid column at pixel 49 white between its two cells.
    QCOMPARE(canvases[1].pixel(49, 30), qRgb(255, 255, 255));
    // No changes: a click that paints nothing, a read-back of too few digits.
    editor.paint(Qt::MiddleButton, 5, 5);
    editor.setCode(QString(63, u'1'));
    editor.doubleClickCode();

    editor.click("cmdClear");
    keep(); // 2: empty again
    // Sixty-four digits with the first eleven set: all of row 0 and cells 0 to 2 of row 1.
    editor.setCode(QString(9, u'1') + QStringLiteral("11") + QString(53, u'0'));
    editor.doubleClickCode();
    editor.focusCanvas(); // writes the editor's own text of the read-back cells
    keep();               // 3: read back, no grid lines
    // Pixel (49, 30) lies in cell (1, 1), read back and so filled without a grid line.
    QCOMPARE(canvases[3].pixel(49, 30), qRgb(0, 0, 0));

    // Each key and the state it must restore. Ctrl+Shift+Z and Ctrl+Y both redo, and extra undos
    // or redos past either end leave the state as it is.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int state;
    } steps[] = {
        {Qt::Key_Z, Qt::ControlModifier, 2},
        {Qt::Key_Z, Qt::ControlModifier, 1},
        {Qt::Key_Z, Qt::ControlModifier, 0},
        {Qt::Key_Z, Qt::ControlModifier, 0}, // nothing older
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_Y, Qt::ControlModifier, 2},
        {Qt::Key_Y, Qt::ControlModifier, 3},
        {Qt::Key_Y, Qt::ControlModifier, 3}, // nothing newer
        {Qt::Key_Z, Qt::ControlModifier, 2},
    };
    for (const auto& step : steps) {
        editor.key(step.key, step.modifiers);
        QVERIFY2(shows(step.state), qPrintable(QString::number(step.state)));
    }

    // A new change drops what could have been redone.
    editor.paint(Qt::LeftButton, 5, 5);
    keep(); // 4
    // Nothing to redo, so the state stays 4.
    editor.key(Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(shows(4));
    editor.key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(shows(2));
    // Undo works from the buttons too, wherever the focus is but in the code box.
    editor.click("cmdClipboard");
    QVERIFY(editor.control("cmdClipboard")->hasFocus());
    editor.key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(shows(1));
}

void TestSpriteEditor::codeBoxKeepsItsOwnKeys()
{
    Editor editor(SpriteKind::BlackWhite);
    editor.paint(Qt::LeftButton, 0, 0);
    editor.code()->setFocus();
    editor.code()->moveCursor(QTextCursor::End);
    // These letters are sprite keys on the canvas, but typed in the code box they are only text.
    QTest::keyClicks(editor.code(), QStringLiteral("hvri"));
    QVERIFY(editor.code()->toPlainText().endsWith(QLatin1String("hvri")));
    // Ctrl+Z there undoes the typing, not the sprite.
    editor.key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!editor.code()->toPlainText().endsWith(QLatin1String("hvri")));
    editor.key(Qt::Key_Y, Qt::ControlModifier);
    editor.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    // The sprite is untouched: cell (0, 0) is still black and (7, 0) still white, so no mirror,
    // turn or invert ran.
    QCOMPARE(editor.cell(0, 0), colours::black);
    QCOMPARE(editor.cell(7, 0), colours::white);
}

void TestSpriteEditor::keysEditTheSprite_data()
{
    QTest::addColumn<int>("key");
    // The expected places of the three cells painted in the test. Shifts wrap around: left sends x
    // = 0 to 7, and up sends y = 0 to 7.
    QTest::addColumn<QList<QPoint>>("moved"); // where the cells painted at (0,0), (1,0), (0,2) go
    QTest::newRow("left") << int(Qt::Key_Left) << QList<QPoint>{{7, 0}, {0, 0}, {7, 2}};
    QTest::newRow("right") << int(Qt::Key_Right) << QList<QPoint>{{1, 0}, {2, 0}, {1, 2}};
    QTest::newRow("up") << int(Qt::Key_Up) << QList<QPoint>{{0, 7}, {1, 7}, {0, 1}};
    QTest::newRow("down") << int(Qt::Key_Down) << QList<QPoint>{{0, 1}, {1, 1}, {0, 3}};
    // Mirroring maps x to 7 - x: (1, 0) goes to (6, 0).
    QTest::newRow("H mirrors left-right")
        << int(Qt::Key_H) << QList<QPoint>{{7, 0}, {6, 0}, {7, 2}};
    // Mirroring top to bottom maps y to 7 - y: (0, 2) goes to (0, 5).
    QTest::newRow("V mirrors top-bottom")
        << int(Qt::Key_V) << QList<QPoint>{{0, 7}, {1, 7}, {0, 5}};
    // A clockwise turn maps (x, y) to (7 - y, x): (1, 0) goes to (7, 1), and (0, 2) goes to (5,
    // 0).
    QTest::newRow("R turns clockwise") << int(Qt::Key_R) << QList<QPoint>{{7, 0}, {7, 1}, {5, 0}};
    // An empty list marks inversion, checked separately: everything except the three painted cells
    // turns black.
    QTest::newRow("I inverts") << int(Qt::Key_I) << QList<QPoint>{};
}

// Each key on the canvas is one change: the code box follows, the painted
// cells keep their grid line, and one Ctrl+Z takes it back.
void TestSpriteEditor::keysEditTheSprite()
{
    QFETCH(int, key);
    QFETCH(QList<QPoint>, moved);
    Editor editor(SpriteKind::BlackWhite);
    // The canvas tooltip mentions the undo shortcut.
    QVERIFY(editor.canvas()->toolTip().contains(QLatin1String("Ctrl+Z")));
    editor.paint(Qt::LeftButton, 0, 0);
    editor.paint(Qt::LeftButton, 1, 0);
    editor.paint(Qt::LeftButton, 0, 2);
    // The last paint left the keyboard focus on the canvas, where the sprite keys act.
    QVERIFY(editor.canvas()->hasFocus());
    const SpriteColours before = editor.cells();
    const QString textBefore = editor.text();

    editor.key(Qt::Key(key));
    SpriteColours expected;
    // Moves: all white with the moved cells black. Invert: all black, with the three painted cells
    // then set white.
    expected.fill(moved.isEmpty() ? colours::black : colours::white);
    for (const QPoint& p : moved)
        expected[std::size_t(p.y() * 8 + p.x())] = colours::black;
    if (moved.isEmpty()) {
        for (const std::size_t i : {0, 1, 16})
            expected[i] = colours::white;
    }
    QCOMPARE(editor.cells(), expected);
    // The text written after the key describes the same picture as the canvas.
    QCOMPARE(editor.textSprite(), std::optional(expected));
    if (!moved.isEmpty()) {
        const QImage image = editor.canvas()->takeImage();
        // Pixel x * 25 + 24 is the last column of the first moved cell; it stays white, so painted
        // cells keep their grid line after being moved. For "left" that is pixel (199, 5).
        QCOMPARE(image.pixel(moved[0].x() * 25 + 24, moved[0].y() * 25 + 5), qRgb(255, 255, 255));
    }

    // One Ctrl+Z undoes the whole key change, restoring both the cells and the text.
    editor.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.cells(), before);
    QCOMPARE(editor.text(), textBefore);
}

void TestSpriteEditor::invertKeepsMaskedPixels()
{
    Editor editor(SpriteKind::GreyscaleMasked);
    // A masked cell at (0, 0) and a light grey cell at (1, 0); the rest stay white.
    editor.releaseOnSwatch("picMask", Qt::LeftButton);
    editor.paint(Qt::LeftButton, 0, 0);
    editor.releaseOnSwatch("picLight", Qt::LeftButton);
    editor.paint(Qt::LeftButton, 1, 0);
    // Inverting swaps light and dark grey and white and black, but leaves the mask colour on its
    // cell.
    editor.key(Qt::Key_I);
    QCOMPARE(editor.cell(0, 0), colours::mask);
    QCOMPARE(editor.cell(1, 0), colours::darkGrey);
    QCOMPARE(editor.cell(2, 0), colours::black);
    QCOMPARE(editor.textSprite(), std::optional(editor.cells()));
}

// A picture dropped on the canvas, or on the code box, paints its top-left
// 8 × 8 pixels in the nearest colours as one change.
void TestSpriteEditor::droppedPictureBecomesTheSprite()
{
    QTemporaryDir folder;
    // A 10-by-9 picture, larger than the sprite, so only its top-left 8 by 8 pixels are used; the
    // rest of it is a near-black fill.
    QImage picture(10, 9, QImage::Format_ARGB32);
    picture.fill(qRgb(20, 10, 0));
    picture.setPixel(0, 0, qRgb(250, 250, 250));
    picture.setPixel(1, 0, qRgb(200, 190, 185));
    picture.setPixel(2, 0, qRgb(120, 130, 140));
    // Fully transparent, and so taken as white.
    picture.setPixel(3, 0, qRgba(0, 0, 0, 0));
    // Black at alpha 127 over white leaves 255 - 127 = 128 in each channel.
    picture.setPixel(4, 0, qRgba(0, 0, 0, 127)); // on white exactly dark grey
    picture.setPixel(9, 8, qRgb(255, 255, 255)); // beyond the corner
    QVERIFY(picture.save(folder.filePath("sprite.png")));
    SpriteColours expected;
    expected.fill(colours::black);
    expected[0] = colours::white;
    expected[1] = colours::lightGrey;
    expected[2] = colours::darkGrey;
    expected[3] = colours::white;
    expected[4] = colours::darkGrey;

    Editor editor(SpriteKind::Greyscale);
    // A painted cell first, so the undo below has an earlier state to return to.
    editor.paint(Qt::LeftButton, 7, 7);
    const SpriteColours before = editor.cells();
    // The drop replaces every cell at once and rewrites the text.
    Editor::drop(editor.canvas(), folder.filePath("sprite.png"));
    QCOMPARE(editor.cells(), expected);
    QCOMPARE(editor.textSprite(), std::optional(expected));
    // One Ctrl+Z takes the whole dropped picture back.
    editor.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.cells(), before);

    // A drop on the code box loads the picture too, instead of inserting the file's URL as text.
    Editor::drop(editor.code()->viewport(), folder.filePath("sprite.png"));
    QCOMPARE(editor.cells(), expected);
    QVERIFY(!editor.code()->toPlainText().contains(QLatin1String("file:")));

    // A smaller picture: beyond it nothing, which a masked editor masks.
    QImage small(3, 2, QImage::Format_RGB32);
    // A 3-by-2 all-black picture, smaller than the sprite.
    small.fill(qRgb(0, 0, 0));
    QVERIFY(small.save(folder.filePath("small.bmp")));
    Editor masked(SpriteKind::BlackWhiteMasked);
    // Dropped on the window itself rather than on a control.
    Editor::drop(masked.window.get(), folder.filePath("small.bmp"));
    // Cell (2, 1) is the picture's last pixel; (3, 1) lies right of it and (2, 2) below it, and
    // both come out masked.
    QCOMPARE(masked.cell(2, 1), colours::black);
    QCOMPARE(masked.cell(3, 1), colours::mask);
    QCOMPARE(masked.cell(2, 2), colours::mask);
}

void TestSpriteEditor::droppedFileThatCannotBeRead()
{
    QTemporaryDir folder;
    // A file named as a PNG whose content is plain text, so reading it as a picture fails.
    QFile broken(folder.filePath("broken.png"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();

    Editor editor(SpriteKind::BlackWhite);
    editor.paint(Qt::LeftButton, 3, 3);
    const QString text = editor.text();
    Editor::drop(editor.canvas(), broken.fileName());
    // Exactly one message, naming the file with the platform's native path separators.
    QCOMPARE(editor.messages.texts,
             QStringList{QStringLiteral("Cannot load %1: not a picture Dotwright can read")
                             .arg(QDir::toNativeSeparators(broken.fileName()))});
    // The failed drop leaves both the picture and the text as they were.
    QCOMPARE(editor.cell(3, 3), colours::black);
    QCOMPARE(editor.text(), text);
    // Nothing changed, so the one change there is to undo is the painting.
    editor.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.cell(3, 3), colours::white);
}

// A pipe whose writer sends nothing is read off the window's thread: the
// editor goes on painting, and another drop or closing lets go of the pipe.
void TestSpriteEditor::droppedPipeKeepsTheEditorResponsive()
{
    QTemporaryDir folder;
    // A named pipe that nobody writes to, so a reader opening it waits forever; readers() counts
    // how many have it open.
    SilentFifo fifo(folder.filePath("silent"));
    QImage black(8, 8, QImage::Format_RGB32);
    black.fill(qRgb(0, 0, 0));
    QVERIFY(black.save(folder.filePath("black.bmp")));

    Editor editor(SpriteKind::BlackWhite);
    // Not waiting, since reading this pipe never finishes.
    Editor::drop(editor.canvas(), fifo.path(), false);
    QVERIFY(editor.window->loading());
    // Waits until the loading thread has opened the pipe.
    QTRY_COMPARE(fifo.readers(), 1);
    // While the pipe is loading, painting still works on the window's thread.
    editor.paint(Qt::LeftButton, 3, 3);
    QCOMPARE(editor.cell(3, 3), colours::black);
    QCOMPARE(editor.cell(4, 3), colours::white);

    // A second drop, of an all-black picture, replaces the pending load; its result turns cell (4,
    // 3) black.
    Editor::drop(editor.canvas(), folder.filePath("black.bmp"));
    QCOMPARE(editor.cell(4, 3), colours::black);
    // The abandoned load lets go of the pipe.
    QTRY_COMPARE(fifo.readers(), 0);

    Editor::drop(editor.canvas(), fifo.path(), false);
    QTRY_COMPARE(fifo.readers(), 1);
    // Closing the window ends the load at once and releases the pipe.
    editor.window->close();
    QVERIFY(!editor.window->loading());
    QTRY_COMPARE(fifo.readers(), 0);
    // Abandoned loads raise no error messages.
    QCOMPARE(editor.messages.texts, QStringList());
}

// Creates the application and runs every private slot of TestSpriteEditor; the moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestSpriteEditor)
#include "tst_sprite_editor.moc"
