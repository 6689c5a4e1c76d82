// The one writer behind every file the windows and dotwright-cli write: what
// it does with each kind of name it is given, and what a replaced file keeps.
// Special files are made in a temporary folder (mknod, mkfifo, a socket);
// no system device is ever written to.

#include "core/printable_name.h"
#include "picture_io/output_files.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks the single writer behind every output file: writeFileAtomically, the OutputFiles add,
// prepare and commit sequence, OutputTarget::clashesWith and printableName. Targets include plain
// files, character devices, fifos, sockets, folders, symbolic links, descriptor names and names
// that are not text. init() gives each row a fresh QTemporaryDir, and each test builds its fixture
// there with raw POSIX calls. Each test then checks the message of the Result, the bytes that
// arrived, the type and inode now behind the name, and that the listing holds no leftover entry.
// Rows needing root skip themselves, and rows run as another user fork through asUser so that the
// kernel checks that user.
const std::string content = ";Created with the Dotwright by Quelm\r\n\r\n .db %10000000\r\n";

// Gives "(missing)" when the file cannot be opened, so a test can assert that a name was never
// created, as target/new.inc is. Reads in 4096-byte chunks until read returns 0 or fails.
std::string readFile(const std::string& path)
{
    std::string bytes;
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor < 0)
        return "(missing)";
    char buffer[4096];
    for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, std::size_t(got));
    ::close(descriptor);
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    // O_TRUNC makes an existing fixture file start empty; 0644 is still narrowed by the umask,
    // which is why tests chmod explicitly where the mode matters.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(descriptor >= 0);
    QCOMPARE(::write(descriptor, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(descriptor);
}

// Uses lstat, so a symbolic link is described itself rather than its target. On failure the
// zero-filled struct comes back, and every S_IS* check on it is false.
struct stat statusOf(const std::string& path)
{
    struct stat status
    {
    };
    ::lstat(path.c_str(), &status);
    return status;
}

// The names in a folder, hidden ones included, as bytes and sorted: a
// temporary file left behind shows.
QStringList namesIn(const std::string& folder)
{
    QStringList names;
    // An unreadable or missing folder yields an empty list rather than an error.
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(QString::fromLatin1(name));
    }
    ::closedir(listing);
    names.sort();
    return names;
}

QByteArray describe(const Result<void>& result)
{
    // The message combines the failing name and the reason, as "name: cannot write: reason", which
    // is the form the tests compare against.
    return result ? QByteArray("ok") : QByteArray::fromStdString(result.error().message());
}

// A Unix socket bound to `path`, as a server would leave it.
bool makeSocket(const std::string& path)
{
    // Closing the descriptor after bind leaves the socket inode in the folder, which is all the
    // refused-target rows need.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the whole path plus the terminating zero, which the zero-initialised
    // address already supplies.
    if (descriptor < 0 || path.size() >= sizeof address.sun_path)
        return false;
    std::copy(path.begin(), path.end(), address.sun_path);
    const bool bound =
        ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(descriptor);
    return bound;
}

// Also written as the literal 65534 in replacedFileKeepsModeAndOwner; the two must agree.
constexpr uid_t nobody = 65534;
// A user with no entry in the system's list, as another user's files may have.
constexpr uid_t stranger = 12345;

