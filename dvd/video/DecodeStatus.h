// Decode status values shared by the video decoder and the engine around it.
#pragma once

namespace dvdvideo {

// 0 running; below 50 slice-level errors (cleared after re-synchronising);
// 50 and above stop every loop.
enum DecodeStatusCode : int {
    kStatusRunning = 0,
    kStatusBadCoefficient = 1,
    kStatusBadMacroblockType = 2,
    kStatusBadBlockPattern = 3,
    kStatusBadAddressIncrement = 4,
    kStatusBadMotionType = 5,
    kStatusBadMotionCode = 10,  // also: a non-slice start code before the last macroblock
    kStatusStopLevel = 50,
    kStatusNoPicture = 100,  // no picture header found, or the frame queue overflowed
    kStatusEndOfInput = 101,
    kStatusReadFailure = 102,
};

// Message levels of the engine's message callback.
enum MessageLevel : int { kMessageError = 1, kMessageWarning = 2, kMessageInfo = 3 };

}  // namespace dvdvideo
