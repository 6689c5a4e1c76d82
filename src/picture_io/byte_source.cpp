/*
 * Reads picture bytes forward from memory or from a file descriptor, and turns an input that ends
 * too early into "cut short". skipForward seeks when the source knows its size; otherwise it calls
 * discard. The base discard reads into a scratch buffer and drops the bytes, while FileSource
 * first splices large skips from a pipe into /dev/null, then reads whatever is left. A FileSource
 * learns its size and start position only for regular files, when it is built, and that decides
 * whether seek can work. After cancelWith, the descriptor is non-blocking, so a read that finds no
 * data waits on the CancelSignal instead of inside ::read.
 */
#include "picture_io/byte_source.h"

#include "picture_io/cancel_signal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::string reasonOf(int error)
{
    return std::strerror(error);
}

} // namespace

Result<void> skipForward(ByteSource& source, std::uint64_t count)
{
    // Zero succeeds at once without touching the source, even when it cannot seek.
    if (count == 0)
        return {};
    if (const auto size = source.size()) {
        const std::uint64_t at = source.position();
        // Testing at > size first keeps size - at from wrapping, and comparing count with the room
        // left avoids overflowing at + count. With size 100 and at 90, a count of 20 fails; a
        // count of 10 seeks to 100, the end.
        if (at > *size || count > *size - at)
            return fail("cut short");
        return source.seek(at + count);
    }
    const Result<std::uint64_t> skipped = source.discard(count);
    if (!skipped)
        return fail(skipped.error());
    // A short discard means the input ended before count bytes.
    if (*skipped < count)
        return fail("cut short");
    return {};
}

Result<std::uint64_t> ByteSource::discard(std::uint64_t count)
{
    // Each pass reads at most 64 KiB, so any count is skipped with a fixed amount of stack.
    std::array<std::uint8_t, 64 * 1024> scratch;
    std::uint64_t done = 0;
    while (done < count) {
        const std::size_t piece =
            std::size_t(std::min<std::uint64_t>(count - done, scratch.size()));
        const Result<std::size_t> got = read(std::span(scratch).first(piece));
        if (!got)
            return fail(got.error());
        // A read of 0 is the end; the count so far is returned, and the caller decides whether it
        // was enough.
        if (*got == 0)
            break;
        done += *got;
    }
    return done;
}

Result<void> readExactly(ByteSource& source, std::span<std::uint8_t> buffer)
{
    while (!buffer.empty()) {
        const Result<std::size_t> got = source.read(buffer);
        if (!got)
            return fail(got.error());
        if (*got == 0)
            return fail("cut short");
        // The span shrinks by what each read gave, so reads of 4 and then 6 bytes fill a 10-byte
        // buffer.
        buffer = buffer.subspan(*got);
    }
    return {};
}

Result<std::size_t> MemorySource::read(std::span<std::uint8_t> buffer)
{
    // At or past the end, 0 signals the end as the read contract requires.
    if (m_position >= m_bytes.size())
        return 0;
    const std::size_t count =
        std::min<std::size_t>(buffer.size(), std::size_t(m_bytes.size() - m_position));
    std::copy_n(m_bytes.begin() + std::ptrdiff_t(m_position), count, buffer.begin());
    m_position += count;
    return count;
}

Result<void> MemorySource::seek(std::uint64_t offset)
{
    // Seeking to exactly the size is allowed and leaves the source at its end.
    if (offset > m_bytes.size())
        return fail("cut short");
    m_position = offset;
    return {};
}

FileSource::FileSource(int descriptor, bool owned) : m_descriptor(descriptor), m_owned(owned)
{
    struct stat status
    {
    };
    // Only a regular file gets a size. A pipe or a device keeps m_size empty, so its seek fails
    // and skips go through discard.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        m_size = std::uint64_t(status.st_size);
        const off_t at = ::lseek(descriptor, 0, SEEK_CUR);
        // Counting from the descriptor's current offset keeps position right for a borrowed
        // descriptor that has already been read. A failed lseek (-1) counts as 0.
        m_position = at > 0 ? std::uint64_t(at) : 0;
    }
}

Result<FileSource> FileSource::open(const std::string& path, const std::string& notA)
{
    // O_NONBLOCK keeps a FIFO without a writer from hanging the open; it is
    // cleared at once, so reads wait for data as usual.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        // errno is saved before stat can overwrite it.
        const int error = errno;
        struct stat status
        {
        };
        if (error == ENOENT)
            return fail("file not found");
        if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            return fail("is a folder, not " + notA);
        return fail("cannot be opened (" + reasonOf(error) + ")");
    }
    struct stat status
    {
    };
    // A folder can be opened for reading, so the check is repeated on the open descriptor, which
    // is closed before failing.
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return fail("is a folder, not " + notA);
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return FileSource(descriptor, true);
}

