// Building a libass track from the dialogue lines of text subtitles.
#include "decoder/subtitle/DialogueTrack.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FileDecoderImplASS.h"

namespace filedecoder {

namespace {

// The fields in the order of the lines in rect->ass, read order first; libass parses every later
// event line by this format, so it must be processed before any of them.
const char kDialogueFormat[] =
    "Format: ReadOrder, Layer, Style, Name, MarginL, MarginR, MarginV, Effect, Text";

// The dialogue lines of one picture, read from iReadOrder on.
void AddPictureEvents(ASS_Track* t, const SubPicture& p, LibassRenderer& libass,
                      const char* szCodePage, int* iReadOrder) {
    // Seconds to whole milliseconds, rounded: a start of 12.3456 s gives 12346 ms.
    const long long start = std::llround(p.Start() * 1000.0);
    const long long end = std::llround(p.End() * 1000.0);
    for (unsigned i = 0; i < p.sub.num_rects; ++i) {
        const AVSubtitleRect* rect = p.sub.rects[i];
        if (!rect || !rect->ass) continue;
        char* recoded = nullptr;
        const char* text = rect->ass;
        // A line that cannot be recoded is skipped rather than shown in the wrong code page.
        if (szCodePage) {
            recoded = AssRecodeToUtf8(libass.Library(), text, std::strlen(text), szCodePage);
            if (!recoded) continue;
            text = recoded;
        }
        // Lines without the prefix get it so that libass takes them as events; the text is copied
        // here, which is why recoded can be freed right after.
        std::string line =
            std::strncmp(text, "Dialogue:", 9) == 0 ? text : std::string("Dialogue: ") + text;
        std::free(recoded);
        // A line libass rejects adds no event, so only a new event gets its times and a read
        // order, and the read order counts without gaps.
        const int before = t->n_events;
        AssProcessEventLine(t, line.c_str());
        if (t->n_events > before) {
            ASS_Event* ev = t->events + t->n_events - 1;
            ev->ReadOrder = (*iReadOrder)++;
            ev->Start = start;
            // An end not after the start gives a duration of 0.
            ev->Duration = end > start ? end - start : 0;
        }
    }
}

}  // namespace

TrackPtr BuildDialogueTrack(const std::vector<SubPicturePtr>& pictures, LibassRenderer& libass,
                            int iWidth, int iHeight, const char* szCodePage) {
    // The library must exist before a track can be made from it.
    if (libass.Setup(iWidth, iHeight) < 0) return nullptr;
    TrackPtr t(AssNewDialogueTrack(libass.Library()));
    if (!t) return nullptr;
    AssProcessEventLine(t.get(), kDialogueFormat);
    int iReadOrder = 0;
    for (const SubPicturePtr& p : pictures)
        AddPictureEvents(t.get(), *p, libass, szCodePage, &iReadOrder);
    // The library's forced style overrides are applied to the track.
    ass_process_force_style(t.get());
    return t;
}

}  // namespace filedecoder
