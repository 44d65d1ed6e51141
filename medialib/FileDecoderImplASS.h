// The file decoder's dialogue-line parser for libass tracks: the message
// printer, event lines, recoding to UTF-8, byte-order marks and the track
// type of tracks built from dialogue lines.
#pragma once

#include <cstdarg>
#include <cstddef>

extern "C" {
#include <ass/ass.h>
}

// libass track type of tracks built from dialogue lines.
constexpr int kDialogueTrackType = 10;

// Prints libass messages of levels 0 and 1 as "libass: ..." to the standard output.
void AssMessagePrinter(int iLevel, const char* szFormat, va_list args, void* pData);
// Reports a message of the dialogue parser through the printer.
void AssReport(int iLevel, const char* szFormat, ...);
// One line of an events section: "Format: ..." or "Dialogue: ...". Returns 0.
int AssProcessEventLine(ASS_Track* pTrack, const char* szLine);
// The text recoded to UTF-8 from the code page (not null), as a malloc'ed
// string; null on failure.
char* AssRecodeToUtf8(ASS_Library* pLibrary, const char* pText, size_t nLength,
                      const char* szCodePage);
// The code page told by the first four bytes of a file (missing bytes read
// as 0x7F), or null for UTF-8 and plain texts.
const char* AssCodePageFromBom(const unsigned char bytes[4]);
// A new empty track of type 10 with the libass library, or null.
ASS_Track* AssNewDialogueTrack(ASS_Library* pLibrary);
