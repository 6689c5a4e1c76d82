#include "picture_io/cancel_signal.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// How long a wait without the wake descriptor sleeps between looks at the flag.
constexpr int flagLookMilliseconds = 10;

} // namespace

CancelSignal::CancelSignal() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelSignal::~CancelSignal()
{
    if (m_wake >= 0)
        ::close(m_wake);
}

void CancelSignal::raise()
{
    if (m_raised.exchange(true, std::memory_order_acq_rel))
        return;
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        // Cannot fail short of a counter at its limit, which one write never reaches.
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }
}

bool CancelSignal::waitForInput(int descriptor) const
{
    std::array<pollfd, 2> watched{{{descriptor, POLLIN, 0}, {m_wake, POLLIN, 0}}};
    const nfds_t count = m_wake >= 0 ? 2 : 1;
    const int timeout = m_wake >= 0 ? -1 : flagLookMilliseconds;
    while (!raised()) {
        const int ready = ::poll(watched.data(), count, timeout);
        if (ready < 0 && errno != EINTR) {
            // Out of kernel memory for the poll: try the read again in a moment.
            ::usleep(flagLookMilliseconds * 1000);
            return !raised();
        }
        if (ready > 0 && watched[0].revents != 0)
            return !raised();
    }
    return false;
}
