// Parsing of the AC-3 bit stream information.
#include "audio/ac3/Ac3Bsi.h"

#include "audio/ac3/Ac3Tables.h"

namespace ac3 {

bool ac3_parse_bsi(BitReader& bits, Bsi& bsi) {
    // Clearing first means that fields whose presence bit is 0 keep a default-constructed Bsi's
    // values, not the previous frame's.
    bsi = Bsi{};
    bsi.bsid = int(bits.Get(5));
    bsi.bsmod = int(bits.Get(3));
    bsi.acmod = int(bits.Get(3));
    // acmod comes from 3 bits, so the index is always 0..7.
    bsi.nfchans = kFbwChannels[bsi.acmod];
    // The centre mix level is present only for acmod 3, 5 and 7.
    if ((bsi.acmod & 1) && bsi.acmod != 1) bsi.cmixlev = int(bits.Get(2));
    // Bit 2 of acmod marks the layouts with surround channels (acmod 4 to 7), which carry a
    // surround mix level.
    if (bsi.acmod & 4) bsi.surmixlev = int(bits.Get(2));
    if (bsi.acmod == 2) bsi.dsurmod = int(bits.Get(2));
    bsi.lfeon = int(bits.Get(1));
    bsi.dialnorm = int(bits.Get(5));
    if ((bsi.compre = int(bits.Get(1)))) bsi.compr = int(bits.Get(8));
    if ((bsi.langcode = int(bits.Get(1)))) bsi.langcod = int(bits.Get(8));
    if ((bsi.audprodie = int(bits.Get(1)))) {
        bsi.mixlevel = int(bits.Get(5));
        bsi.roomtyp = int(bits.Get(2));
    }
    // acmod 0 repeats dialnorm, compression, language and production fields for its second
    // channel.
    if (bsi.acmod == 0) {
        bsi.dialnorm2 = int(bits.Get(5));
        if ((bsi.compr2e = int(bits.Get(1)))) bsi.compr2 = int(bits.Get(8));
        if ((bsi.langcod2e = int(bits.Get(1)))) bsi.langcod2 = int(bits.Get(8));
        if ((bsi.audprodi2e = int(bits.Get(1)))) {
            bsi.mixlevel2 = int(bits.Get(5));
            bsi.roomtyp2 = int(bits.Get(2));
        }
    }
    bsi.copyrightb = int(bits.Get(1));
    bsi.origbs = int(bits.Get(1));
    if ((bsi.timecod1e = int(bits.Get(1)))) bsi.timecod1 = int(bits.Get(14));
    if ((bsi.timecod2e = int(bits.Get(1)))) bsi.timecod2 = int(bits.Get(14));
    if ((bsi.addbsie = int(bits.Get(1)))) {
        bsi.addbsil = int(bits.Get(6));
        // addbsil is 6 bits and the loop runs addbsil + 1 times, so 1 to 64 bytes are stored.
        for (int i = 0; i <= bsi.addbsil; ++i) bsi.addbsi[i] = uint8_t(bits.Get(8));
    }
    // bsid is checked only after every field is read. A short frame shows up as the reader's
    // overrun flag rather than as a failed read.
    return bsi.bsid <= 8 && !bits.Overrun();
}

}  // namespace ac3
