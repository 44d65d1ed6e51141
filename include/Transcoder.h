// The global-state transcoder: a command-line style conversion with its
// state held once per process. One run at a time; the stop and the time
// queries may come from other threads during a run.
#pragma once

#include <cstdarg>

#include "Converter.h"

// Runs one conversion from a command-line vector (argv[0] is the program
// name; "-d" as argv[1] runs quietly). -1 while the media library is not
// initialised (nothing else happens), else 0: ask transcoder_last_result.
int transcoder_main(int argc, char** argv);
// For a program that is nothing but the transcoder (qbconvert): the options
// that limit the whole process (-timelimit, -max_alloc) are taken, which
// a host program's runs refuse. Call before transcoder_main.
void transcoder_own_process();
// Asks the running conversion to end (its outputs are finished). Returns 0.
int transcoder_stop();
// Seconds: the duration of the last opened input, the output time reached.
double transcoder_total_time();
double transcoder_current_time();
// The log callback of quiet runs: drops everything.
void transcoder_silent_log_callback(void* avcl, int level, const char* fmt, va_list vl);
// The outcome of the last ended run. 0, or QB_E_POINTER for a null pResult.
int transcoder_last_result(SConvertResult* pResult);
