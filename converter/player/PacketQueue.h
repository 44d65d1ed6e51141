// One packet queue of the simple player (audio, video or subtitles): packets
// in read order with the flush marker that tells the consumer a seek
// happened, counted in packets and bytes, filled by the read thread and
// emptied by one decoding thread (or the audio callback). Each flush marker
// starts a new serial; every entry carries the serial it was put under, so
// a consumer knows which position what it decodes belongs to.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "LibavOwners.h"

namespace qbplay {

using qbav::PacketPtr;

// Bytes of bookkeeping counted per entry besides the packet's data.
inline constexpr int kQueueEntryOverhead = 96;

class PacketQueue {
public:
    PacketQueue() = default;
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Empty, not aborted, with the flush marker in it.
    void init();
    // Appends a packet (its data made its own). False when it could not be
    // stored; the packet is dropped then.
    bool put(PacketPtr packet);
    // Appends the flush marker.
    void putFlush();
    // Appends an empty packet of the stream: the decoder's end of input.
    bool putEmpty(int streamIndex);
    // Waits for the next entry: 1 with a packet (flush false) or the marker
    // (flush true, packet null), -1 once aborted. serial (when given) gets
    // the entry's serial.
    int get(PacketPtr& packet, bool& flush, int* serial = nullptr);
    // Drops every entry.
    void flush();
    // Makes get give up, now and from then on.
    void abort();
    // Flush; the queue stays usable after another init.
    void end() { flush(); }

    int packets() const;
    int64_t bytes() const;
    bool aborted() const;
    // The serial of the last flush marker put.
    int serial() const;

private:
    struct Entry {
        PacketPtr packet;  // null for the flush marker
        int serial = 0;
    };
    // Appends an entry counted as `bytes` and wakes the consumer.
    void append(PacketPtr packet, int64_t bytes);

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Entry> m_entries;  // m_mutex
    int m_packets = 0;            // m_mutex
    int64_t m_bytes = 0;          // m_mutex
    bool m_abort = false;         // m_mutex
    int m_serial = 0;             // m_mutex; never goes back, not even at init
};

}  // namespace qbplay