// Runs `work` in a child process as the user `user` (a root test process may
// become anyone), and gives back the child's exit status; -1 when this
// process may not become that user.
int asUser(uid_t user, const std::function<int()>& work)
{
    // Only root may run work as someone else; any other process may only run it as itself.
    if (user != ::geteuid() && ::geteuid() != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is set before the user, because once the user is dropped the process may no
        // longer change its group; the group number taken is the user number. Exit 99 marks a
        // failed switch.
        if (user != ::geteuid() && (::setgid(user) != 0 || ::setuid(user) != 0))
            ::_exit(99);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 98 marks a child killed by a signal. An exit status keeps only 8 bits, so work must return
    // values from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

int asNobody(const std::function<int()>& work)
{
    // Gives -1 for any non-root caller, which readOnlyFileIsRefusedForOrdinaryUsers takes as the
    // cue to try as itself.
    return ::geteuid() == 0 ? asUser(nobody, work) : -1;
}

// Whether the kernel refuses to follow links in sticky, world-writable folders
// that belong neither to the follower nor to the folder's owner.
bool linksProtected()
{
    // Starts at '0' so that an unreadable setting counts as unprotected. Only the first byte is
    // read, and anything but '0' counts as on.
    char value = '0';
    const int setting = ::open("/proc/sys/fs/protected_symlinks", O_RDONLY);
    if (setting >= 0) {
        (void)::read(setting, &value, 1);
        ::close(setting);
    }
    return value != '0';
}

} // namespace

// Each private slot is a Qt Test function. A slot ending in _data fills the rows for the slot of
// the same name, and init runs before every row.
class TestOutputFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void regularFileIsReplacedWhole();
    void devicesAreWrittenStraightInto_data();
    void devicesAreWrittenStraightInto();
    void fifoReaderGetsTheData();
    void refusedTargets_data();
    void refusedTargets();
    void linksAreFollowed_data();
    void linksAreFollowed();
    void linksAsTheKernelFollowsThem_data();
    void linksAsTheKernelFollowsThem();
    void descriptorsAreWrittenThrough_data();
    void descriptorsAreWrittenThrough();
    void sameFileThroughAnyName_data();
    void sameFileThroughAnyName();
    void replacedFileKeepsModeAndOwner_data();
    void replacedFileKeepsModeAndOwner();
    void readOnlyFileIsRefusedForOrdinaryUsers();
    void namesAreBytes_data();
    void namesAreBytes();
    void fileSizeLimitIsAWriteError();
    void namesPrintOnOneLine_data();
    void namesPrintOnOneLine();

private:
    // path("") yields the temporary folder itself, used for listing it and changing its mode.
    std::string path(const char* name) const { return m_folder->filePath(name).toStdString(); }

    // Optional so that init can replace the folder for each row; emplace destroys the previous
    // QTemporaryDir, which removes it.
    std::optional<QTemporaryDir> m_folder;
};

void TestOutputFiles::init()
{
    m_folder.emplace();
    QVERIFY(m_folder->isValid());
}

void TestOutputFiles::regularFileIsReplacedWhole()
{
    // 5000 bytes is far longer than content, so any tail left by overwriting in place without
    // truncating would show in the comparison below.
    writeFile(path("old.inc"), std::string(5000, 'x'));
    QCOMPARE(describe(writeFileAtomically(path("old.inc"), content)), "ok");
    QCOMPARE(readFile(path("old.inc")), content);
    // Only the one name remains: the replacement left no temporary sibling.
    QCOMPARE(namesIn(path("")), QStringList{"old.inc"});
}

void TestOutputFiles::devicesAreWrittenStraightInto_data()
{
    QTest::addColumn<int>("minor");
    QTest::addColumn<QByteArray>("outcome");

    // The kernel's null and full devices, under names of our own.
    QTest::newRow("null device") << 3 << QByteArray("ok");
    // The expected message after the folder prefix is removed; commit, not prepare, reports it.
    QTest::newRow("full device") << 7
                                 << QByteArray("device: cannot write: No space left on device");
}

void TestOutputFiles::devicesAreWrittenStraightInto()
{
    QFETCH(int, minor);
    QFETCH(QByteArray, outcome);
    // Without privilege mknod fails and the row is skipped rather than failed.
    if (::mknod(path("device").c_str(), S_IFCHR | 0666, makedev(1, unsigned(minor))) != 0)
        QSKIP("making a device needs root");

    OutputFiles files;
    files.add(path("device"), content);
    // prepare must succeed for a device; the failure for the full device is expected only from
    // commit.
    QVERIFY(files.prepare());
    const Result<void> written = files.commit();

    // Removing the folder path and its slash makes the expected message independent of where the
    // temporary folder lives.
    QCOMPARE(describe(written).replace(m_folder->path().toUtf8() + '/', ""), outcome);
    // Still a character device: the writer wrote into it and did not put a regular file in its
    // place.
    QVERIFY(S_ISCHR(statusOf(path("device")).st_mode));
    QCOMPARE(namesIn(path("")), QStringList{"device"});
}

void TestOutputFiles::fifoReaderGetsTheData()
{
    QCOMPARE(::mkfifo(path("fifo").c_str(), 0644), 0);
    // Opened first, so that the write finds its reader; the content fits the
    // pipe's buffer.
    const int fifo = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets the read end open without waiting for a writer, so the test does not hang
    // before the write.
    QVERIFY(fifo >= 0);

    const Result<void> written = writeFileAtomically(path("fifo"), content);
    std::string received;
    char buffer[4096];
    // Stops on 0 once the writer has closed and the pipe is drained, or on -1 if nothing is there.
    for (ssize_t got; (got = ::read(fifo, buffer, sizeof buffer)) > 0;)
        received.append(buffer, std::size_t(got));
    ::close(fifo);

    QCOMPARE(describe(written), "ok");
    QCOMPARE(received, content);
    QVERIFY(S_ISFIFO(statusOf(path("fifo")).st_mode));
    QCOMPARE(namesIn(path("")), QStringList{"fifo"});
}

