// Allocation and clipped run fills of the subpicture canvas.
#include "subpicture/SubpictureCanvas.h"

#include <algorithm>
#include <cstring>

void SubpictureCanvas::allocate(int width, int height) {
    // Releasing first means a size of 0 or less leaves the canvas empty. Alpha 0 keeps unpainted
    // samples transparent, and Cb and Cr of 128 are neutral chroma.
    release();
    if (width <= 0 || height <= 0) return;
    const size_t samples = size_t(width) * size_t(height);
    m_width = width;
    m_height = height;
    m_alpha.assign(samples, 0);
    m_y.assign(samples, 0);
    m_cb.assign(samples, 128);
    m_cr.assign(samples, 128);
}

void SubpictureCanvas::release() {
    m_width = 0;
    m_height = 0;
    // Swapping with an empty vector also frees the storage, which clear() would keep.
    std::vector<uint8_t>().swap(m_alpha);
    std::vector<uint8_t>().swap(m_y);
    std::vector<uint8_t>().swap(m_cb);
    std::vector<uint8_t>().swap(m_cr);
}

void SubpictureCanvas::clear_alpha() { std::fill(m_alpha.begin(), m_alpha.end(), uint8_t(0)); }

int SubpictureCanvas::fill(int row, int x, int n, const SubpictureInk& ink) {
    if (empty() || row < 0 || row >= m_height || n <= 0) return 0;
    // Clips in long, so x + n cannot overflow int. For example, with width 720, x = -10 and n = 30
    // writes samples 0 to 19 (20 in all), and x = 710 with n = 30 writes 10.
    const long from = std::max<long>(x, 0);
    const long to = std::min<long>(long(x) + n, m_width);
    if (from >= to) return 0;
    const size_t at = offset(row) + size_t(from);
    const size_t count = size_t(to - from);
    std::memset(m_alpha.data() + at, ink.alpha, count);
    std::memset(m_y.data() + at, ink.y, count);
    std::memset(m_cb.data() + at, ink.cb, count);
    std::memset(m_cr.data() + at, ink.cr, count);
    return int(count);
}
