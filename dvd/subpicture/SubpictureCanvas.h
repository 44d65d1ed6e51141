// The subpicture canvas: four full-resolution planes of the frame size
// (alpha, Y, Cb, Cr) into which a unit is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "subpicture/SubpicturePalette.h"

class SubpictureCanvas {
public:
    // Replaces the planes with width x height ones: alpha 0, Y 0, Cb and Cr
    // 128. A size of 0 or less leaves no planes.
    void allocate(int width, int height);
    void release();

    bool empty() const { return m_alpha.empty(); }
    int width() const { return m_width; }
    int height() const { return m_height; }

    void clear_alpha();
    // Writes n samples of ink from (x, row) on; the part outside the planes
    // is left out. Returns the number of samples written.
    int fill(int row, int x, int n, const SubpictureInk& ink);

    const uint8_t* alpha_row(int row) const { return m_alpha.data() + offset(row); }
    const uint8_t* y_row(int row) const { return m_y.data() + offset(row); }
    const uint8_t* cb_row(int row) const { return m_cb.data() + offset(row); }
    const uint8_t* cr_row(int row) const { return m_cr.data() + offset(row); }

private:
    size_t offset(int row) const { return size_t(row) * size_t(m_width); }

    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_alpha;
    std::vector<uint8_t> m_y;
    std::vector<uint8_t> m_cb;
    std::vector<uint8_t> m_cr;
};
