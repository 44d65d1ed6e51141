// Hand-built subpicture units: run-length coding of indexed bitmaps and the
// control sequences around them.
#include "SubpictureFixtures.h"

#include <algorithm>

namespace spufix {

void IndexedBitmap::fill(int x, int y, int w, int h, uint8_t v) {
    // The rectangle is clipped to the bitmap, so negative or overhanging parts are skipped.
    for (int r = std::max(y, 0); r < std::min(y + h, height); ++r)
        for (int c = std::max(x, 0); c < std::min(x + w, width); ++c) set(c, r, v);
}

namespace {

class NibbleWriter {
public:
    // Packs 4-bit values high nibble first. A byte is appended only on the first half, and the
    // second half is ORed into its low bits.
    void put(int nibble) {
        if (m_half) {
            m_bytes.back() |= uint8_t(nibble & 15);
        } else {
            m_bytes.push_back(uint8_t((nibble & 15) << 4));
        }
        m_half = !m_half;
    }
    // The next value starts a new byte and any unused low nibble stays 0. Each row must start
    // byte-aligned.
    void align() { m_half = false; }
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    bool m_half = false;
};

// The code is length << 2 | value, and its width follows the length. Lengths 1 to 3 take one
// nibble, 4 to 15 two, 16 to 63 three with a leading zero nibble, and 64 to 255 four. Length 20 of
// value 2 gives code 82 (0x52), written as the nibbles 0, 5, 2. Runs longer than 255 are split:
// 300 becomes 255 and 45.
void PutRun(NibbleWriter& out, int length, int value) {
    while (length > 0) {
        const int n = std::min(length, 255);
        const int code = n << 2 | value;
        if (n < 4) {
            out.put(code);
        } else if (n < 16) {
            out.put(code >> 4);
            out.put(code);
        } else if (n < 64) {
            out.put(0);
            out.put(code >> 4);
            out.put(code);
        } else {
            out.put(0);
            out.put(code >> 8);
            out.put(code >> 4);
            out.put(code);
        }
        length -= n;
    }
}

void Put16(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Set16(std::vector<uint8_t>& out, size_t at, int v) {
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}

}  // namespace

std::vector<uint8_t> EncodeField(const IndexedBitmap& bitmap, int firstRow, bool endOfLineCodes) {
    NibbleWriter out;
    for (int y = firstRow; y < bitmap.height; y += 2) {
        int x = 0;
        while (x < bitmap.width) {
            const uint8_t v = bitmap.at(x, y);
            int end = x;
            while (end < bitmap.width && bitmap.at(end, y) == v) ++end;
            // The end-of-line code is three zero nibbles, then the value. It is used only for a
            // row's last run, only when that run is not transparent, and only when asked for.
            if (end == bitmap.width && endOfLineCodes && v != 0) {
                out.put(0);
                out.put(0);
                out.put(0);
                out.put(v);
            } else {
                PutRun(out, end - x, v);
            }
            x = end;
        }
        out.align();
    }
    return std::move(out.bytes());
}

UnitLayout LayoutOf(const UnitSpec& spec) {
    UnitLayout layout;
    // The fields follow the 4-byte header of size and control offset.
    layout.topField = 4;
    layout.bottomField =
        layout.topField + int(EncodeField(spec.bitmap, 0, spec.endOfLineCodes).size());
    layout.control =
        layout.bottomField + int(EncodeField(spec.bitmap, 1, spec.endOfLineCodes).size());
    // 2 bytes of delay and 2 of next offset, then colour 3, contrast 3, area 7, field offsets 5,
    // the start command 1, any extra bytes, and the closing 0xFF. These are exactly the bytes that
    // BuildUnit writes.
    const int startLength = 4 + 3 + 3 + 7 + 5 + 1 + int(spec.extraCommands.size()) + 1;
    if (spec.stopDelay >= 0) layout.stopSequence = layout.control + startLength;
    return layout;
}

std::vector<uint8_t> BuildUnit(const UnitSpec& spec) {
    const UnitLayout layout = LayoutOf(spec);
    std::vector<uint8_t> unit(4, 0);
    const std::vector<uint8_t> top = EncodeField(spec.bitmap, 0, spec.endOfLineCodes);
    const std::vector<uint8_t> bottom = EncodeField(spec.bitmap, 1, spec.endOfLineCodes);
    unit.insert(unit.end(), top.begin(), top.end());
    unit.insert(unit.end(), bottom.begin(), bottom.end());

    Put16(unit, spec.startDelay);
    // The next-sequence offset points to the stop sequence, or to this sequence itself when it is
    // the last.
    Put16(unit, layout.stopSequence >= 0 ? layout.stopSequence : layout.control);
    unit.push_back(0x03);
    Put16(unit, spec.colour);
    unit.push_back(0x04);
    Put16(unit, spec.contrast);
    const int x2 = spec.x + spec.bitmap.width - 1;
    const int y2 = spec.y + spec.bitmap.height - 1;
    unit.push_back(0x05);
    // x1 and x2 are 12 bits each, packed into three bytes. x 30 with width 20 gives x2 49, written
    // as 0x01, 0xE0, 0x31.
    unit.push_back(uint8_t(spec.x >> 4));
    unit.push_back(uint8_t((spec.x & 15) << 4 | (x2 >> 8 & 15)));
    unit.push_back(uint8_t(x2));
    unit.push_back(uint8_t(spec.y >> 4));
    unit.push_back(uint8_t((spec.y & 15) << 4 | (y2 >> 8 & 15)));
    unit.push_back(uint8_t(y2));
    unit.push_back(0x06);
    Put16(unit, layout.topField);
    Put16(unit, layout.bottomField);
    unit.push_back(0x01);
    unit.insert(unit.end(), spec.extraCommands.begin(), spec.extraCommands.end());
    unit.push_back(0xFF);
    if (spec.stopDelay >= 0) {
        Put16(unit, spec.stopDelay);
        // The stop sequence points to itself, marking it as the last.
        Put16(unit, layout.stopSequence);
        unit.push_back(0x02);
        unit.push_back(0xFF);
    }
    // The size and the control offset are written last, once the whole unit is known.
    Set16(unit, 0, int(unit.size()));
    Set16(unit, 2, layout.control);
    return unit;
}

}  // namespace spufix
