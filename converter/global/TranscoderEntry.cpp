// The global-state transcoder's entry points.
#include "Transcoder.h"

#include "MediaLibrary.h"
#include "global/GlobalTranscoder.h"

int transcoder_main(int argc, char** argv) {
    // Until the media library is initialised this returns -1 without touching the transcoder;
    // after that, Main's 0.
    if (!g_bMediaLibraryInitialized.load()) return -1;
    return qbglobal::GlobalTranscoder::Instance().Main(argc, argv);
}

void transcoder_own_process() { qbglobal::GlobalTranscoder::Instance().OwnProcess(); }

int transcoder_stop() { return qbglobal::GlobalTranscoder::Instance().Stop(); }

double transcoder_total_time() { return qbglobal::GlobalTranscoder::Instance().TotalTime(); }

double transcoder_current_time() { return qbglobal::GlobalTranscoder::Instance().CurrentTime(); }

// The empty body drops every message; Run hands this function to TakeLogOptions.
void transcoder_silent_log_callback(void*, int, const char*, va_list) {}

int transcoder_last_result(SConvertResult* pResult) {
    return qbglobal::GlobalTranscoder::Instance().LastResult(pResult);
}
