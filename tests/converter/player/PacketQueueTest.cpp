// The simple player's packet queue: order, counts, the flush marker, the
// end packet, serials, flushing and aborting a waiting consumer.
#include <gtest/gtest.h>

#include <thread>

#include "player/PacketQueue.h"

namespace qbplay {
namespace {

// Makes a packet with size bytes of payload and the given pts. The tests use pts to check the
// order things come out in.
qbav::PacketPtr Packet(int size, int64_t pts) {
    qbav::PacketPtr p(av_packet_alloc());
    av_new_packet(p.get(), size);
    p->pts = pts;
    return p;
}

// init queues the flush marker, which counts as one entry of overhead bytes with no payload. Each
// put adds one overhead plus its payload, so packets of 100 and 50 bytes give 3 overheads + 150.
TEST(PacketQueue, StartsWithTheFlushMarkerThenKeepsOrderAndCounts) {
    PacketQueue q;
    q.init();
    EXPECT_EQ(q.packets(), 1);
    EXPECT_EQ(q.bytes(), kQueueEntryOverhead);
    ASSERT_TRUE(q.put(Packet(100, 1)));
    ASSERT_TRUE(q.put(Packet(50, 2)));
    EXPECT_EQ(q.packets(), 3);
    EXPECT_EQ(q.bytes(), 3 * kQueueEntryOverhead + 150);

    qbav::PacketPtr p;
    bool flush = false;
    // get returns 1 for each entry. The marker comes out with flush set and no packet.
    ASSERT_EQ(q.get(p, flush), 1);
    EXPECT_TRUE(flush);
    EXPECT_FALSE(p);
    ASSERT_EQ(q.get(p, flush), 1);
    EXPECT_FALSE(flush);
    EXPECT_EQ(p->pts, 1);
    ASSERT_EQ(q.get(p, flush), 1);
    EXPECT_EQ(p->pts, 2);
    EXPECT_EQ(q.packets(), 0);
    EXPECT_EQ(q.bytes(), 0);
}

// putEmpty queues a packet without data, tagged with the given stream index. flush starts as true
// to prove that get clears it for this entry.
TEST(PacketQueue, EndPacketIsEmptyAndNotTheFlushMarker) {
    PacketQueue q;
    q.init();
    // flush removes the marker queued by init, so the empty packet is the first entry out.
    q.flush();
    ASSERT_TRUE(q.putEmpty(3));
    qbav::PacketPtr p;
    bool flush = true;
    ASSERT_EQ(q.get(p, flush), 1);
    EXPECT_FALSE(flush);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->data, nullptr);
    EXPECT_EQ(p->size, 0);
    EXPECT_EQ(p->stream_index, 3);
}

TEST(PacketQueue, FlushDropsEverything) {
    PacketQueue q;
    q.init();
    q.put(Packet(10, 1));
    q.flush();
    EXPECT_EQ(q.packets(), 0);
    EXPECT_EQ(q.bytes(), 0);
    q.putFlush();
    qbav::PacketPtr p;
    bool flush = false;
    ASSERT_EQ(q.get(p, flush), 1);
    EXPECT_TRUE(flush);
}

// Each flush marker starts a serial that the entries after it carry; a
// queue opened again goes on counting.
TEST(PacketQueue, EntriesCarryTheSerialOfTheMarkerBeforeThem) {
    PacketQueue q;
    q.init();
    // init starts at some serial. flush followed by putFlush raises it by one, and a second init
    // raises it again, giving first + 2.
    const int first = q.serial();
    q.put(Packet(10, 1));
    q.flush();
    q.putFlush();
    q.put(Packet(10, 2));
    EXPECT_EQ(q.serial(), first + 1);
    PacketPtr p;
    bool flush = false;
    int serial = 0;
    ASSERT_EQ(q.get(p, flush, &serial), 1);
    EXPECT_TRUE(flush);
    EXPECT_EQ(serial, first + 1);
    ASSERT_EQ(q.get(p, flush, &serial), 1);
    EXPECT_EQ(p->pts, 2);
    EXPECT_EQ(serial, first + 1);
    q.init();
    EXPECT_EQ(q.serial(), first + 2);
}

// The consumer blocks in get on the emptied queue, and abort must wake it with -1. If abort runs
// before get is reached, get must still return -1.
TEST(PacketQueue, AbortWakesAWaitingConsumer) {
    PacketQueue q;
    q.init();
    q.flush();
    int result = 0;
    std::thread consumer([&] {
        qbav::PacketPtr p;
        bool flush = false;
        result = q.get(p, flush);
    });
    q.abort();
    consumer.join();
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(q.aborted());
    // Another init makes it usable again.
    q.init();
    EXPECT_FALSE(q.aborted());
}

// put and get run on different threads. get waits while the queue is empty, and order holds across
// threads: pts 0 to 99 come out in sequence.
TEST(PacketQueue, ConsumerGetsWhatAnotherThreadPuts) {
    PacketQueue q;
    q.init();
    q.flush();
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i) q.put(Packet(8, i));
    });
    for (int i = 0; i < 100; ++i) {
        qbav::PacketPtr p;
        bool flush = false;
        ASSERT_EQ(q.get(p, flush), 1);
        EXPECT_EQ(p->pts, i);
    }
    producer.join();
}

}  // namespace
}  // namespace qbplay
