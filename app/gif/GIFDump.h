// A diagnostic test GIF: 48 x 48, from 10,000 frames read one after another
// from 10 s on without seeking, every 100th of them added with a delay of 10
// and the loop count 2; no layer is composed. Runs on its caller's thread,
// which has the decoder to itself.
#pragma once

#include <QString>

class CFileDecoder;

// Writes "test.gif" into the folder; every step is logged, failures with
// their reason.
void WriteTestGIF(CFileDecoder& decoder, const QString& folder);
