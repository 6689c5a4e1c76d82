#include "ui/background_read.h"

#include "picture_io/byte_source.h"
#include "picture_io/cancel_signal.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// How often the window looks at a reading: a finished one shows within this
// time, unnoticeably late.
constexpr int lookMilliseconds = 10;

// Every reading thread, so that each is joined: a finished one when the next
// starts, the others when the program ends, after the signal of each has been
// raised. Windows start readings on the one thread of the user interface,
// which also ends the program.
class ReadingThreads
{
public:
    ~ReadingThreads()
    {
        for (Running& running : m_running)
            running.cancel->raise();
        for (Running& running : m_running)
            running.thread.join();
    }

    void start(std::shared_ptr<CancelSignal> cancel, std::function<void()> run)
    {
        std::erase_if(m_running, [](Running& running) {
            if (!running.ended->load(std::memory_order_acquire))
                return false;
            running.thread.join();
            return true;
        });
        auto ended = std::make_shared<std::atomic<bool>>(false);
        m_running.push_back({std::thread([run = std::move(run), ended] {
                                 run();
                                 ended->store(true, std::memory_order_release);
                             }),
                             std::move(cancel), ended});
    }

private:
    struct Running
    {
        std::thread thread;
        std::shared_ptr<CancelSignal> cancel;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<Running> m_running;
};

ReadingThreads& readingThreads()
{
    static ReadingThreads threads;
    return threads;
}

} // namespace

// What the window and the reading thread share; it lives as long as either
// holds it.
struct BackgroundRead::Shared
{
    std::shared_ptr<CancelSignal> cancel = std::make_shared<CancelSignal>();
    // Thousandths of the file read, or -1 while unknown.
    std::atomic<int> progress{-1};
    std::atomic<bool> done{false};
};

namespace {

// The opened file as the work reads it, counting how far the reading has come.
class CountedSource final : public ByteSource
{
public:
    CountedSource(FileSource& file, std::atomic<int>& progress) : m_file(file), m_progress(progress)
    {
        note();
    }

    Result<std::size_t> read(std::span<std::uint8_t> buffer) override
    {
        const Result<std::size_t> got = m_file.read(buffer);
        note();
        return got;
    }
    std::optional<std::uint64_t> size() const override { return m_file.size(); }
    Result<void> seek(std::uint64_t offset) override
    {
        const Result<void> moved = m_file.seek(offset);
        note();
        return moved;
    }
    std::uint64_t position() const override { return m_file.position(); }
    // Skipping goes through read (the default), which a cancel stops; the
    // file's own way could wait on a pipe unwatched.

private:
    void note()
    {
        const std::optional<std::uint64_t> size = m_file.size();
        if (!size)
            return;
        const std::uint64_t at = std::min(m_file.position(), *size);
        const int thousandths = *size == 0 ? 1000 : int(at * 1000 / *size);
        // Never backwards: a decoder that seeks back to a table reads on from there.
        if (thousandths > m_progress.load(std::memory_order_relaxed))
            m_progress.store(thousandths, std::memory_order_relaxed);
    }

    FileSource& m_file;
    std::atomic<int>& m_progress;
};

} // namespace

BackgroundRead::BackgroundRead(std::string path, std::string notA, Work work, Finished finished,
                               Progressed progressed)
    : m_shared(std::make_shared<Shared>()), m_timer(std::make_unique<QTimer>()),
      m_finished(std::move(finished)), m_progressed(std::move(progressed))
{
    readingThreads().start(m_shared->cancel, [shared = m_shared, path = std::move(path),
                                              notA = std::move(notA), work = std::move(work)] {
        Result<FileSource> file = FileSource::open(path, notA);
        if (!file) {
            work(fail(file.error()));
        } else {
            file->cancelWith(*shared->cancel);
            CountedSource counted(*file, shared->progress);
            work(&counted);
        }
        shared->done.store(true, std::memory_order_release);
    });
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { look(); });
    m_timer->start(lookMilliseconds);
}

BackgroundRead::~BackgroundRead()
{
    m_shared->cancel->raise();
}

void BackgroundRead::look()
{
    if (m_shared->done.load(std::memory_order_acquire)) {
        m_timer->stop();
        // A copy, since the call may destroy this object and its members.
        const Finished finished = m_finished;
        finished();
        return;
    }
    const int progress = m_shared->progress.load(std::memory_order_relaxed);
    if (progress == m_shownProgress)
        return;
    m_shownProgress = progress;
    if (m_progressed)
        m_progressed(progress < 0 ? ReadProgress() : ReadProgress(progress / 1000.0));
}