FileSource FileSource::borrow(int descriptor)
{
    return FileSource(descriptor, false);
}

// The moved-from source is left with -1 and not owned, so its destructor closes nothing.
FileSource::FileSource(FileSource&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)),
      m_owned(std::exchange(other.m_owned, false)), m_size(other.m_size),
      m_position(other.m_position), m_cancel(other.m_cancel)
{}

FileSource& FileSource::operator=(FileSource&& other) noexcept
{
    if (this != &other) {
        // This source's own descriptor is closed before the other's is taken over, so neither
        // leaks nor is closed twice.
        if (m_owned && m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_owned = std::exchange(other.m_owned, false);
        m_size = other.m_size;
        m_position = other.m_position;
        m_cancel = other.m_cancel;
    }
    return *this;
}

FileSource::~FileSource()
{
    if (m_owned && m_descriptor >= 0)
        ::close(m_descriptor);
}

void FileSource::cancelWith(const CancelSignal& signal)
{
    m_cancel = &signal;
    const int flags = ::fcntl(m_descriptor, F_GETFL);
    // With O_NONBLOCK set, ::read returns EAGAIN instead of blocking, and read can then wait on
    // the signal.
    if (flags >= 0)
        ::fcntl(m_descriptor, F_SETFL, flags | O_NONBLOCK);
}

Result<std::size_t> FileSource::read(std::span<std::uint8_t> buffer)
{
    // The signal is checked before every read, even an empty one.
    if (m_cancel != nullptr && m_cancel->raised())
        return fail("cancelled");
    if (buffer.empty())
        return 0;
    for (;;) {
        const ssize_t got = ::read(m_descriptor, buffer.data(), buffer.size());
        if (got >= 0) {
            m_position += std::uint64_t(got);
            return std::size_t(got);
        }
        const int error = errno;
        // Without a cancel signal, EAGAIN falls to the failure branch. With one, a false result
        // from waitForInput means the signal came first; otherwise the read is tried again.
        if (m_cancel != nullptr && (error == EAGAIN || error == EWOULDBLOCK)) {
            if (!m_cancel->waitForInput(m_descriptor))
                return fail("cancelled");
        } else if (error != EINTR) {
            return fail("cannot be read (" + reasonOf(error) + ")");
        }
    }
}

Result<std::uint64_t> FileSource::discard(std::uint64_t count)
{
    // From a pipe, splice hands the bytes to /dev/null inside the kernel:
    // skipping the 140 MB before the top rows of a large bottom-up bitmap
    // then costs a few milliseconds instead of some forty. Anything splice
    // cannot take (a terminal, a device) is read as usual.
    std::uint64_t done = 0;
    // Only for sources without a size, and only for skips of at least 1 MiB. Smaller skips, and
    // anything splice refuses, go through the reading loop below.
    if (!m_size && count >= 1024 * 1024) {
        // A larger pipe wakes the writer and us less often.
        ::fcntl(m_descriptor, F_SETPIPE_SZ, 1024 * 1024);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        while (nowhere >= 0 && done < count) {
            // Pieces are capped at 1 GiB, so each request fits a splice length and its ssize_t
            // result.
            const std::size_t piece = std::size_t(std::min<std::uint64_t>(count - done, 1 << 30));
            const ssize_t moved = ::splice(m_descriptor, nullptr, nowhere, nullptr, piece, 0);
            if (moved > 0) {
                done += std::uint64_t(moved);
                m_position += std::uint64_t(moved);
            } else if (moved == 0) {
                ::close(nowhere);
                // Fewer than count bytes are returned, so skipForward reports "cut short".
                return done; // the end of the input
            } else if (errno != EINTR) {
                // Any other error, such as a source splice cannot take, leaves the loop. The bytes
                // already moved stay counted in done.
                break;
            }
        }
        if (nowhere >= 0)
            ::close(nowhere);
    }
    // The remainder, all of count when splice was not tried, is skipped by reading and added to
    // what splice moved.
    const Result<std::uint64_t> read = ByteSource::discard(count - done);
    if (!read)
        return read;
    return done + *read;
}

Result<void> FileSource::seek(std::uint64_t offset)
{
    if (!m_size)
        return fail("cannot seek in a stream");
    // An offset beyond a known size fails before the descriptor is moved.
    if (offset > *m_size)
        return fail("cut short");
    if (::lseek(m_descriptor, off_t(offset), SEEK_SET) < 0)
        return fail("cannot be read (" + reasonOf(errno) + ")");
    m_position = offset;
    return {};
}
