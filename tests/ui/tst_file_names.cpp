// File names in the windows keep their bytes: a name that is not UTF-8 goes
// from the command line, a drop or the file dialog to the reader unchanged,
// and messages show it escaped.

#include "ui/file_names.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string bytesOf(const QByteArray& bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// Makes an empty file or a folder named by raw bytes.
void makeFile(const std::string& name)
{
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        qFatal("cannot make %s", name.c_str());
    ::close(descriptor);
}

void makeFolder(const std::string& name)
{
    if (::mkdir(name.c_str(), 0700) != 0)
        qFatal("cannot make %s", name.c_str());
}

} // namespace

class TestFileNames : public QObject
{
    Q_OBJECT

private slots:
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
    void anyBytesComeBack();
    void droppedUrlsKeepTheirBytes_data();
    void droppedUrlsKeepTheirBytes();
    void dialogNamesAreFoundAgain();
    void relativeNamesJoinTheWorkingFolder();
    void messagesShowNamesEscaped();
};

void TestFileNames::namesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("escapes"); // bytes that are not UTF-8
    QTest::newRow("ASCII") << QByteArray("/pictures/title.png") << 0;
    QTest::newRow("accents") << QByteArray("t\xc3\xaftel.png") << 0;
    QTest::newRow("emoji") << QByteArray("\xf0\x9f\x98\x80.png") << 0;
    QTest::newRow("U+10080") << QByteArray("\xf0\x90\x82\x80") << 0;
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9.png") << 1;
    QTest::newRow("0xff after an emoji") << QByteArray("\xf0\x9f\x98\x80\xff") << 1;
    QTest::newRow("cut sequence") << QByteArray("ab\xc3") << 1;
    QTest::newRow("lone continuation bytes") << QByteArray("\x80\xbf") << 2;
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << 2;
    QTest::newRow("encoded surrogates") << QByteArray("\xed\xa0\x80\xed\xb2\x80") << 6;
    QTest::newRow("too high") << QByteArray("\xf4\x90\x80\x80") << 4;
}

void TestFileNames::namesKeepTheirBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, escapes);
    const QString name = nameFromSystem(bytesOf(bytes));
    QCOMPARE(QByteArray::fromStdString(systemFileName(name)), bytes);
    if (escapes == 0)
        QCOMPARE(name, QString::fromUtf8(bytes));
    // Each escape is a low surrogate without its high half (U+10080's low half
    // lies among the escapes' values, yet is half of a pair).
    qsizetype lone = 0;
    for (qsizetype i = 0; i < name.size(); ++i)
        lone += name.at(i).isLowSurrogate() && !(i > 0 && name.at(i - 1).isHighSurrogate());
    QCOMPARE(lone, qsizetype(escapes));
}

void TestFileNames::anyBytesComeBack()
{
    // Bytes of every kind, UTF-8 lead and continuation bytes often.
    const std::array<unsigned char, 12> alphabet{'a',  '/',  0x80, 0x9f, 0xa0, 0xbf,
                                                 0xc3, 0xe2, 0xed, 0xf0, 0xf4, 0xff};
    std::mt19937 random(16);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 12, '\0');
        for (char& byte : bytes)
            byte = char(alphabet[random() % alphabet.size()]);
        const std::string back = systemFileName(nameFromSystem(bytes));
        if (back != bytes)
            QFAIL(qPrintable(QByteArray::fromStdString(bytes).toHex(' ')));
    }
}

void TestFileNames::droppedUrlsKeepTheirBytes_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QByteArray>("bytes"); // empty: not a local file
    QTest::newRow("escaped byte that is not UTF-8") << QUrl::fromEncoded("file:///tmp/a%FFb.png")
                                                    << QByteArray("/tmp/a\xff"
                                                                  "b.png");
    QTest::newRow("UTF-8, a percent sign and a hash")
        << QUrl::fromLocalFile(QStringLiteral("/tmp/t\u00eftel 100% #1.png"))
        << QByteArray("/tmp/t\xc3\xaftel 100% #1.png");
    QTest::newRow("web address") << QUrl(QStringLiteral("https://example.org/a.png"))
                                 << QByteArray();
}

