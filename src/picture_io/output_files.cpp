#include "picture_io/output_files.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <random>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

namespace {

std::string reasonOf(int error)
{
    return std::strerror(error);
}

Unexpected cannotWrite(int error)
{
    return fail("cannot write: " + reasonOf(error));
}

Unexpected cannotWrite(const std::string& path, int error)
{
    return fail(path, "cannot write: " + reasonOf(error));
}

Unexpected isASocket()
{
    return fail("cannot write: is a socket, not a file");
}

// ---- Temporary files that a signal must not leave behind ------------------
//
// A signal handler may only call async-signal-safe functions, so the names
// live in fixed slots it can read without allocating, each marked in use only
// once its name is complete. A name is kept with its folder's descriptor,
// which stays open while the name is in a slot.

constexpr std::size_t slotCount = 32;
constexpr std::size_t slotNameBytes = 512; // longer than any name a folder holds

struct PendingSlot
{
    volatile std::sig_atomic_t used = 0;
    int folder = -1;
    std::array<char, slotNameBytes> name{};
};

std::array<PendingSlot, slotCount> pendingFiles;

// The slot now holding `name` in `folder`, or -1 when none is free or the
// name does not fit; such a file is still removed by every path but a signal.
int rememberPending(int folder, const std::string& name)
{
    if (name.size() >= slotNameBytes)
        return -1;
    for (std::size_t i = 0; i < slotCount; ++i) {
        if (pendingFiles[i].used == 0) {
            pendingFiles[i].folder = folder;
            std::copy(name.begin(), name.end(), pendingFiles[i].name.begin());
            pendingFiles[i].name[name.size()] = '\0';
            std::atomic_signal_fence(std::memory_order_seq_cst);
            pendingFiles[i].used = 1;
            return int(i);
        }
    }
    return -1;
}

void forgetPending(int& slot)
{
    if (slot >= 0)
        pendingFiles[std::size_t(slot)].used = 0;
    slot = -1;
}

// Installed with SA_RESETHAND and every signal blocked: the signal raised
// again waits until this returns and then ends the process by its default
// action, as if nothing had caught it (a core dump where it makes one).
extern "C" void removePendingAndEnd(int signalNumber)
{
    for (PendingSlot& slot : pendingFiles) {
        if (slot.used != 0)
            ::unlinkat(slot.folder, slot.name.data(), 0);
    }
    ::raise(signalNumber);
}

// ---- Names and descriptors ------------------------------------------------

// A descriptor opened here, closed when it goes.
class OwnedDescriptor
{
public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int descriptor) : m_descriptor(descriptor) {}
    OwnedDescriptor(OwnedDescriptor&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
    {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept
    {
        std::swap(m_descriptor, other.m_descriptor);
        return *this;
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }

    explicit operator bool() const { return m_descriptor >= 0; }
    int get() const { return m_descriptor; }
    int release() { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor = -1;
};

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool onProcFileSystem(const std::string& folder)
{
    struct statfs system
    {
    };
    return ::statfs(folder.c_str(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// The descriptor of this process that the link `link` of /proc stands for:
// "N" in /proc/self/fd, which /proc/PID/fd, /dev/fd and /dev/stdout reach
// too, or in /proc/thread-self/fd. -1 for any other link there: another
// process's descriptor, its folder, its program.
int ownDescriptorNamedBy(const std::string& link)
{
    const std::string number = baseOf(link);
    if (number.empty() || number.size() > 9 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    struct stat folder
    {
    };
    if (::stat(folderOf(link).c_str(), &folder) != 0)
        return -1;
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat ours
        {
        };
        if (::stat(own, &ours) == 0 && sameFile(folder, ours))
            return std::stoi(number);
    }
    return -1;
}

// Where a name leads, as the kernel follows it for this process.
struct Located
{
    OutputFiles::Kind kind = OutputFiles::Kind::File;
    // File: the folder that holds it, as the kernel reached it, and its name there.
    OwnedDescriptor folder;
    std::string name;
    int descriptor = -1; // Descriptor
    bool exists = false;
    bool truncate = false; // Stream: a regular file another process has open
    struct stat status
    {
    }; // what exists
};

// The kind of an existing file reached through `path`; folders and sockets
// are refused.
Result<void> classify(Located& located)
{
    const mode_t type = located.status.st_mode;
    if (S_ISDIR(type))
        return cannotWrite(EISDIR);
    if (S_ISSOCK(type) && located.kind != OutputFiles::Kind::Descriptor)
        return isASocket();
    if (located.kind == OutputFiles::Kind::File && !S_ISREG(type))
        located.kind = OutputFiles::Kind::Stream;
    return {};
}

// Finds where writing to `path` must go. The kernel walks the name first,
// links and all, by the rules it applies to this process (a link it will not
// follow fails it with "Permission denied"); only then are the name's own
// links read, one by one, to the name that gets the new file, and that name
// is taken only if it is what the kernel reached. So a link is followed
// exactly where the kernel follows it, and every file is made or replaced in
// a folder the kernel opened.
Result<Located> locate(const std::string& path)
{
    // A name ending in "/" can only be a folder; the system would say the same.
    if (path.empty())
        return cannotWrite(ENOENT);
    if (path.ends_with('/'))
        return cannotWrite(EISDIR);
    const OwnedDescriptor reached(::open(path.c_str(), O_PATH | O_CLOEXEC));
    const int unreachable = reached ? 0 : errno;
    if (!reached && unreachable != ENOENT)
        return cannotWrite(unreachable);

    Located located;
    std::string target = path;
    for (int hops = 0;; ++hops) {
        if (hops == 40)
            return cannotWrite(ELOOP);
        struct stat status
        {
        };
        if (::lstat(target.c_str(), &status) != 0) {
            if (errno != ENOENT)
                return cannotWrite(errno);
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            located.exists = true;
            break;
        }
        if (onProcFileSystem(folderOf(target))) {
            // A link of /proc names a file some process has open, which may
            // have no name (a pipe, a deleted file) or a name that is not the
            // file the process writes (a log opened for appending): never a
            // name to make a file under. One of ours is written through.
            located.exists = true;
            located.descriptor = ownDescriptorNamedBy(target);
            if (located.descriptor >= 0) {
                located.kind = OutputFiles::Kind::Descriptor;
                if (::fstat(located.descriptor, &located.status) != 0)
                    return cannotWrite(errno);
                if (Result<void> kind = classify(located); !kind)
                    return fail(kind.error());
                return located;
            }
            if (!reached)
                return cannotWrite(unreachable);
            located.kind = OutputFiles::Kind::Stream;
            if (::fstat(reached.get(), &located.status) != 0)
                return cannotWrite(errno);
            located.truncate = S_ISREG(located.status.st_mode);
            if (Result<void> kind = classify(located); !kind)
                return fail(kind.error());
            return located;
        }
        std::string text(4096, '\0');
        const ssize_t length = ::readlink(target.c_str(), text.data(), text.size());
        if (length < 0 || std::size_t(length) >= text.size())
            return cannotWrite(length < 0 ? errno : ENAMETOOLONG);
        text.resize(std::size_t(length));
        if (text.empty() || text.front() != '/') {
            const std::string folder = folderOf(target);
            text = (folder == "/" ? std::string() : folder) + "/" + text;
        }
        target = std::move(text);
    }

    // The kernel and the walk must agree on whether the file is there; they
    // disagree only when the names changed in between.
    if (located.exists != bool(reached))
        return cannotWrite(EAGAIN);
    if (located.exists) {
        if (::fstat(reached.get(), &located.status) != 0)
            return cannotWrite(errno);
        if (Result<void> kind = classify(located); !kind)
            return fail(kind.error());
        if (located.kind != OutputFiles::Kind::File)
            return located;
    }
    // The folder is opened as a folder on the way to the file (the "/."), as
    // the kernel takes it when it opens the file's name.
    located.folder = OwnedDescriptor(
        ::open((folderOf(target) + "/.").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!located.folder)
        return cannotWrite(errno);
    located.name = baseOf(target);
    struct stat there
    {
    };
    const bool found =
        ::fstatat(located.folder.get(), located.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (found != located.exists || (found && !sameFile(there, located.status)))
        return cannotWrite(EAGAIN);
    return located;
}

mode_t newFileMode()
{
    // As for any new file: everyone may read and write, less what the umask takes away.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes all of `bytes`, or gives the system's reason (errno) for stopping.
int writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        bytes.remove_prefix(std::size_t(written));
    }
    return 0;
}

// A file of our own in a target's folder: its name, and its slot among the pending ones.
struct OwnFile
{
    std::string name;
    int slot = -1;
};

// A hidden name beside `target` in `folder`, so that the final rename stays
// within one folder (and one file system) and is atomic; its last six letters
// are random. A target name so long that the extra bytes would pass the file
// system's limit gets a shortened hidden name instead.
std::string hiddenNameBeside(int folder, const std::string& target)
{
    struct statfs system
    {
    };
    const long longest =
        ::fstatfs(folder, &system) == 0 && system.f_namelen > 0 ? long(system.f_namelen) : 255;
    const std::size_t room =
        std::size_t(std::max(longest, 16L)) - std::string_view("..").size() - 6;
    std::string name = ".";
    name.append(target, 0, room);
    name += '.';
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int i = 0; i < 6; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

// A new, empty hidden file beside `target`, open for writing.
// Holds back the signals that end the process while it lives, so that one
// arriving between making a temporary file and noting its name for the
// handler cannot leave the file behind; it is delivered once they are let go.
class EndingSignalsHeld
{
public:
    EndingSignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &m_before);
    }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
    ~EndingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }

private:
    sigset_t m_before{};
};

Result<OwnFile> createHidden(int folder, const std::string& target, OwnedDescriptor& opened)
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = hiddenNameBeside(folder, target);
        const EndingSignalsHeld held;
        opened = OwnedDescriptor(::openat(
            folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (opened)
            return OwnFile{name, rememberPending(folder, name)};
        if (errno != EEXIST)
            return cannotWrite(errno);
    }
    return cannotWrite(EEXIST);
}

// Creates a new temporary file beside `target` in `folder`, gives it the
// owner and mode the target's replacement must have, and writes `content`
// into it.
Result<OwnFile> writeTemporary(int folder, const std::string& target, const struct stat* existing,
                               std::string_view content, OutputFiles::DiskSync sync)
{
    OwnedDescriptor descriptor;
    Result<OwnFile> file = createHidden(folder, target, descriptor);
    if (!file)
        return file;

    int error = 0;
    mode_t mode = newFileMode();
    if (existing != nullptr) {
        // Set-user-ID and set-group-ID are not carried over: a file we wrote is
        // not a program anyone vetted.
        mode = existing->st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID);
        // Only a privileged process may give a file away; others keep at least
        // the group where they belong to it. Failing both, the file is ours.
        if (::fchown(descriptor.get(), existing->st_uid, existing->st_gid) != 0)
            (void)::fchown(descriptor.get(), uid_t(-1), existing->st_gid);
    }
    if (::fchmod(descriptor.get(), mode) != 0)
        error = errno;
    if (error == 0)
        error = writeAll(descriptor.get(), content);
    if (error == 0 && sync == OutputFiles::DiskSync::Synced && ::fsync(descriptor.get()) != 0 &&
        errno != EINVAL)
        error = errno;
    if (::close(descriptor.release()) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(folder, file->name.c_str(), 0);
        forgetPending(file->slot);
        return cannotWrite(error);
    }
    return file;
}

// Gives the target's present content a second name, so that it can be put
// back. A hard link costs nothing and keeps the very file; where the file
// system has none, a copy does.
Result<OwnFile> keepEarlierContent(int folder, const std::string& target)
{
    struct stat status
    {
    };
    if (::fstatat(folder, target.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return fail("cannot keep its earlier content: " + reasonOf(errno));
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = hiddenNameBeside(folder, target);
        if (::linkat(folder, target.c_str(), folder, name.c_str(), 0) == 0)
            return OwnFile{name, rememberPending(folder, name)};
        if (errno != EEXIST)
            break;
    }
    const OwnedDescriptor source(
        ::openat(folder, target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source)
        return fail("cannot keep its earlier content: " + reasonOf(errno));
    std::string content;
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail("cannot keep its earlier content: " + reasonOf(errno));
        if (got == 0)
            break;
        content.append(buffer.data(), std::size_t(got));
    }
    Result<OwnFile> copy =
        writeTemporary(folder, target, &status, content, OutputFiles::DiskSync::Synced);
    if (!copy)
        return fail("cannot keep its earlier content: " + copy.error().why);
    return copy;
}

} // namespace

OutputFiles::~OutputFiles()
{
    removeLeftovers();
}

void OutputFiles::add(std::string path, std::string content)
{
    Entry entry;
    entry.path = std::move(path);
    entry.content = std::move(content);
    m_files.push_back(std::move(entry));
}

Result<void> OutputFiles::prepareEntry(Entry& entry)
{
    Result<Located> located = locate(entry.path);
    if (!located)
        return failNaming(located.error(), entry.path);
    entry.kind = located->kind;
    entry.existed = located->exists;
    entry.device = located->status.st_dev;
    entry.inode = located->status.st_ino;
    entry.truncate = located->truncate;
    entry.descriptor = located->descriptor;
    if (entry.kind != Kind::File)
        return {};
    entry.folder = located->folder.release();
    entry.name = located->name;

    // Replacing a file means writing the folder, which the file's own mode does
    // not guard: ask the file itself, so that a read-only file stays read-only
    // for those it is read-only for.
    if (entry.existed &&
        ::faccessat(entry.folder, entry.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return cannotWrite(entry.path, errno);

    Result<OwnFile> temporary =
        writeTemporary(entry.folder, entry.name, entry.existed ? &located->status : nullptr,
                       entry.content, m_sync);
    if (!temporary)
        return failNaming(temporary.error(), entry.path);
    entry.temporary = temporary->name;
    entry.temporarySlot = temporary->slot;
    return {};
}

Result<void> OutputFiles::prepare()
{
    for (Entry& entry : m_files) {
        if (Result<void> prepared = prepareEntry(entry); !prepared)
            return prepared;
    }
    return {};
}

Result<void> OutputFiles::commit()
{
    for (Entry& entry : m_files) {
        if (entry.kind == Kind::Descriptor) {
            if (const int error = writeAll(entry.descriptor, entry.content); error != 0)
                return cannotWrite(entry.path, error);
        }
        if (entry.kind != Kind::Stream)
            continue;
        // Opened by name again, as the kernel follows it, and written only if
        // it is still the file found before.
        OwnedDescriptor stream(::open(entry.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC |
                                                              (entry.truncate ? O_TRUNC : 0)));
        if (!stream)
            return cannotWrite(entry.path, errno);
        struct stat status
        {
        };
        if (::fstat(stream.get(), &status) != 0)
            return cannotWrite(entry.path, errno);
        if (status.st_dev != entry.device || status.st_ino != entry.inode)
            return cannotWrite(entry.path, EAGAIN);
        int error = writeAll(stream.get(), entry.content);
        if (::close(stream.release()) != 0 && error == 0)
            error = errno;
        if (error != 0)
            return cannotWrite(entry.path, error);
    }

    std::vector<Entry*> files;
    for (Entry& entry : m_files) {
        if (entry.kind == Kind::File)
            files.push_back(&entry);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        Entry& entry = *files[i];
        // The last rename either happens or changes nothing, so only the files
        // replaced before it need their earlier content kept.
        if (i + 1 < files.size() && entry.existed) {
            Result<OwnFile> backup = keepEarlierContent(entry.folder, entry.name);
            if (!backup) {
                rollBack();
                return failNaming(backup.error(), entry.path);
            }
            entry.backup = backup->name;
            entry.backupSlot = backup->slot;
        }
        if (::renameat(entry.folder, entry.temporary.c_str(), entry.folder, entry.name.c_str()) !=
            0) {
            const int error = errno;
            rollBack();
            return cannotWrite(entry.path, error);
        }
        entry.temporary.clear();
        forgetPending(entry.temporarySlot);
        entry.replaced = true;
    }
    removeLeftovers();
    return {};
}

void OutputFiles::rollBack()
{
    for (auto entry = m_files.rbegin(); entry != m_files.rend(); ++entry) {
        if (!entry->replaced)
            continue;
        if (!entry->backup.empty()) {
            // Should even this fail, the earlier content stays under its second
            // name rather than being removed with the leftovers.
            if (::renameat(entry->folder, entry->backup.c_str(), entry->folder,
                           entry->name.c_str()) == 0) {
                entry->backup.clear();
                forgetPending(entry->backupSlot);
            }
        } else {
            ::unlinkat(entry->folder, entry->name.c_str(), 0);
        }
        entry->replaced = false;
    }
}

void OutputFiles::removeLeftovers()
{
    for (Entry& entry : m_files) {
        for (std::string* name : {&entry.temporary, &entry.backup}) {
            if (!name->empty())
                ::unlinkat(entry.folder, name->c_str(), 0);
            name->clear();
        }
        forgetPending(entry.temporarySlot);
        forgetPending(entry.backupSlot);
        if (entry.folder >= 0)
            ::close(entry.folder);
        entry.folder = -1;
    }
}

OutputTarget OutputTarget::of(const std::string& path)
{
    OutputTarget target;
    const Result<Located> located = locate(path);
    if (!located)
        return target;
    struct stat status = located->status;
    if (located->kind == OutputFiles::Kind::File && !located->exists) {
        if (::fstat(located->folder.get(), &status) != 0)
            return target;
        target.m_name = located->name;
    }
    target.m_known = true;
    target.m_stream = located->kind != OutputFiles::Kind::File;
    target.m_characterDevice = located->exists && S_ISCHR(status.st_mode);
    target.m_descriptor = located->descriptor;
    target.m_device = status.st_dev;
    target.m_inode = status.st_ino;
    return target;
}

OutputTarget OutputTarget::ofDescriptor(int descriptor)
{
    OutputTarget target;
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0)
        return target;
    target.m_known = true;
    target.m_stream = true;
    target.m_characterDevice = S_ISCHR(status.st_mode);
    target.m_descriptor = descriptor;
    target.m_device = status.st_dev;
    target.m_inode = status.st_ino;
    return target;
}

bool OutputTarget::clashesWith(const OutputTarget& other) const
{
    if (!m_known || !other.m_known)
        return false;
    if (m_descriptor >= 0 && m_descriptor == other.m_descriptor)
        return true;
    return m_device == other.m_device && m_inode == other.m_inode && m_name == other.m_name &&
           !m_characterDevice;
}

Result<void> writeFileAtomically(const std::string& path, std::string_view content)
{
    OutputFiles files;
    files.add(path, std::string(content));
    if (Result<void> prepared = files.prepare(); !prepared)
        return prepared;
    return files.commit();
}

void installWriteCleanup()
{
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);

    // Every signal whose default action ends the process, but SIGKILL and
    // SIGSTOP, which cannot be caught, and the two ignored above.
    std::vector<int> ending{SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT,
                            SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGALRM,
                            SIGTERM, SIGXCPU, SIGIO,   SIGSYS,  SIGVTALRM, SIGPROF};
#ifdef SIGSTKFLT
    ending.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    ending.push_back(SIGPWR);
#endif
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        ending.push_back(number);

    bool segmentationHandled = false;
    for (const int signalNumber : ending) {
        struct sigaction current
        {
        };
        if (::sigaction(signalNumber, nullptr, &current) != 0)
            continue;
        // A signal ignored on purpose (nohup) stays ignored, and one that
        // another part handles (a sanitizer's report) stays theirs.
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
            continue;
        struct sigaction cleanup
        {
        };
        cleanup.sa_handler = removePendingAndEnd;
        cleanup.sa_flags = SA_RESETHAND | SA_ONSTACK;
        sigfillset(&cleanup.sa_mask);
        if (::sigaction(signalNumber, &cleanup, nullptr) == 0 && signalNumber == SIGSEGV)
            segmentationHandled = true;
    }
    // A stack overflow leaves no stack for the handler: it gets one of its own.
    stack_t current{};
    if (segmentationHandled && ::sigaltstack(nullptr, &current) == 0 &&
        (current.ss_flags & SS_DISABLE) != 0) {
        alignas(16) static std::array<char, 65536> handlerStack;
        stack_t own{};
        own.ss_sp = handlerStack.data();
        own.ss_size = handlerStack.size();
        ::sigaltstack(&own, nullptr);
    }
}
