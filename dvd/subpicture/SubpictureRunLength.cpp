// Nibble-code decoding of subpicture pixel data.
#include "subpicture/SubpictureRunLength.h"

void DecodeSubpictureField(std::span<const uint8_t> unit, size_t begin, size_t end,
                           bool stopAtAreaEnd, SubpicturePainter& painter) {
    NibbleReader reader(unit, begin, end);
    while (!reader.at_end() && !(stopAtAreaEnd && painter.stopped())) {
        const int first = reader.next();
        int code;
        if (first >= 4) {
            code = first;  // run 1 to 3
        } else if (first != 0) {
            code = first << 4 | reader.next();  // run 4 to 15
        } else {
            const int second = reader.next();
            if (second >= 4) {
                code = second << 4 | reader.next();  // run 16 to 63
            } else if (second != 0) {
                const int third = reader.next();
                code = second << 8 | third << 4 | reader.next();  // run 64 to 255
            } else {
                // End of line: the rest of the row takes the code's pixel value.
                reader.next();
                painter.fill_to_row_end(reader.next());
                reader.align();
                continue;
            }
        }
        if (painter.draw_run(code)) reader.align();
    }
}
