// The file decoder's dialogue-line parser: FFmpeg's dialogue lines turned
// into events of a libass track of our own, with the message printer, the
// recoder to UTF-8 and the byte-order-mark sniffing it needs.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>

#include "FileDecoderImplASS.h"
#include "MediaDiagnostics.h"

namespace {

// The track type field is an enum of libass's that our type 10 lies outside of.
int TrackType(const ASS_Track* t) {
    // Copying the bytes instead of casting keeps a value outside libass's enum exactly as stored;
    // the static_assert makes sure the field is as wide as an int.
    static_assert(sizeof(t->track_type) == sizeof(int), "track type is an int");
    int v;
    std::memcpy(&v, &t->track_type, sizeof(v));
    return v;
}

void SetTrackType(ASS_Track* t, int v) { std::memcpy(&t->track_type, &v, sizeof(v)); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// The next comma-separated token of *pp, blanks cut at both ends.
std::string NextToken(const char** pp) {
    // Example: for "  Layer , Start" the token is "Layer" and *pp moves past the comma to "
    // Start"; at the last token *pp stays on the terminator.
    const char* p = *pp;
    const char* start = p;
    while (*p && *p != ',') ++p;
    const char* end = p;
    *pp = *p == ',' ? p + 1 : p;
    while (start < end && IsBlank(*start)) ++start;
    while (end > start && IsBlank(end[-1])) --end;
    return std::string(start, end);
}

char* DupString(const std::string& s) {
    // The copy is malloc'ed so it can be released with free like the track's other strings; it is
    // null if allocation fails.
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

void EventFormatFallback(ASS_Track* track) {
    const char* szFormat;
    // Track types 1 and 2 get ten-field formats. Any other type, the dialogue type 10 included,
    // gets four fields, so Text follows Layer, Start and End.
    switch (TrackType(track)) {
    case 1:
        szFormat = "Layer, Start, End, Style, Actor, MarginL, MarginR, MarginV, Effect, Text";
        break;
    case 2:
        szFormat = "Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
        break;
    default:
        szFormat = "Layer, Start, End, Text";
        break;
    }
    std::free(track->event_format);
    track->event_format = DupString(szFormat);
    AssReport(6, "No event format found, using fallback");
}

void FillDefaultStyle(ASS_Style* s) {
    // Zeroing first leaves every field not set below at 0 and every string pointer null.
    std::memset(s, 0, sizeof(*s));
    s->Name = DupString("Default");
    s->FontName = DupString("Arial");
    s->FontSize = 18;
    s->PrimaryColour = 0xFFFFFF00;
    s->SecondaryColour = 0x00FFFF00;
    s->OutlineColour = 0;
    s->BackColour = 0x00000080;
    s->Bold = 200;
    s->ScaleX = 1.0;
    s->ScaleY = 1.0;
    s->Spacing = 0;
    s->BorderStyle = 1;
    s->Outline = 2;
    s->Shadow = 3;
    s->Alignment = 2;
    s->MarginL = 20;
    s->MarginR = 20;
    s->MarginV = 20;
}

int LookupStyle(ASS_Track* track, const char* szName) {
    // A leading '*' is ignored. The search runs from the last style, so of two styles with one
    // name the later wins.
    if (*szName == '*') ++szName;
    for (int i = track->n_styles - 1; i >= 0; --i)
        if (track->styles[i].Name && std::strcmp(track->styles[i].Name, szName) == 0) return i;
    int def = track->default_style;
    // An out-of-range default index falls back to 0; the name in the warning is empty when the
    // track has no styles.
    if (def < 0 || def >= track->n_styles) def = 0;
    AssReport(2, "[%p]: Warning: no style named '%s' found, using '%s'", static_cast<void*>(track),
              szName,
              track->n_styles > 0 && track->styles[def].Name ? track->styles[def].Name : "");
    return def;
}

long long TimeCode(const std::string& s) {
    int h, m, sec, hs;
    // The hours take one digit. Example: "1:02:03.45" gives (3600 + 120 + 3) * 1000 + 450 =
    // 3723450 ms. A malformed value gives 0.
    if (std::sscanf(s.c_str(), "%1d:%2d:%2d.%2d", &h, &m, &sec, &hs) != 4) {
        AssReport(2, "Bad timestamp");
        return 0;
    }
    return (static_cast<long long>(h) * 3600 + m * 60 + sec) * 1000 + hs * 10;
}

// The fields of one dialogue line in the order of the track's event format.
bool ProcessEventTail(ASS_Track* track, ASS_Event* event, const char* szValues) {
    // A track without styles gets one default style, so style index 0 is always valid for the
    // events.
    if (track->n_styles == 0) {
        int sid = ass_alloc_style(track);
        if (sid < 0) return false;
        FillDefaultStyle(track->styles + sid);
        track->default_style = sid;
    }
    // Dialogue tracks start every event on style 0; a Style field, if the format has one, still
    // overrides it.
    if (TrackType(track) == kDialogueTrackType) event->Style = 0;
    if (!track->event_format) return false;

    const std::string format = track->event_format;
    const char* names = format.c_str();
    const char* p = szValues;
    while (*names) {
        std::string name = NextToken(&names);
        // An empty name, as between two adjacent commas, is skipped without using up a value.
        if (name.empty()) continue;
        if (*p == 0) return false;  // out of values before the text
        if (name == "Text") {
            // Text takes the whole rest of the line, commas included, so it must be the last field
            // the format names.
            std::string text = p;
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            else if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
                text.resize(text.size() - 2);
            std::free(event->Text);
            event->Text = DupString(text);
            if (!event->Text) return false;
            AssReport(4, "Text = %s", event->Text);
            // End was stored in Duration, so the duration is End minus Start. Example: Start
            // 0:00:01.00 and End 0:00:03.50 give 3500 - 1000 = 2500 ms. This needs both fields to
            // come before Text.
            event->Duration -= event->Start;
            return true;
        }
        std::string value = NextToken(&p);
        if (name == "End") name = "Duration";
        if (name == "Layer") {
            event->Layer = std::atoi(value.c_str());
        } else if (name == "MarginL") {
            event->MarginL = std::atoi(value.c_str());
        } else if (name == "MarginR") {
            event->MarginR = std::atoi(value.c_str());
        } else if (name == "MarginV") {
            event->MarginV = std::atoi(value.c_str());
        } else if (name == "Style") {
            event->Style = LookupStyle(track, value.c_str());
        } else if (name == "Name") {
            std::free(event->Name);
            event->Name = DupString(value);
        } else if (name == "Effect") {
            std::free(event->Effect);
            event->Effect = DupString(value);
        } else if (name == "Start") {
            event->Start = TimeCode(value);
        } else if (name == "Duration") {
            event->Duration = TimeCode(value);
        }
        AssReport(7, "%s = %s", name.c_str(), value.c_str());
    }
    // A format with no Text field ends here, and the caller drops the event.
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Parser entry points
// ---------------------------------------------------------------------------

void AssMessagePrinter(int iLevel, const char* szFormat, va_list args, void*) {
    // Only levels 0 and 1 are printed; the parser's own reports at levels 2 to 7 are dropped.
    // Longer messages are cut to 1023 characters.
    if (iLevel > 1) return;
    char szText[1024];
    std::vsnprintf(szText, sizeof(szText), szFormat, args);
    MediaDiagnostic("libass: %s\n", szText);
}

void AssReport(int iLevel, const char* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    AssMessagePrinter(iLevel, szFormat, args, nullptr);
    va_end(args);
}

int AssProcessEventLine(ASS_Track* pTrack, const char* szLine) {
    // The result is 0 in every case. Failures show only as a missing event or format.
    if (!pTrack || !szLine) return 0;
    if (std::strncmp(szLine, "Format:", 7) == 0) {
        std::free(pTrack->event_format);
        pTrack->event_format = DupString(SkipBlanks(szLine + 7));
        AssReport(7, "Event format: %s", pTrack->event_format ? pTrack->event_format : "");
    } else if (std::strncmp(szLine, "Dialogue:", 9) == 0) {
        int eid = ass_alloc_event(pTrack);
        // A failed allocation leaves the track as it was.
        if (eid < 0) return 0;
        ASS_Event* event = pTrack->events + eid;
        // Zeroing makes every string pointer null, so ProcessEventTail can free the old value
        // before setting a new one.
        std::memset(event, 0, sizeof(*event));
        if (!pTrack->event_format) EventFormatFallback(pTrack);
        if (!ProcessEventTail(pTrack, event, SkipBlanks(szLine + 9))) {
            // An event without text must not reach the renderer.
            ass_free_event(pTrack, eid);
            // The event was appended at index eid, so setting the count back to eid takes it off
            // the end of the list.
            pTrack->n_events = eid;
        }
    } else {
        AssReport(6, "Not understood: '%.30s'", szLine);
    }
    return 0;
}

char* AssRecodeToUtf8(ASS_Library*, const char* pText, size_t nLength, const char* szCodePage) {
    if (!pText || !szCodePage) return nullptr;
    iconv_t icd = iconv_open("UTF-8", szCodePage);
    if (icd == reinterpret_cast<iconv_t>(-1)) {
        AssReport(1, "Error opening iconv descriptor");
        return nullptr;
    }
    AssReport(6, "Opened iconv descriptor");
    // The output starts as large as the input, and grows by that much each time it runs out.
    // Example: 100 input bytes give a 101-byte buffer, then 201. Empty input uses steps of 16.
    const size_t grow = nLength > 0 ? nLength : 16;
    size_t size = grow;
    char* out = static_cast<char*>(std::malloc(size + 1));  // one more for the terminator
    if (!out) {
        iconv_close(icd);
        return nullptr;
    }
    char* in = const_cast<char*>(pText);
    size_t inLeft = nLength;
    char* op = out;
    size_t outLeft = size;
    bool bFlushing = false;
    for (;;) {
        // Once all input is taken, a call with null input writes any closing shift sequence into
        // the output.
        size_t rc = bFlushing ? iconv(icd, nullptr, nullptr, &op, &outLeft)
                              : iconv(icd, &in, &inLeft, &op, &outLeft);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                size_t used = static_cast<size_t>(op - out);
                // The extra byte for the terminator is kept at every size. op is rebuilt from its
                // offset because realloc may move the buffer.
                char* bigger = static_cast<char*>(std::realloc(out, size + grow + 1));
                if (!bigger) break;
                out = bigger;
                size += grow;
                op = out + used;
                outLeft += grow;
                continue;
            }
            // Any other error, such as an invalid or incomplete input sequence, gives up and frees
            // the output.
            break;
        }
        if (!bFlushing) {
            bFlushing = true;  // all input taken: reset the state and flush
            continue;
        }
        *op = 0;
        iconv_close(icd);
        AssReport(6, "Closed iconv descriptor");
        return out;
    }
    AssReport(2, "Error recoding file");
    std::free(out);
    iconv_close(icd);
    return nullptr;
}

const char* AssCodePageFromBom(const unsigned char b[4]) {
    if (b[0] == 0xFE && b[1] == 0xFF) return "UTF-16BE";
    if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00) return "UTF-32LE";
    // This check comes after the UTF-32LE one, because FF FE 00 00 also starts with the UTF-16LE
    // mark.
    if (b[0] == 0xFF && b[1] == 0xFE) return "UTF-16LE";
    if (b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF) return "UTF-32BE";
    return nullptr;
}

ASS_Track* AssNewDialogueTrack(ASS_Library* pLibrary) {
    if (!pLibrary) return nullptr;
    ASS_Track* t = ass_new_track(pLibrary);
    // The type is written as raw bytes, because 10 is not a value of libass's enum.
    if (t) SetTrackType(t, kDialogueTrackType);
    return t;
}
