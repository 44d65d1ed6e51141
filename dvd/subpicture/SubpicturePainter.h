// Draws the runs of one unit into the canvas: the display area, the current
// row and column, and the rows that received a visible sample.
#pragma once

#include <array>
#include <cstdint>

#include "subpicture/SubpictureCanvas.h"
#include "subpicture/SubpictureControl.h"
#include "subpicture/SubpicturePalette.h"

class SubpicturePainter {
public:
    explicit SubpicturePainter(SubpictureCanvas& canvas) : m_canvas(canvas) {}

    // Takes the area and the inks, clears the canvas's alpha and starts at
    // row 0, column 0 of the area; no content rows yet.
    void set_subpicture_area(const SubpictureArea& area, uint16_t contrastWord, uint16_t colourWord,
                             const SubpicturePalette& palette);
    // Starts a field: row 0 for the top field, 1 for the bottom one.
    void start_field(int row);

    // Draws one run (code = length << 2 | pixel value). A run that reaches
    // the end of the row ends it; what did not fit is skipped on the rows
    // below. Returns true when the row changed (the reader then byte-aligns).
    bool draw_run(int code);
    // Advances two rows (one field line) to column 0; sets the stop flag when
    // the row reaches the area's height.
    void next_subpicture_row();
    // End-of-line code: fills the rest of the row with the pixel value and
    // goes on to the next field line.
    void fill_to_row_end(int value);

    bool stopped() const { return m_stop; }
    int row() const { return m_row; }
    int column() const { return m_column; }
    // Canvas rows holding a sample of non-zero alpha; first > last when none.
    int first_content_row() const { return m_firstRow; }
    int last_content_row() const { return m_lastRow; }

private:
    SubpictureCanvas& m_canvas;
    SubpictureArea m_area;
    std::array<SubpictureInk, 4> m_inks{};
    int m_row = 0;
    int m_column = 0;
    bool m_stop = false;
    int m_firstRow = 0;
    int m_lastRow = -1;
};
