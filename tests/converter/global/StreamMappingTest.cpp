// The stream mapping lines of records that today's command lines cannot
// make yet: attachments, mapped channels, and streams without codecs.
#include <gtest/gtest.h>

#include "LibavOwners.h"
#include "global/StreamMapping.h"
#include "records/TranscodeRecords.h"

namespace {

using namespace qbconv;

// Builds the records by hand: one empty format context holds two new streams, and each becomes an
// input entry of input file 0, so the output entries added below can name input streams 0 and 1.
struct Lists {
    qbav::FormatContextPtr ic{avformat_alloc_context()};
    TranscodeLists lists;
    Lists() {
        for (int i = 0; i < 2; i++) {
            auto ist = std::make_unique<InputStreamEntry>();
            ist->stream = avformat_new_stream(ic.get(), nullptr);
            ist->input_file = 0;
            lists.input_streams.push_back(std::move(ist));
        }
    }
    // Clear runs in the destructor body, before either member is destroyed, so the format context
    // that owns the streams still exists while the lists are emptied.
    ~Lists() { lists.Clear(); }
    // The entry's sync input starts equal to its source, and its stream_index is its position in
    // the list, so the nth call becomes output stream #0:n. A source of -1 names no input stream,
    // as the attachment below uses.
    OutputStreamEntry& Add(int source) {
        auto ost = std::make_unique<OutputStreamEntry>();
        ost->source_stream = source;
        ost->sync_input = source;
        ost->stream_index = static_cast<int32_t>(lists.output_streams.size());
        lists.output_streams.push_back(std::move(ost));
        return *lists.output_streams.back();
    }
};

TEST(StreamMappingLines, AttachmentsChannelsAndMissingCodecs) {
    Lists l;
    OutputStreamEntry& attachment = l.Add(-1);
    attachment.attachment_file = "cover.jpg";
    OutputStreamEntry& channels = l.Add(1);
    channels.mapped_channels = 3;
    channels.channel_map[0] = 1;
    channels.channel_map[1] = -1;
    channels.channel_map[2] = 0;
    channels.copy_packets = 1;
    OutputStreamEntry& noCodecs = l.Add(0);
    noCodecs.sync_input = 1;
    // The last entry gets a decoder on its input and an encoder of its own. The entry before it
    // has neither and a sync input that differs from its source, so its line shows "[sync #0:1]"
    // and "? -> ?". A channel map entry of -1 prints as "M".
    OutputStreamEntry& encoded = l.Add(1);
    l.lists.input_streams[1]->decoder = avcodec_find_decoder(AV_CODEC_ID_MP2);
    encoded.encoder = avcodec_find_encoder(AV_CODEC_ID_FLAC);
    ASSERT_TRUE(l.lists.input_streams[1]->decoder && encoded.encoder);
    const std::vector<std::string> expected = {
        "  File cover.jpg -> Stream #0:0\n",
        "  Stream #0:1 -> #0:1 [ch: 1 M 0] (copy)\n",
        "  Stream #0:0 -> #0:2 [sync #0:1] (? -> ?)\n",
        std::string("  Stream #0:1 -> #0:3 (") + l.lists.input_streams[1]->decoder->name +
            " -> flac)\n",
    };
    EXPECT_EQ(qbglobal::StreamMappingLines(l.lists), expected);
}

}  // namespace
