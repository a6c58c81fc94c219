// What the parser makes of the stream, for a program that reads the file itself: the same
// functions the filter runs, behind declarations free of the SDK's types, so that a Windows tool
// can call them beside <windows.h>.
#pragma once

#include <cstdint>

// The parser's byte-pair swap: every pair of `length` bytes swapped, an unpaired last byte copied.
void SwapLikeTheParser(const uint8_t* source, uint8_t* destination, uint32_t length);

// Where the parser begins reading for a segment that starts at `time` (100 ns units) in the given
// format: the byte position, lowered to a whole frame.
int64_t ParserStartByte(int64_t time, uint32_t rate, uint16_t bits, uint16_t channels);