void TestOutputFiles::refusedTargets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why");

    // Only the socket row has a reason of the writer's own; the other rows carry the system's
    // error text.
    QTest::newRow("socket") << "socket"
                            << "cannot write: is a socket, not a file";
    QTest::newRow("folder") << "folder"
                            << "cannot write: Is a directory";
    QTest::newRow("folder with a slash") << "folder/"
                                         << "cannot write: Is a directory";
    QTest::newRow("missing folder") << "nowhere/x.inc"
                                    << "cannot write: No such file or directory";
    QTest::newRow("under a file") << "old.inc/x.inc"
                                  << "cannot write: Not a directory";
}

void TestOutputFiles::refusedTargets()
{
    QFETCH(QString, name);
    QFETCH(QString, why);
    // The same fixture is built for every row, so each row's name meets the same folder, socket
    // and file.
    QVERIFY(makeSocket(path("socket")));
    QCOMPARE(::mkdir(path("folder").c_str(), 0755), 0);
    writeFile(path("old.inc"), "old");
    const QStringList before = namesIn(path(""));

    // The slash is appended explicitly, so the "folder with a slash" row hands the writer a name
    // ending in '/', whatever filePath does with it.
    const std::string target =
        m_folder->filePath(name).toStdString() + (name.endsWith('/') ? "/" : "");
    const Result<void> written = writeFileAtomically(target, content);

    QVERIFY(!written);
    // The error names the target exactly as given, trailing slash included.
    QCOMPARE(written.error().what, target);
    QCOMPARE(QString::fromStdString(written.error().why), why);
    // An unchanged listing shows that a refusal creates nothing, temporary files included.
    QCOMPARE(namesIn(path("")), before);
    QVERIFY(S_ISSOCK(statusOf(path("socket")).st_mode));
    QCOMPARE(readFile(path("old.inc")), "old");
}

void TestOutputFiles::linksAreFollowed_data()
{
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QString>("written"); // the file that gets the content; empty: none

    QTest::newRow("to an existing file") << "old.inc"
                                         << "old.inc";
    QTest::newRow("dangling") << "new.inc"
                              << "new.inc";
    QTest::newRow("into a subfolder, relative") << "sub/new.inc"
                                                << "sub/new.inc";
    // link leads to second, which leads to old.inc, so the content must travel two hops.
    QTest::newRow("to a link") << "second"
                               << "old.inc";
    // The link resolves into a folder that does not exist, so the write fails with ENOENT and no
    // file gets the content.
    QTest::newRow("into a missing folder") << "nowhere/x.inc"
                                           << "";
}

void TestOutputFiles::linksAreFollowed()
{
    QFETCH(QString, linkText);
    QFETCH(QString, written);
    writeFile(path("old.inc"), "old");
    QCOMPARE(::mkdir(path("sub").c_str(), 0755), 0);
    // second exists in every row so that the "to a link" row has something to chain through.
    QCOMPARE(::symlink("old.inc", path("second").c_str()), 0);
    QCOMPARE(::symlink(linkText.toStdString().c_str(), path("link").c_str()), 0);

    const Result<void> result = writeFileAtomically(path("link"), content);

    // The write succeeds exactly when the row names a file that should receive the content.
    QCOMPARE(bool(result), !written.isEmpty());
    if (!result)
        QCOMPARE(result.error().why, "cannot write: No such file or directory");
    // The link stays a link to where it pointed.
    QVERIFY(S_ISLNK(statusOf(path("link")).st_mode));
    // readlink does not add a terminating zero, hence the zeroed buffer and the size minus one.
    char text[256] = {};
    QVERIFY(::readlink(path("link").c_str(), text, sizeof text - 1) > 0);
    QCOMPARE(QString::fromUtf8(text), linkText);
    if (!written.isEmpty())
        QCOMPARE(readFile(m_folder->filePath(written).toStdString()), content);
    // old.inc keeps "old" unless it was the file the link led to.
    if (written != "old.inc")
        QCOMPARE(readFile(path("old.inc")), "old");
    // Nothing hidden is left behind, beside the link or beside its target.
    for (const char* folder : {"", "sub"})
        QVERIFY(namesIn(path(folder)).filter(QRegularExpression(QStringLiteral("^\\."))).isEmpty());
}

