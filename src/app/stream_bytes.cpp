#include "app/stream_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/fatal_error.h"
#include "system/file_io.h"
#include "system/wait.h"

namespace tavrok {
namespace {

constexpr unsigned char ctrl_z = 26;
constexpr std::size_t spare_segments = 8;

// A failed read of the input, as the plain loop's reader reports it.
std::exception_ptr read_fault(int error) {
    return std::make_exception_ptr(FatalError(
        error == ENOMEM ? messages::out_of_memory : messages::device_io_error, site::input_read));
}

}  // namespace

StreamBytes::StreamBytes(InputFile& input, std::size_t segment_bytes)
    : fd_(input.fd), segment_bytes_(std::max<std::size_t>(segment_bytes, 1)) {
    spare_.reserve(spare_segments);
    const std::string_view waiting(input.data + input.position, input.filled - input.position);
    const bool input_ended = input.ended || input.ctrl_z_met;
    if (input.fd.is_none()) {
        // Bytes in memory: all of them are there, in one segment that stays the input's.
        segment_bytes_ = std::max<std::size_t>(waiting.size(), 1);
        segments_.push_back(Segment{nullptr, waiting.data()});
        end_.store(waiting.size(), std::memory_order_release);
        ended_.store(true, std::memory_order_release);
        return;
    }
    // What the input has read already comes first.
    std::size_t copied = 0;
    while (copied < waiting.size()) {
        std::size_t space;
        char* into = tail_space(space);
        const std::size_t n = std::min(space, waiting.size() - copied);
        std::memcpy(into, waiting.data() + copied, n);
        copied += n;
        end_.store(end_.load(std::memory_order_relaxed) + n, std::memory_order_release);
    }
    ended_.store(input_ended, std::memory_order_release);
}

void StreamBytes::fail(int error) {
    fault_ = read_fault(error);
    faulted_.store(true, std::memory_order_release);
}

std::size_t StreamBytes::pull(bool known_ready, std::size_t most) {
    if (done() || most == 0) return 0;
    if (!known_ready) {
        const Waited waited = wait_for(fd_, events::readable, deadline_after_ms(0));
        if (waited.end == WaitEnd::failed) {
            fail(waited.error);
            return 0;
        }
        // Nothing there for certain (or a stop): nothing now. A read after a look that could not
        // tell might wait, and what has come would wait with it.
        if (waited.end != WaitEnd::ready || !read_returns_at_once(waited.revents)) return 0;
    }
    std::size_t space;
    char* const into = tail_space(space);
    const std::ptrdiff_t got = read_some(fd_, into, std::min(space, most));
    if (got < 0) {
        // Interrupted, or gone between the look and the read: the caller looks again.
        if (errno != EINTR && errno != EAGAIN) fail(errno);
        return 0;
    }
    if (got == 0) {
        ended_.store(true, std::memory_order_release);
        return 0;
    }
    auto count = static_cast<std::size_t>(got);
    // The data ends at a Ctrl-Z: nothing from it on is kept, nor read any more.
    const void* at = std::memchr(into, ctrl_z, count);
    if (at != nullptr) count = static_cast<std::size_t>(static_cast<const char*>(at) - into);
    end_.store(end_.load(std::memory_order_relaxed) + count, std::memory_order_release);
    if (at != nullptr) ended_.store(true, std::memory_order_release);
    return count;
}

const char* StreamBytes::find(std::uint64_t offset, std::size_t& available) const {
    const char* bytes = nullptr;
    const std::uint64_t number = offset / segment_bytes_;
    {
        const std::lock_guard lock(mutex_);
        if (number < first_ || number - first_ >= segments_.size()) return nullptr;
        bytes = segments_[static_cast<std::size_t>(number - first_)].bytes;
    }
    const std::uint64_t end = end_.load(std::memory_order_acquire);
    if (offset >= end) return nullptr;
    const auto within = static_cast<std::size_t>(offset % segment_bytes_);
    available =
        static_cast<std::size_t>(std::min<std::uint64_t>(segment_bytes_ - within, end - offset));
    return bytes + within;
}

char* StreamBytes::tail_space(std::size_t& space) {
    const std::uint64_t end = end_.load(std::memory_order_relaxed);
    const std::uint64_t number = end / segment_bytes_;
    const auto within = static_cast<std::size_t>(end % segment_bytes_);
    space = segment_bytes_ - within;
    std::unique_lock lock(mutex_);
    if (number - first_ < segments_.size()) return tail_ + within;
    // The last segment is full (or there is none): a new one, a spare if there is one.
    Segment segment;
    if (!spare_.empty()) {
        segment.owned = std::move(spare_.back());
        spare_.pop_back();
    } else {
        lock.unlock();
        segment.owned = std::make_unique_for_overwrite<char[]>(segment_bytes_);
        lock.lock();
    }
    segment.bytes = segment.owned.get();
    tail_ = segment.owned.get();
    if (segments_.empty()) first_ = number;
    segments_.push_back(std::move(segment));
    return tail_ + within;
}

std::size_t StreamBytes::copy(std::uint64_t offset, char* into, std::size_t size) const {
    std::size_t n = 0;
    if (const char* from = view(offset, size, n)) std::memcpy(into, from, n);
    return n;
}

const char* StreamBytes::view(std::uint64_t offset, std::size_t most, std::size_t& count) const {
    std::size_t available = 0;
    const char* bytes = find(offset, available);
    count = bytes == nullptr ? 0 : std::min(most, available);
    return bytes;
}

void StreamBytes::count_line_ends(LineBreaks& breaks, std::uint64_t from, std::uint64_t to) const {
    while (from < to) {
        std::size_t available = 0;
        const char* bytes = find(from, available);
        if (bytes == nullptr) return;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(available, to - from));
        count_line_breaks(breaks, std::string_view(bytes, n));
        from += n;
    }
}

void StreamBytes::release_below(std::uint64_t offset) {
    const std::lock_guard lock(mutex_);
    while (segments_.size() > 1 && (first_ + 1) * segment_bytes_ <= offset) {
        if (segments_.front().owned && spare_.size() < spare_segments)
            spare_.push_back(std::move(segments_.front().owned));
        segments_.pop_front();
        ++first_;
    }
}

}  // namespace tavrok
