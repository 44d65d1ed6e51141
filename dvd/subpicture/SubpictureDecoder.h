// The subpicture decoder of one engine: collects the chosen subpicture
// stream's payload into units, decodes the current unit into the canvas with
// its display times, and blends it onto pictures. One unit is held at a time;
// a new one replaces it. Used on the engine's thread only; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "subpicture/PictureView.h"
#include "subpicture/SubpictureCanvas.h"
#include "subpicture/SubpicturePalette.h"
#include "subpicture/SubpictureUnitAssembler.h"

struct SubpictureSettings {
    int track = -1;             // subpicture stream 0 to 31; negative: none
    bool titlePalette = false;  // draw with the title's palette, else the built-in one
    SubpicturePalette title;    // the current title's palette
    int shift = 0;              // rows added to the unit's position
};

struct SubpictureChunkResult {
    int decoded = 0;    // units decoded from this chunk
    int rejected = 0;   // units dropped as damaged
    std::string error;  // why the last one was dropped
};

class SubpictureDecoder {
public:
    void configure(const SubpictureSettings& settings) { m_settings = settings; }
    const SubpictureSettings& settings() const { return m_settings; }

    // A fresh transparent canvas of the frame size; no unit held, no bytes
    // collected (engine open and seek).
    void reset_subpicture(int width, int height);
    // Frees the canvas and forgets the unit (the output queues' reset).
    void release();

    // Appends a payload chunk of the chosen stream and decodes every unit it
    // completes. baseTime (seconds) is the presentation time in force: the
    // unit's time stamp plus the start of the current cell.
    SubpictureChunkResult decode_subpicture_chunk(const uint8_t* bytes, size_t length,
                                                  double baseTime);

    bool has_canvas() const { return !m_canvas.empty(); }
    // True when a picture at time t (seconds) shows the unit: a canvas, a
    // chosen track and start <= t <= end.
    bool shows_at(double t) const;
    // Blends the current unit onto the picture.
    void overlay_subpicture(const YuvPictureView& picture) const;

    double start_time() const { return m_start; }
    double end_time() const { return m_end; }
    const SubpictureCanvas& canvas() const { return m_canvas; }
    int first_content_row() const { return m_firstRow; }
    int last_content_row() const { return m_lastRow; }

private:
    // Decodes one whole unit; false (with the reason) when it cannot be shown.
    bool decode_unit(double baseTime, std::string& error);
    void forget_unit();

    // Every field: the engine's thread only; no lock.
    SubpictureSettings m_settings;
    SubpictureUnitAssembler m_assembler;
    SubpictureCanvas m_canvas;
    double m_start = std::numeric_limits<double>::infinity();
    double m_end = -std::numeric_limits<double>::infinity();
    int m_firstRow = 0;
    int m_lastRow = -1;
};
