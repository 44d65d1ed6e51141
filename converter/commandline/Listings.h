// Listings of the linked libraries' formats, codecs, bitstream filters,
// protocols, filters, pixel formats and sample formats.
#pragma once

#include <string>

namespace qbcmd {

std::string FormatsListing();
std::string CodecsListing();
std::string BitstreamFiltersListing();
std::string ProtocolsListing();
std::string FiltersListing();
std::string PixelFormatsListing();
std::string SampleFormatsListing();

}  // namespace qbcmd