void TestOutputFiles::linksAsTheKernelFollowsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("follower"); // the user who writes
    QTest::addColumn<bool>("refusedWhenProtected");
    QTest::addColumn<QString>("written"); // the file that gets the content where followed

    // The fixture: sticky/ is as /tmp is (1777, root's), open/ world-writable
    // without the sticky bit, target/ holds the file the links lead to.
    const int root = 0;
    // nobody is the only ordinary user rows run as; the links belong to root, nobody or stranger.
    const int user = int(nobody);
    QTest::newRow("root, another user's link") << "sticky/other" << root << true << "file.inc";
    QTest::newRow("root, another user's dangling link")
        << "sticky/dangling" << root << true << "new.inc";
    QTest::newRow("root, the folder owner's link")
        << "sticky/rootlink" << root << false << "file.inc";
    QTest::newRow("root, another user's link where not sticky")
        << "open/other" << root << false << "file.inc";
    // chain is root's and lies in the top folder, which is not sticky, but it leads to
    // sticky/other, so any refusal comes from that second link.
    QTest::newRow("root, a good link to another user's") << "chain" << root << true << "file.inc";
    // The kernel guards the link a name ends in, and those it leads to, not a
    // linked folder on the way.
    QTest::newRow("root, through another user's linked folder")
        << "sticky/todir/file.inc" << root << false << "file.inc";
    QTest::newRow("nobody, the folder owner's link")
        << "sticky/rootlink" << user << false << "file.inc";
    QTest::newRow("nobody, its own link") << "sticky/nobodylink" << user << false << "file.inc";
    QTest::newRow("nobody, another user's link") << "sticky/other" << user << true << "file.inc";
    QTest::newRow("nobody, another user's dangling link")
        << "sticky/dangling" << user << true << "new.inc";
}

