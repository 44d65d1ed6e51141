// libavcodec's dvdsub decoder as the black-box reference for subpicture units.
#include <memory>
#include <stdexcept>
#include <string>

#include "LibavOwners.h"
#include "SubpictureFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace spufix {

// Level 16i + 8 puts each entry in the middle of a 16-wide step, so TestPaletteIndex gets the
// index back by integer division. For example, (248 - 8) / 16 = 15.
uint8_t TestPaletteLevel(int index) { return uint8_t(16 * (index & 15) + 8); }
int TestPaletteIndex(uint8_t level) { return (level - 8) / 16; }

// Builds the palette option from the test levels and opens the decoder with it. It then decodes
// the unit as one packet and copies out each rect's index bytes and colour table, with the display
// times.
ReferenceSubtitle ReferenceDecode(const std::vector<uint8_t>& unit) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!codec) throw std::runtime_error("no dvdsub decoder");
    qbav::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    std::string palette;
    for (int i = 0; i < 16; ++i) {
        char entry[8];
        const unsigned v = TestPaletteLevel(i);
        // Each entry is one six-digit hex colour with all three channels equal to the test level.
        // Entries are joined by commas.
        std::snprintf(entry, sizeof entry, "%02x%02x%02x", v, v, v);
        palette += (i ? "," : "") + std::string(entry);
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "palette", palette.c_str(), 0);
    // The options dictionary is freed whether or not the open succeeded.
    const int opened = avcodec_open2(ctx.get(), codec, &options);
    av_dict_free(&options);
    if (opened < 0) throw std::runtime_error("cannot open the dvdsub decoder");

    qbav::PacketPtr packet(av_packet_alloc());
    if (av_new_packet(packet.get(), int(unit.size())) < 0) throw std::runtime_error("packet");
    std::copy(unit.begin(), unit.end(), packet->data);
    AVSubtitle sub{};
    int got = 0;
    // A return of zero subtitles counts as a refusal, the same as a negative result.
    if (avcodec_decode_subtitle2(ctx.get(), &sub, &got, packet.get()) < 0 || !got)
        throw std::runtime_error("dvdsub refused the unit");
    ReferenceSubtitle result;
    result.startMs = sub.start_display_time;
    result.endMs = sub.end_display_time;
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* r = sub.rects[i];
        ReferenceRect rect;
        rect.x = r->x;
        rect.y = r->y;
        rect.w = r->w;
        rect.h = r->h;
        rect.pixels.resize(size_t(r->w) * r->h);
        // Rows are copied w bytes at a time, so any linesize padding past w is dropped.
        for (int y = 0; y < r->h; ++y)
            std::copy(r->data[0] + y * r->linesize[0], r->data[0] + y * r->linesize[0] + r->w,
                      rect.pixels.begin() + size_t(y) * r->w);
        // data[1] is read as nb_colors 32-bit colour values.
        const uint32_t* colours = reinterpret_cast<const uint32_t*>(r->data[1]);
        rect.palette.assign(colours, colours + r->nb_colors);
        result.rects.push_back(std::move(rect));
    }
    // The rects are freed only after their pixels and palette have been copied into result.
    avsubtitle_free(&sub);
    return result;
}

}  // namespace spufix
