// qbconvert: the media converter from a shell. Its standard output carries
// only what it is asked to write there; exits 1 when the run failed.
#include <cstdio>

#include "MediaDiagnostics.h"
#include "MediaLibrary.h"
#include "Transcoder.h"

int main(int argc, char** argv) {
    SetMediaDiagnosticsStream(stderr);
    InitMediaLibrary();
    transcoder_own_process();
    transcoder_main(argc, argv);
    SConvertResult result{};
    transcoder_last_result(&result);
    return result.eOutcome == CONVERT_DONE || result.eOutcome == CONVERT_STOPPED ? 0 : 1;
}