// Another user's link in a sticky, world-writable folder is followed exactly
// where the kernel follows it for the writer: the shell's own `>` of the same
// name, run as the same user, must get the same answer, and a refusal changes
// nothing. The table says what the kernel does with fs.protected_symlinks on;
// with it off every link is followed.
void TestOutputFiles::linksAsTheKernelFollowsThem()
{
    QFETCH(QString, name);
    QFETCH(int, follower);
    QFETCH(bool, refusedWhenProtected);
    QFETCH(QString, written);
    if (::geteuid() != 0)
        QSKIP("another user's link can only be made by root");

    // The temporary folder is opened for search so that nobody can reach the fixture; otherwise
    // every nobody row would fail before any link was looked at.
    QCOMPARE(::chmod(path("").c_str(), 0755), 0);
    for (const char* folder : {"sticky", "open", "target"})
        QCOMPARE(::mkdir(path(folder).c_str(), 0777), 0);
    // mkdir's modes are narrowed by the umask, so all three folders are set explicitly. 01777 adds
    // the sticky bit.
    QCOMPARE(::chmod(path("sticky").c_str(), 01777), 0);
    QCOMPARE(::chmod(path("open").c_str(), 0777), 0);
    QCOMPARE(::chmod(path("target").c_str(), 0777), 0);
    writeFile(path("target/file.inc"), "old");
    // 0666 lets nobody write the file wherever following the link is allowed, so a refusal can
    // only come from the link check.
    QCOMPARE(::chmod(path("target/file.inc").c_str(), 0666), 0);
    // lchown changes the owner of the link itself, not of its target, and uses the same number for
    // the group.
    const auto link = [&](const char* text, const char* at, uid_t owner) {
        return ::symlink(text, path(at).c_str()) == 0 &&
               ::lchown(path(at).c_str(), owner, owner) == 0;
    };
    // stranger owns this link, so it is "another user's" for both root and nobody.
    QVERIFY(link("../target/file.inc", "sticky/other", stranger));
    // Owned by root, who also owns sticky/ because the test runs as root.
    QVERIFY(link("../target/file.inc", "sticky/rootlink", 0));
    QVERIFY(link("../target/file.inc", "sticky/nobodylink", nobody));
    QVERIFY(link("../target/new.inc", "sticky/dangling", stranger));
    QVERIFY(link("../target", "sticky/todir", stranger));
    QVERIFY(link("../target/file.inc", "open/other", stranger));
    QVERIFY(link("sticky/other", "chain", 0));
    // Both strings are computed before the fork; target stays relative and is resolved inside the
    // folder after the child's chdir.
    const std::string folder = path("");
    const std::string target = name.toStdString();

    // Flags combined into the child's exit status. Their sum is at most 15, which fits the 8 bits
    // an exit status keeps.
    enum : int { writerDone = 1, shellDone = 2, deniedMessage = 4, shellDenied = 8 };
    const int outcome = asUser(uid_t(follower), [&] {
        // 90 is out of the flag range, so a failed chdir shows up in the range check below.
        if (::chdir(folder.c_str()) != 0)
            return 90;
        int bits = 0;
        const Result<void> result = writeFileAtomically(target, content);
        if (result)
            bits |= writerDone;
        else if (result.error().message() == target + ": cannot write: Permission denied")
            bits |= deniedMessage;
        // What the shell's `>` gets from the kernel for the same name and user;
        // it changes nothing the writer left.
        const int shell = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (shell >= 0) {
            // The shell-style open has no O_TRUNC, so a successful open changes no bytes.
            bits |= shellDone;
            ::close(shell);
        } else if (errno == EACCES) {
            bits |= shellDenied;
        }
        return bits;
    });
    // Catches -1 (may not switch user), 90, 98 and 99, printing the number for diagnosis.
    QVERIFY2(outcome >= 0 && outcome < 16, qPrintable(QString::number(outcome)));

    // A refusal is expected only when the kernel setting is on and the row marks the link as one
    // the kernel guards.
    const bool refused = linksProtected() && refusedWhenProtected;
    QCOMPARE(bool(outcome & shellDone), !refused);
    // The writer must succeed exactly when the kernel lets the shell open the same name.
    QCOMPARE(bool(outcome & writerDone), bool(outcome & shellDone));
    if (refused) {
        QVERIFY(outcome & shellDenied);
        QVERIFY(outcome & deniedMessage);
        // A refusal leaves the target's bytes alone and creates no new.inc for the dangling link.
        QCOMPARE(readFile(path("target/file.inc")), "old");
        QCOMPARE(readFile(path("target/new.inc")), "(missing)");
    } else {
        // For example the dangling rows expect target/new.inc to hold content.
        QCOMPARE(readFile(path("target/") + written.toStdString()), content);
    }
    // The links themselves are never replaced by regular files.
    for (const char* at : {"sticky/other", "sticky/dangling", "sticky/todir", "chain"})
        QVERIFY(S_ISLNK(statusOf(path(at)).st_mode));
    for (const char* at : {"", "sticky", "open", "target"})
        QVERIFY(namesIn(path(at)).filter(QRegularExpression(QStringLiteral("^\\."))).isEmpty());
}

void TestOutputFiles::descriptorsAreWrittenThrough_data()
{
    QTest::addColumn<QString>("name"); // FD: the descriptor, PID: this process
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QByteArray>("outcome");

    QTest::newRow("/dev/fd, for appending") << "/dev/fd/FD"
                                            << "append" << QByteArray("ok");
    QTest::newRow("/proc/self/fd, at its offset") << "/proc/self/fd/FD"
                                                  << "offset" << QByteArray("ok");
    QTest::newRow("/proc/PID/fd, a hard-linked file") << "/proc/PID/fd/FD"
                                                      << "hard link" << QByteArray("ok");
    // The file's name is removed while the descriptor stays open, so only the descriptor reaches
    // it.
    QTest::newRow("/proc/thread-self/fd, a deleted file") << "/proc/thread-self/fd/FD"
                                                          << "deleted" << QByteArray("ok");
    QTest::newRow("a link to /dev/fd") << "link"
                                       << "append" << QByteArray("ok");
    // The descriptor cannot write, and the error names the descriptor path with its number filled
    // in.
    QTest::newRow("opened for reading only")
        << "/dev/fd/FD"
        << "read-only" << QByteArray("/dev/fd/FD: cannot write: Bad file descriptor");
}

