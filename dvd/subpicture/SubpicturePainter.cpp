// Run drawing of subpicture units, clipped to the canvas.
#include "subpicture/SubpicturePainter.h"

#include <algorithm>

void SubpicturePainter::set_subpicture_area(const SubpictureArea& area, uint16_t contrastWord,
                                            uint16_t colourWord, const SubpicturePalette& palette) {
    m_area = area;
    m_inks = ResolveInks(palette, contrastWord, colourWord);
    // Only the alpha plane is cleared. Samples stay hidden until drawn with a visible ink.
    m_canvas.clear_alpha();
    // The empty content range is height..-1, so the first visible row drawn lowers the one bound
    // and raises the other.
    m_firstRow = m_canvas.height();
    m_lastRow = -1;
    start_field(0);
}

void SubpicturePainter::start_field(int row) {
    m_row = row;
    m_column = 0;
    // A field whose first row is already past the area, such as the bottom field of a one-row
    // area, stops at once.
    m_stop = row >= m_area.height;
}

void SubpicturePainter::next_subpicture_row() {
    m_row += 2;
    m_column = 0;
    if (m_row >= m_area.height) m_stop = true;
}

void SubpicturePainter::fill_to_row_end(int value) {
    // The run spans the columns left in the row, so draw_run ends the row itself. The explicit
    // advance only happens when draw_run draws nothing, as with an empty canvas.
    if (m_row < m_area.height && !draw_run((m_area.width - m_column) << 2 | (value & 3)))
        next_subpicture_row();
}

bool SubpicturePainter::draw_run(int code) {
    // A zero code, a row past the area or an empty canvas leaves the position unchanged.
    if (code == 0 || m_row >= m_area.height || m_canvas.empty()) return false;
    const SubpictureInk& ink = m_inks[code & 3];
    const int n = code >> 2;
    const int width = m_area.width;
    const int drawn = std::min(n, width - m_column);
    const int row = m_area.y + m_row;
    // Content rows are only recorded when the canvas reports samples written and the ink has
    // non-zero alpha.
    if (m_canvas.fill(row, m_area.x + m_column, drawn, ink) > 0 && ink.alpha != 0) {
        m_firstRow = std::min(m_firstRow, row);
        m_lastRow = std::max(m_lastRow, row);
    }
    if (m_column + n < width) {
        m_column += n;
        return false;
    }
    // The rest of the run is passed over on the following field lines.
    int skipped = m_column + n - width;
    next_subpicture_row();
    // For example, width 100, column 90 and run 250 draw 10 samples. The 240 skipped samples pass
    // two whole field lines, ending at column 40 three field lines down.
    while (skipped >= width && m_row < m_area.height) {
        skipped -= width;
        next_subpicture_row();
    }
    // Past the area's last row the column is reset to 0.
    m_column = m_row < m_area.height ? skipped : 0;
    return true;
}
