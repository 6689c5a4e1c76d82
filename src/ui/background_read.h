#pragma once

#include "core/result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class ByteSource;
class QTimer;

// How far a reading has come: the share of the file read so far, 0 to 1, or
// nothing where the size cannot be known (a pipe, a device).
using ReadProgress = std::optional<double>;

// Reads a file on a thread of its own, so that the window that asked stays
// responsive however long the reading takes: a picture of many megapixels, a
// pipe whose writer sends nothing. The window hears of the progress and of the
// end on its own thread, from its event loop.
//
// Destroying the object abandons the reading without waiting for it: the
// thread's next read fails, a read that waits for data wakes and fails, and
// the thread ends by itself. The program joins every such thread (at the
// latest when it ends), so none is left behind detached.
class BackgroundRead
{
public:
    // Runs on the reading thread with the opened file, or with why it could
    // not be opened (FileSource::open's failures), and keeps what it makes.
    // It must touch nothing that the window owns.
    using Work = std::function<void(Result<ByteSource*>)>;
    // Run on the window's thread, once the work is done; never after the
    // object is gone. The object may be destroyed from within.
    using Finished = std::function<void()>;
    using Progressed = std::function<void(ReadProgress)>;

    // Starts reading the file `path` (a name of bytes, used exactly as given);
    // `notA` completes the message for a folder ("a picture").
    BackgroundRead(std::string path, std::string notA, Work work, Finished finished,
                   Progressed progressed);
    ~BackgroundRead();
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

private:
    struct Shared;
    void look();

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QTimer> m_timer;
    Finished m_finished;
    Progressed m_progressed;
    int m_shownProgress = -2; // thousandths, -1 unknown; -2 nothing shown yet
};

// The typed form: `read` makes a T of the opened file on the reading thread;
// `finished` receives it, or the failure of the opening or the reading, on the
// window's thread.
template<typename T>
std::unique_ptr<BackgroundRead>
readInBackground(std::string path, std::string notA, std::function<Result<T>(ByteSource&)> read,
                 std::function<void(Result<T>)> finished, BackgroundRead::Progressed progressed)
{
    auto made = std::make_shared<std::optional<Result<T>>>();
    return std::make_unique<BackgroundRead>(
        std::move(path), std::move(notA),
        [made, read = std::move(read)](Result<ByteSource*> source) {
            if (source)
                made->emplace(read(**source));
            else
                made->emplace(fail(source.error()));
        },
        [made, finished = std::move(finished)] { finished(std::move(**made)); },
        std::move(progressed));
}
