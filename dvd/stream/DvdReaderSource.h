// The DVD reader as the stream input layer's byte reader.
#pragma once

#include "StreamInterfaces.h"
#include "nav/DVDReader.h"

namespace dvd {

class DvdReaderSource : public ByteReader {
public:
    explicit DvdReaderSource(DVDReader& reader) : m_reader(reader) {}
    int64_t ReadBytes(uint8_t* dst, size_t n) override { return m_reader.DVDReaderRead(dst, n); }

private:
    DVDReader& m_reader;
};

}  // namespace dvd
