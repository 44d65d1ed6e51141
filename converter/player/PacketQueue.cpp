// The packet queue.
#include "player/PacketQueue.h"

namespace qbplay {

// Empties the queue, clears the abort flag and queues a flush marker with a new serial, so the
// first get resets the decoder. The marker counts as one entry of kQueueEntryOverhead bytes.
void PacketQueue::init() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_packets = 0;
    m_bytes = 0;
    m_abort = false;
    m_entries.push_back(Entry{nullptr, ++m_serial});
    m_packets = 1;
    m_bytes = kQueueEntryOverhead;
}

// A null packet is a flush marker: it raises the serial, so it and every packet after it carry the
// new one. The waiter is notified after the lock is released.
void PacketQueue::append(PacketPtr packet, int64_t bytes) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool marker = !packet;
        if (marker) ++m_serial;
        m_entries.push_back(Entry{std::move(packet), m_serial});
        ++m_packets;
        m_bytes += bytes;
    }
    m_cond.notify_one();
}

bool PacketQueue::put(PacketPtr packet) {
    if (!packet) return false;
    // A refcounted packet owns its data independently of the demuxer's buffers.
    if (av_packet_make_refcounted(packet.get()) < 0) return false;
    // Each entry counts its payload plus kQueueEntryOverhead, the same amount get subtracts.
    const int64_t size = packet->size + kQueueEntryOverhead;
    append(std::move(packet), size);
    return true;
}

void PacketQueue::putFlush() { append(nullptr, kQueueEntryOverhead); }

bool PacketQueue::putEmpty(int streamIndex) {
    PacketPtr packet(av_packet_alloc());
    if (!packet) return false;
    packet->stream_index = streamIndex;
    // An empty packet has no buffer; store it as it is.
    append(std::move(packet), kQueueEntryOverhead);
    return true;
}

int PacketQueue::get(PacketPtr& packet, bool& flush, int* serial) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waits until there is an entry or the queue is aborted.
    m_cond.wait(lock, [this] { return m_abort || !m_entries.empty(); });
    // An abort wins even when entries remain.
    if (m_abort) return -1;
    Entry entry = std::move(m_entries.front());
    m_entries.pop_front();
    --m_packets;
    m_bytes -= (entry.packet ? entry.packet->size : 0) + kQueueEntryOverhead;
    // Only null entries are flush markers; an empty packet from putEmpty is a real packet of size
    // 0.
    flush = !entry.packet;
    if (serial) *serial = entry.serial;
    packet = std::move(entry.packet);
    return 1;
}

// Drops every entry but keeps the serial and the abort flag, and queues no marker.
void PacketQueue::flush() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_packets = 0;
    m_bytes = 0;
}

void PacketQueue::abort() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_abort = true;
    }
    // Wakes every thread waiting in get.
    m_cond.notify_all();
}

int PacketQueue::packets() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packets;
}

int64_t PacketQueue::bytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

bool PacketQueue::aborted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_abort;
}

int PacketQueue::serial() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serial;
}

}  // namespace qbplay