// A name of one of the process's descriptors is written through it, as its
// owner writes it: the file behind it is never replaced, so a log opened for
// appending keeps what it had, a hard link keeps seeing it, and a deleted
// file gets no new namesake.
void TestOutputFiles::descriptorsAreWrittenThrough()
{
    QFETCH(QString, name);
    QFETCH(QString, opened);
    QFETCH(QByteArray, outcome);
    writeFile(path("log.txt"), "log\n");
    // Open for reading too, to read back what went through it.
    int flags = O_RDWR | O_APPEND;
    if (opened == "offset")
        flags = O_RDWR;
    if (opened == "read-only")
        flags = O_RDONLY;
    if (opened == "hard link")
        QCOMPARE(::link(path("log.txt").c_str(), path("twin.txt").c_str()), 0);
    const int descriptor = ::open(path("log.txt").c_str(), flags | O_CLOEXEC);
    QVERIFY(descriptor >= 0);
    // Taken before any unlink, so later checks can prove the name still leads to the same file.
    const ino_t inode = statusOf(path("log.txt")).st_ino;
    // The write then starts at byte 2 of "log\n": it keeps "lo", overwrites "g\n" and runs on,
    // giving "lo" + content.
    if (opened == "offset")
        QCOMPARE(::lseek(descriptor, 2, SEEK_SET), off_t(2));
    if (opened == "deleted")
        QCOMPARE(::unlink(path("log.txt").c_str()), 0);
    // The link is made in every row but written through only in the "a link to /dev/fd" row; since
    // it exists before the write, the listing comparison still holds.
    QCOMPARE(
        ::symlink(qPrintable(QStringLiteral("/dev/fd/%1").arg(descriptor)), path("link").c_str()),
        0);
    // For example /proc/PID/fd/FD becomes /proc/ followed by this process's number, then /fd/ and
    // the descriptor number.
    name.replace("FD", QString::number(descriptor)).replace("PID", QString::number(::getpid()));
    const std::string target = name == "link" ? path("link") : name.toStdString();
    const QStringList before = namesIn(path(""));

    const Result<void> result = writeFileAtomically(target, content);

    QCOMPARE(describe(result), outcome.replace("FD", QByteArray::number(descriptor)));
    std::string now(4096, '\0');
    // Reads from offset 0 through the descriptor, which still reaches the file in the deleted row;
    // a failed read leaves an empty string after the resize.
    const ssize_t got = ::pread(descriptor, now.data(), now.size(), 0);
    ::close(descriptor);
    now.resize(std::size_t(std::max<ssize_t>(got, 0)));
    if (opened == "read-only")
        QCOMPARE(readFile(path("log.txt")), "log\n");
    else
        QCOMPARE(now, (opened == "offset" ? "lo" : "log\n") + content);
    if (opened == "hard link")
        QCOMPARE(readFile(path("twin.txt")), now);
    // A kept inode means the name was not pointed at a new file; the deleted row has no name left
    // to check.
    if (opened != "deleted")
        QCOMPARE(statusOf(path("log.txt")).st_ino, inode);
    // No new names: in particular the deleted row does not bring log.txt back.
    QCOMPARE(namesIn(path("")), before);
}

void TestOutputFiles::sameFileThroughAnyName_data()
{
    QTest::addColumn<QStringList>("names"); // FD: a descriptor open on out.inc
    QTest::addColumn<int>("first");
    // A row expects the first clashing pair, as indices into names, in the order the search below
    // visits them.
    QTest::addColumn<int>("second"); // -1: all different

    QTest::newRow("spelt differently") << QStringList{"in.png", "out.inc", "./out.inc"} << 1 << 2;
    // dlink leads to real, so both names reach real/out.inc, which does not exist yet.
    QTest::newRow("through a linked folder")
        << QStringList{"in.png", "dlink/out.inc", "real/out.inc"} << 1 << 2;
    QTest::newRow("through a link to the input") << QStringList{"in.png", "to-input"} << 0 << 1;
    QTest::newRow("a hard link of the input") << QStringList{"in.png", "hard.png"} << 0 << 1;
    // real/../in.png is in.png, so the pair is the input and the third name; x.bmp clashes with
    // neither.
    QTest::newRow("output over the input")
        << QStringList{"in.png", "x.bmp", "real/../in.png"} << 0 << 2;
    // out.inc and real/out.inc are different files, and dlink/other.inc is a third.
    QTest::newRow("all different")
        << QStringList{"in.png", "real/out.inc", "out.inc", "dlink/other.inc"} << -1 << -1;
    QTest::newRow("one descriptor, two spellings")
        << QStringList{"in.png", "/dev/fd/FD", "/proc/self/fd/FD"} << 1 << 2;
    QTest::newRow("a descriptor and its file's name")
        << QStringList{"in.png", "/dev/fd/FD", "real/../out.inc"} << 1 << 2;
    // A character device takes any number of writes.
    QTest::newRow("the null device twice")
        << QStringList{"in.png", "/dev/null", "/dev/null"} << -1 << -1;
}

