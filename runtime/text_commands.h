// Text commands of the game language and the runtime's small text routines.
//
// Taking part of a text, searching, replacing, changing case, character
// codes, splitting a text into an array of texts, hexadecimal text of bytes,
// fixed-notation number formatting and trimming trailing control characters.
// Positions are 0-based. No command records an error: where nothing can be
// given the result is an empty text, -1 or null.
//
// Relies on engine_string.h, engine_array.h and growable_array.h.
#pragma once

#include "engine_array.h"
#include "engine_string.h"

// The part of text beginning at start with count characters, clipped to the
// text; empty for a start outside 0..length or a count of 0 or less.
EngineString ExtractSubText(const EngineString& text, double start, double count);

// Position of the first occurrence of pattern, or -1; 0 for an empty pattern.
double FindText(const char* text, const char* pattern);
double FindText(const char* text, const EngineString& pattern);
double FindText(const EngineString& text, const char* pattern);
double FindText(const EngineString& text, const EngineString& pattern);

// Every occurrence of find replaced, scanning left to right and resuming
// after each inserted replacement. An empty search text changes nothing.
EngineString ReplaceText(EngineString text, const EngineString& find, const EngineString& replacement);

EngineString UpperCaseText(const EngineString& text);
EngineString LowerCaseText(const EngineString& text);

// First byte as 0..255; 0 for an empty text.
double GetCharCode(const EngineString& text);
// One-character text of the low eight bits of the code taken as a 16-bit
// integer; empty for a code outside -32768..32767 or a low byte of 0.
EngineString MakeCharText(double code);

// Splits text at any character of delimiters into pieces (dimensioned to the
// number of pieces). Runs of delimiters, leading or trailing ones included,
// give no empty pieces. Returns the number of pieces.
double SplitText(EngineString text, EngineArray<EngineString>& pieces, const EngineString& delimiters);

// Two upper-case hexadecimal digits per byte, high four bits first.
EngineString HexText(const unsigned char* bytes, int n);

// The value in fixed notation: blank-padded to width (left-aligned for a
// negative width) with the given number of decimals. The text always fits
// its 512-byte block: width and decimals are held to what the block can show
// and anything longer is cut. Negative decimals count as 0.
EngineString FormatNumber(double width, double decimals, double value);

// Removes trailing control characters in place: bytes 0..31, and, where
// TrimHighBytesAsControl is set, bytes 128..255 as well.
void TrimControlChars(EngineString& text);
// Set where characters are signed (the binding's answer): where they are
// unsigned only 0..31 are trimmed.
extern bool TrimHighBytesAsControl;

// First character of text that occurs in set, or null (also for null or empty
// texts).
const char* FindAnyChar(const char* text, const char* set);
// First character of text that does not occur in set, or null when every
// character does (an empty set matches nothing, so text itself is returned
// unless it is empty).
const char* SkipCharSet(const char* text, const char* set);
