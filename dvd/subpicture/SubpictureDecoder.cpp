// Facade of subpicture decoding: unit collection, control parsing, drawing
// and overlay.
#include "subpicture/SubpictureDecoder.h"

#include "subpicture/SubpictureControl.h"
#include "subpicture/SubpictureOverlay.h"
#include "subpicture/SubpicturePainter.h"
#include "subpicture/SubpictureRunLength.h"

void SubpictureDecoder::reset_subpicture(int width, int height) {
    m_canvas.allocate(width, height);
    // Drops any partly gathered unit and the shown unit's times and rows, so nothing drawn for the
    // old size is overlaid.
    m_assembler.clear();
    forget_unit();
}

void SubpictureDecoder::release() {
    m_canvas.release();
    m_assembler.clear();
    forget_unit();
}

void SubpictureDecoder::forget_unit() {
    // An infinite start and a negative infinite end make shows_at false for every t. A last row of
    // -1 below a first row of 0 is an empty row range.
    m_start = std::numeric_limits<double>::infinity();
    m_end = -std::numeric_limits<double>::infinity();
    m_firstRow = 0;
    m_lastRow = -1;
}

SubpictureChunkResult SubpictureDecoder::decode_subpicture_chunk(const uint8_t* bytes,
                                                                 size_t length, double baseTime) {
    SubpictureChunkResult result;
    while (length > 0) {
        const SubpictureUnitAssembler::FeedResult fed = m_assembler.feed(bytes, length);
        bytes += fed.consumed;
        length -= fed.consumed;
        // A damaged unit counts as rejected, and the loop goes on with the bytes after it. Only
        // the last error of the chunk is kept.
        if (fed.damaged) {
            ++result.rejected;
            result.error = fed.error;
            continue;
        }
        // An incomplete unit stays in the assembler until later chunks complete it.
        if (!m_assembler.complete()) break;
        std::string error;
        if (decode_unit(baseTime, error)) {
            ++result.decoded;
        } else {
            ++result.rejected;
            result.error = error;
        }
        // Each complete unit is released whether it was decoded or rejected, so the next one
        // starts fresh.
        m_assembler.release_unit();
    }
    return result;
}

bool SubpictureDecoder::decode_unit(double baseTime, std::string& error) {
    const std::span<const uint8_t> unit = m_assembler.unit();
    const uint16_t controlOffset = m_assembler.control_offset();
    const ControlParseResult parsed = ParseSubpictureControl(unit, controlOffset, baseTime);
    if (!parsed.ok) {
        error = parsed.error;
        // On a parse failure the canvas is not redrawn, and the previous unit's times and rows
        // stay in force.
        return false;
    }
    const SubpictureControl& control = parsed.control;
    const SubpicturePalette builtIn;
    const SubpicturePalette& palette = m_settings.titlePalette ? m_settings.title : builtIn;

    SubpicturePainter painter(m_canvas);
    painter.set_subpicture_area(control.area, control.contrastWord, control.colourWord, palette);
    DecodeSubpictureField(unit, control.topFieldOffset, controlOffset, true, painter);
    // The top field is drawn first; start_field(1) switches the painter to the second field before
    // the bottom field data.
    painter.start_field(1);
    DecodeSubpictureField(unit, control.bottomFieldOffset, controlOffset, false, painter);

    m_start = control.start;
    m_end = control.end;
    m_firstRow = painter.first_content_row();
    m_lastRow = painter.last_content_row();
    return true;
}

bool SubpictureDecoder::shows_at(double t) const {
    // The shown interval includes both ends, and a negative track turns display off.
    return has_canvas() && m_settings.track >= 0 && m_start <= t && t <= m_end;
}

void SubpictureDecoder::overlay_subpicture(const YuvPictureView& picture) const {
    // Only rows from m_firstRow to m_lastRow are passed, so an empty range (-1 after a reset)
    // gives the overlay no rows.
    OverlaySubpictureCanvas(m_canvas, m_firstRow, m_lastRow, m_settings.shift, picture);
}