void TestOutputFiles::sameFileThroughAnyName()
{
    QFETCH(QStringList, names);
    QFETCH(int, first);
    QFETCH(int, second);
    writeFile(path("in.png"), "picture");
    writeFile(path("out.inc"), "data");
    QCOMPARE(::mkdir(path("real").c_str(), 0755), 0);
    QCOMPARE(::symlink("real", path("dlink").c_str()), 0);
    QCOMPARE(::symlink("in.png", path("to-input").c_str()), 0);
    QCOMPARE(::link(path("in.png").c_str(), path("hard.png").c_str()), 0);
    // Open for the rows whose names contain FD, which then name out.inc through the descriptor.
    const int descriptor = ::open(path("out.inc").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    QVERIFY(descriptor >= 0);
    // The names are relative to the folder, as a user in it would type them.
    const QString here = QDir::currentPath();
    // The working directory is restored and the descriptor closed before clashesWith runs, so the
    // comparison relies on what OutputTarget::of recorded when it was called.
    QVERIFY(QDir::setCurrent(m_folder->path()));

    std::vector<OutputTarget> targets;
    for (QString name : names)
        targets.push_back(
            OutputTarget::of(name.replace("FD", QString::number(descriptor)).toStdString()));
    QDir::setCurrent(here);
    ::close(descriptor);

    // Visits pairs by later index, then earlier: for the "spelt differently" row it tries (0,1),
    // (0,2), then (1,2), and stops there.
    std::pair<int, int> same{-1, -1};
    for (int later = 1; later < int(targets.size()) && same.first < 0; ++later) {
        for (int earlier = 0; earlier < later && same.first < 0; ++earlier) {
            if (targets[std::size_t(earlier)].clashesWith(targets[std::size_t(later)]))
                same = {earlier, later};
        }
    }
    QCOMPARE(same, std::pair(first, second));
}

void TestOutputFiles::replacedFileKeepsModeAndOwner_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("otherOwner");

    QTest::newRow("read-only") << 0444 << 0444 << false;
    // The expected mode keeps the permission bits while the set-user-ID bit is dropped.
    QTest::newRow("set-user-ID dropped") << 04755 << 0755 << false;
    QTest::newRow("set-group-ID dropped") << 02750 << 0750 << false;
    // The file goes to user and group 65534, which the replacement must keep.
    QTest::newRow("another user's file") << 0640 << 0640 << true;
}

void TestOutputFiles::replacedFileKeepsModeAndOwner()
{
    QFETCH(int, mode);
    QFETCH(int, expected);
    QFETCH(bool, otherOwner);
    if (::geteuid() != 0)
        QSKIP("replacing a read-only or another user's file needs root");
    writeFile(path("old.inc"), "old");
    if (otherOwner)
        QCOMPARE(::chown(path("old.inc").c_str(), 65534, 65534), 0);
    QCOMPARE(::chmod(path("old.inc").c_str(), mode_t(mode)), 0);

    QCOMPARE(describe(writeFileAtomically(path("old.inc"), content)), "ok");

    const struct stat status = statusOf(path("old.inc"));
    QCOMPARE(readFile(path("old.inc")), content);
    // Masking with 07777 compares the permission and set-ID bits and ignores the file-type bits.
    QCOMPARE(int(status.st_mode & 07777), expected);
    // The rows without another owner expect root, since the test runs as root.
    QCOMPARE(status.st_uid, uid_t(otherOwner ? 65534 : 0));
    QCOMPARE(status.st_gid, gid_t(otherOwner ? 65534 : 0));
}

void TestOutputFiles::readOnlyFileIsRefusedForOrdinaryUsers()
{
    // A folder everyone may write, holding a file no one but its owner may.
    QCOMPARE(::chmod(path("").c_str(), 0777), 0);
    writeFile(path("ro.inc"), "old");
    QCOMPARE(::chmod(path("ro.inc").c_str(), 0444), 0);
    const std::string target = path("ro.inc");

    // Returns 1 when written, 0 when refused with the exact expected message, and 2 for any other
    // failure.
    const auto attempt = [&] {
        const Result<void> written = writeFileAtomically(target, content);
        if (written)
            return 1;
        return written.error().message() == target + ": cannot write: Permission denied" ? 0 : 2;
    };
    // A root process runs the attempt as nobody; any other process gets -1 here.
    int status = asNobody(attempt);
    if (status < 0) {
        if (::geteuid() == 0)
            QSKIP("cannot become an ordinary user");
        // A non-root owner also lacks write permission on a 0444 file, so the same refusal is
        // expected.
        status = attempt();
    }

    // The folder is world-writable, yet the file's own mode decides: the write is refused.
    QCOMPARE(status, 0);
    QCOMPARE(readFile(target), "old");
    QCOMPARE(namesIn(path("")), QStringList{"ro.inc"});
}

