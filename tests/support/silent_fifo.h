#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO whose writer is there but sends nothing until told: a reader of it
// waits for data. Its writer opens it for reading and writing, so that the
// opening waits for no reader.
class SilentFifo
{
public:
    explicit SilentFifo(const QString& path) : m_path(path)
    {
        const QByteArray name = QFile::encodeName(path);
        if (::mkfifo(name.constData(), 0600) != 0)
            qFatal("cannot make the FIFO %s", name.constData());
        m_writer = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        if (m_writer < 0)
            qFatal("cannot open the FIFO %s", name.constData());
    }
    ~SilentFifo() { closeWriter(); }
    SilentFifo(const SilentFifo&) = delete;
    SilentFifo& operator=(const SilentFifo&) = delete;

    const QString& path() const { return m_path; }

    // Sends `bytes` (at most the pipe's 64 KiB, which wait there for the reader).
    void send(const QByteArray& bytes)
    {
        if (::write(m_writer, bytes.constData(), std::size_t(bytes.size())) != bytes.size())
            qFatal("cannot write into the FIFO");
    }
    // The end of the input, once the reader has taken what was sent.
    void closeWriter()
    {
        if (m_writer >= 0)
            ::close(m_writer);
        m_writer = -1;
    }

    // How many descriptors of this process, besides the writer's, have the FIFO
    // open: the readers that have not let go of it.
    int readers() const
    {
        struct stat fifo
        {
        };
        if (::stat(QFile::encodeName(m_path).constData(), &fifo) != 0)
            return -1;
        int count = 0;
        DIR* open = ::opendir("/proc/self/fd");
        if (open == nullptr)
            return -1;
        while (const dirent* entry = ::readdir(open)) {
            const int descriptor = std::atoi(entry->d_name);
            struct stat status
            {
            };
            if (entry->d_name[0] != '.' && descriptor != m_writer && descriptor != ::dirfd(open) &&
                ::fstat(descriptor, &status) == 0 && status.st_dev == fifo.st_dev &&
                status.st_ino == fifo.st_ino)
                ++count;
        }
        ::closedir(open);
        return count;
    }

private:
    QString m_path;
    int m_writer = -1;
};
