#pragma once

#include <atomic>

// Lets one thread abandon the reading that another does. Once raised, every
// read of a FileSource that watches the signal fails, and a read that waits
// for a pipe or a device to send data wakes up and fails at once (see
// FileSource::cancelWith). A read already under way in a decoder's library
// ends at its next call for bytes.
class CancelSignal
{
public:
    CancelSignal();
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    // From any thread, any number of times.
    void raise();
    bool raised() const { return m_raised.load(std::memory_order_acquire); }

    // Waits until `descriptor` has bytes to read, its end or an error, or
    // until the signal is raised; false when it was raised.
    bool waitForInput(int descriptor) const;

private:
    std::atomic<bool> m_raised{false};
    // Readable once the signal is raised, so that a wait for input sees both
    // in one poll. When the system gives none, the wait looks at the flag
    // every few milliseconds instead.
    int m_wake = -1;
};