void TestFileNames::droppedUrlsKeepTheirBytes()
{
    QFETCH(QUrl, url);
    QFETCH(QByteArray, bytes);
    const std::optional<QString> file = localFileOf(url);
    if (bytes.isEmpty()) {
        QVERIFY(!file);
        return;
    }
    QVERIFY(file);
    QCOMPARE(QByteArray::fromStdString(systemFileName(*file)), bytes);
}

void TestFileNames::dialogNamesAreFoundAgain()
{
    QTemporaryDir dir;
    const std::string root = bytesOf(QFile::encodeName(dir.path()));
    makeFile(root + "/pic\xff.bmp");
    makeFolder(root + "/dir\xfe");
    makeFile(root + "/dir\xfe/in\xfd.png");
    makeFile(root + "/twin\xfe");
    makeFile(root + "/twin\xff");
    makeFile(root + "/real\xef\xbf\xbd.png"); // a name that holds U+FFFD itself
    // What the toolkit's dialog gives: every byte that is not UTF-8 as U+FFFD.
    const auto decoded = [&](const std::string& name) {
        return QFile::decodeName(QByteArray::fromStdString(root + name));
    };
    const auto kept = [&](const std::string& name) { return nameFromSystem(root + name); };

    QCOMPARE(recoverToolkitName(decoded("/pic\xff.bmp")), kept("/pic\xff.bmp"));
    QCOMPARE(recoverToolkitName(decoded("/dir\xfe/in\xfd.png")), kept("/dir\xfe/in\xfd.png"));
    // A new file to save in such a folder: the folder found, the new name kept.
    QCOMPARE(recoverToolkitName(decoded("/dir\xfe/new\xff.png")),
             kept("/dir\xfe") + QStringLiteral("/new\uFFFD.png"));
    // Two files that read alike: which one was meant cannot be known.
    QCOMPARE(recoverToolkitName(decoded("/twin\xff")), decoded("/twin\xff"));
    QCOMPARE(recoverToolkitName(decoded("/real\xef\xbf\xbd.png")), kept("/real\xef\xbf\xbd.png"));
    QCOMPARE(recoverToolkitName(decoded("/plain.png")), decoded("/plain.png"));
    // Relative names are looked up from the working folder.
    const QString here = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString relative = recoverToolkitName(QStringLiteral("pic\uFFFD.bmp"));
    QDir::setCurrent(here);
    QCOMPARE(QByteArray::fromStdString(systemFileName(relative)), QByteArray("pic\xff.bmp"));
}

void TestFileNames::relativeNamesJoinTheWorkingFolder()
{
    QTemporaryDir dir;
    const std::string folder = bytesOf(QFile::encodeName(dir.path())) + "/work\xff";
    makeFolder(folder);
    const QString here = QDir::currentPath();
    QVERIFY(::chdir(folder.c_str()) == 0);
    const QString relative = absoluteFileName(nameFromSystem("sub/../pic\xfe.png"));
    const QString absolute = absoluteFileName(QStringLiteral("/pictures/./title.png"));
    QDir::setCurrent(here);
    QCOMPARE(QByteArray::fromStdString(systemFileName(relative)),
             QByteArray::fromStdString(folder + "/pic\xfe.png"));
    QCOMPARE(absolute, QStringLiteral("/pictures/title.png"));
}

void TestFileNames::messagesShowNamesEscaped()
{
    QCOMPARE(printableText(nameFromSystem("/tmp/pic\xff\xe2\x80\xae"
                                          "gnp.exe")),
             QStringLiteral("/tmp/pic\\xff\\u202egnp.exe"));
    QCOMPARE(printableText(QStringLiteral("line\nbreak \u00e9")),
             QStringLiteral("line\\nbreak \u00e9"));
}

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_file_names.moc"
