// How names show in messages, and texts in UTF-16 or UTF-32 told from the
// ASCII and UTF-8 that Dotwright reads.

#include "core/bit_plane.h"
#include "core/picture_data_file.h"
#include "core/printable_name.h"
#include "core/wide_text.h"
#include "support/wide_text_bytes.h"

#include <QtTest>

#include <string>

namespace {

// Copies every byte, zero bytes included, because the length is passed explicitly instead of
// ending at the first zero; the wide-text rows below depend on that.
std::string stringOf(const QByteArray& bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

} // namespace

// A data-driven Qt test: each `_data` slot builds rows, and QTest feeds them one at a time through
// QFETCH into the slot of the same name without the suffix.
class TestNamesAndEncodings : public QObject
{
    Q_OBJECT

private slots:
    void namesShowWhatPrintsNothing_data();
    void namesShowWhatPrintsNothing();
    void wideTextsAreNamed_data();
    void wideTextsAreNamed();
};

void TestNamesAndEncodings::namesShowWhatPrintsNothing_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("shown");
    // A right-to-left override makes "evil\u202egnp.exe" read "evilexe.png".
    QTest::newRow("right-to-left override")
        << QByteArray("evil\xe2\x80\xaegnp.exe") << QByteArray("evil\\u202egnp.exe");
    // Literals are split before a following "b" so that the letter, itself a hex digit, is not
    // swallowed into the preceding \x escape.
    QTest::newRow("left-to-right mark and isolates") << QByteArray("a\xe2\x80\x8e\xe2\x81\xa6"
                                                                   "b\xe2\x81\xa9")
                                                     << QByteArray("a\\u200e\\u2066b\\u2069");
    QTest::newRow("Arabic letter mark") << QByteArray("x\xd8\x9c") << QByteArray("x\\u061c");
    QTest::newRow("zero-width space and joiner") << QByteArray("a\xe2\x80\x8b\xe2\x80\x8d"
                                                               "b")
                                                 << QByteArray("a\\u200b\\u200db");
    QTest::newRow("byte-order mark")
        << QByteArray("\xef\xbb\xbftitle.png") << QByteArray("\\ufefftitle.png");
    QTest::newRow("line and paragraph separators") << QByteArray("a\xe2\x80\xa8"
                                                                 "b\xe2\x80\xa9")
                                                   << QByteArray("a\\u2028b\\u2029");
    QTest::newRow("soft hyphen") << QByteArray("a\xc2\xad"
                                               "b")
                                 << QByteArray("a\\u00adb");
    QTest::newRow("noncharacter") << QByteArray("a\xef\xbf\xbf") << QByteArray("a\\uffff");
    QTest::newRow("tag beyond the first plane")
        << QByteArray("a\xf3\xa0\x80\x81") << QByteArray("a\\U000e0001");
    // What prints stays as it is.
    QTest::newRow("accents, Hebrew, emoji")
        << QByteArray("t\xc3\xaftel \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xf0\x9f\x98\x80")
        << QByteArray("t\xc3\xaftel \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xf0\x9f\x98\x80");
    // It looks blank but still prints, so it comes back unescaped.
    QTest::newRow("no-break space") << QByteArray("a\xc2\xa0"
                                                  "b")
                                    << QByteArray("a\xc2\xa0"
                                                  "b");
    // Escapes read one way: a backslash is doubled.
    QTest::newRow("a name that looks like an escape")
        << QByteArray("a\\u202e") << QByteArray("a\\\\u202e");
}

void TestNamesAndEncodings::namesShowWhatPrintsNothing()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, shown);
    // Compares bytes rather than QStrings, so any change in how the output is encoded shows up as
    // a mismatch.
    QCOMPARE(QByteArray::fromStdString(printableName(stringOf(name))), shown);
}

// Each row gives raw file bytes and the encoding name expected at the start of the failure
// message.
void TestNamesAndEncodings::wideTextsAreNamed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("encoding"); // empty: not wide

    // A real data file, and each wide form of it with and without its mark.
    const QByteArray file = QByteArray::fromStdString(blackWhiteDataFile(BitPlane{}, true));
    // These names begin the message that wideTextsAreNamed expects, followed by the advice to save
    // as UTF-8 or ASCII.
    const QByteArray le16 = "UTF-16 text (little-endian)";
    const QByteArray be16 = "UTF-16 text (big-endian)";
    const QByteArray le32 = "UTF-32 text (little-endian)";
    const QByteArray be32 = "UTF-32 text (big-endian)";
    // The third argument to widened varies with byte order: 0 for little-endian, 1 or 3 for
    // big-endian; the optional fourth is a mark put in front.
    QTest::newRow("UTF-16 LE with mark") << widened(file, 2, 0, "\xff\xfe") << QString(le16);
    QTest::newRow("UTF-16 LE") << widened(file, 2, 0) << QString(le16);
    QTest::newRow("UTF-16 BE with mark")
        << widened(file, 2, 1, QByteArray("\xfe\xff", 2)) << QString(be16);
    QTest::newRow("UTF-16 BE") << widened(file, 2, 1) << QString(be16);
    QTest::newRow("UTF-32 LE with mark")
        << widened(file, 4, 0, QByteArray("\xff\xfe\0\0", 4)) << QString(le32);
    QTest::newRow("UTF-32 LE") << widened(file, 4, 0) << QString(le32);
    QTest::newRow("UTF-32 BE with mark")
        << widened(file, 4, 3, QByteArray("\0\0\xfe\xff", 4)) << QString(be32);
    QTest::newRow("UTF-32 BE") << widened(file, 4, 3) << QString(be32);
    // A mark with nothing after it is still named UTF-16 little-endian; two bytes are too few for
    // a UTF-32 mark.
    QTest::newRow("a marked file of nothing else") << QByteArray("\xff\xfe") << QString(le16);
    // Not wide: the file itself, with UTF-8's mark, a binary file, one wide letter.
    QTest::newRow("ASCII") << file << QString();
    QTest::newRow("UTF-8 with mark") << "\xef\xbb\xbf" + file << QString();
    // The length of 16 keeps the header's zero bytes, so binary data full of zeros must not be
    // taken for wide text.
    QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << QString();
    // Two bytes that could form one UTF-16 little-endian unit are not reported as wide.
    QTest::newRow("one letter and a zero") << QByteArray(";\0", 2) << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestNamesAndEncodings::wideTextsAreNamed()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, encoding);
    // Both the standalone check and the full parser run on the same bytes, so the parser must give
    // the same message.
    const std::optional<std::string> failure = wideTextFailure(stringOf(text));
    const Result<ParsedDataFile> parsed = parsePictureDataFile(stringOf(text));
    // Inputs that are not wide may still fail to parse for other reasons, as the PNG does. Only
    // the absence of any "UTF-" in that error is checked.
    if (encoding.isEmpty()) {
        QVERIFY(!failure);
        if (!parsed)
            QVERIFY(!QString::fromStdString(parsed.error().why).contains(QLatin1String("UTF-")));
        return;
    }
    // For example: "UTF-16 text (big-endian); save it as UTF-8 or ASCII".
    const std::string expected = encoding.toStdString() + "; save it as UTF-8 or ASCII";
    // std::optional(expected) deduces optional<std::string>, so both sides have the same type.
    QCOMPARE(failure, std::optional(expected));
    QVERIFY(!parsed);
    QCOMPARE(parsed.error().why, expected);
}

// The slots run without creating an application object; the moc include provides the Q_OBJECT code
// for a class defined in this .cpp file.
QTEST_APPLESS_MAIN(TestNamesAndEncodings)
#include "tst_names_and_encodings.moc"