void TestOutputFiles::namesAreBytes_data()
{
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("not UTF-8") << QByteArray("out\xff.inc");
    QTest::newRow("a newline") << QByteArray("two\nlines.inc");
    // The longest a name may be: the hidden temporary name must be shortened.
    QTest::newRow("255 bytes") << QByteArray(251, 'n') + ".inc";
    // 244 + 4 = 248 bytes.
    QTest::newRow("248 bytes") << QByteArray(244, 'n') + ".inc";
}

void TestOutputFiles::namesAreBytes()
{
    QFETCH(QByteArray, name);
    // The name is joined as bytes so that it never passes through a text conversion.
    const std::string target = path("") + "/" + name.toStdString();
    writeFile(path("keep.txt"), "kept");

    QCOMPARE(describe(writeFileAtomically(target, content)), "ok");
    // The second write replaces the file made by the first, so replacement is exercised under the
    // same byte name.
    QCOMPARE(describe(writeFileAtomically(target, content + "again")), "ok");

    QCOMPARE(readFile(target), content + "again");
    struct stat status
    {
    };
    // stat on the exact bytes proves the file exists under that name and not under some converted
    // spelling.
    QCOMPARE(::stat(target.c_str(), &status), 0);
    // Built with fromLatin1 to match how namesIn turns names into text.
    QStringList expected{QString::fromLatin1(name), "keep.txt"};
    expected.sort();
    QCOMPARE(namesIn(path("")), expected);
    ::unlink(target.c_str()); // the folder's own clean-up reads names as text
}

void TestOutputFiles::fileSizeLimitIsAWriteError()
{
    writeFile(path("old.inc"), "old");
    Result<void> written;
    {
        // The limit applies only inside the braces, so the checks below run without it.
        const FileSizeLimit limit(16);
        written = writeFileAtomically(path("old.inc"), content);
    }
    // content is longer than the 16-byte limit, so the write fails with the system's text for
    // EFBIG.
    QCOMPARE(describe(written),
             QByteArray::fromStdString(path("old.inc")) + ": cannot write: File too large");
    // The failed write leaves the old file whole and no temporary file behind.
    QCOMPARE(readFile(path("old.inc")), "old");
    QCOMPARE(namesIn(path("")), QStringList{"old.inc"});
}

void TestOutputFiles::namesPrintOnOneLine_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("shown");

    // Printable names, valid UTF-8 included, pass through unchanged.
    QTest::newRow("plain") << QByteArray("title.png") << QByteArray("title.png");
    QTest::newRow("UTF-8 kept") << QByteArray("t\xc3\xaftel.png") << QByteArray("t\xc3\xaftel.png");
    // Each control byte, invalid byte or incomplete sequence is shown as an escape, so a name
    // always prints on one line.
    QTest::newRow("newline") << QByteArray("a\nb.png") << QByteArray("a\\nb.png");
    QTest::newRow("escape sequence") << QByteArray("\x1b[31mred") << QByteArray("\\x1b[31mred");
    QTest::newRow("invalid byte") << QByteArray("out\xff.inc") << QByteArray("out\\xff.inc");
    QTest::newRow("cut UTF-8") << QByteArray("ab\xc3") << QByteArray("ab\\xc3");
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QByteArray("\\xc0\\xaf");
    // Although this is a well-formed sequence, its two bytes are escaped one by one, as the
    // expected value shows.
    QTest::newRow("C1 control") << QByteArray("a\xc2\x9b") << QByteArray("a\\xc2\\x9b");
    // The backslash is doubled, so a real backslash-n cannot be confused with an escaped newline.
    QTest::newRow("backslash") << QByteArray("a\\nb") << QByteArray("a\\\\nb");
}

void TestOutputFiles::namesPrintOnOneLine()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, shown);
    QCOMPARE(QByteArray::fromStdString(printableName(name.toStdString())), shown);
}

// QTEST_GUILESS_MAIN runs the tests with no GUI. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestOutputFiles)
#include "tst_output_files.moc"
