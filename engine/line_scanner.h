// Line scanner: counts the lines of an open file that hold a match of the
// pattern compiled last by setSearchPattern (fixed_string_matcher.h).
//
// Module-level state, one thread, not re-entrant. The scanner owns one scan
// buffer that lives until releaseScanBuffer(). Descriptors are those of the
// text-mode layer (platform/text_mode_file.h); the scanner never seeks or
// closes them.
#pragma once

namespace korvalin {

// Number of lines from the descriptor's position to its end that contain a
// match (0 or more). A read failure returns the lines counted before it and
// writes nothing: the caller learns of it from the descriptor
// (textReadError) and reports it once, in its own way.
int scanFile(int descriptor, const char* path);

// As scanFile, but stops at the first matching line: returns 1 or 0.
int scanFileForMatch(int descriptor, const char* path);

// Frees the scan buffer; a later scan starts again with the first sizes.
void releaseScanBuffer();

// The first field of every diagnostic line ("korvalin" unless changed).
void setProgramName(const char* name);

// Diagnostics on standard error: "<program>: <message>" or, with a non-zero
// error number, "<program>: <message>: <strerror text>".
void reportError(const char* message, int errorNumber);
[[noreturn]] void fatalError(const char* message, int errorNumber);

}  // namespace korvalin
