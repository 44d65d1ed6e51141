// qbconvert: the media converter from a shell. Exits 1 when the run failed.
#include "MediaLibrary.h"
#include "Transcoder.h"

int main(int argc, char** argv) {
    InitMediaLibrary();
    transcoder_main(argc, argv);
    SConvertResult result{};
    transcoder_last_result(&result);
    return result.eOutcome == CONVERT_DONE || result.eOutcome == CONVERT_STOPPED ? 0 : 1;
}
