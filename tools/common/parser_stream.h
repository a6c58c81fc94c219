// What the parser makes of the stream and of its saved format, for a program that reads the file
// or the record itself: the same functions the module runs, behind declarations free of the SDK's
// types, so that a Windows tool can call them beside <windows.h>.
#pragma once

#include <cstddef>
#include <cstdint>

// The parser's byte-pair swap: every pair of `length` bytes swapped, an unpaired last byte copied.
void SwapLikeTheParser(const uint8_t* source, uint8_t* destination, uint32_t length);

// Where the parser begins reading for a segment that starts at `time` (100 ns units) in the given
// format: the byte position, lowered to a whole frame.
int64_t ParserStartByte(int64_t time, uint32_t rate, uint16_t bits, uint16_t channels);

// Whether the parser takes this format (its SetFormat's rule). Callers keep `bits` and `channels`
// to what the format record's fields can hold.
bool ParserTakesFormat(uint32_t rate, uint16_t bits, uint16_t channels);

// The module's saved format record (the filter's IPersistStream writes it, the Media Foundation
// source reads it as a per-user default): 26 bytes for a format the parser takes.
constexpr size_t kSavedFormatBytes = 26;
void EncodeSavedFormat(uint32_t rate, uint16_t bits, uint16_t channels, uint8_t (&record)[kSavedFormatBytes]);
// A record read back whole, as the module reads it: true, with its three values, when it is the
// record of a format the parser takes.
bool DecodeSavedFormat(const uint8_t* record, size_t length, uint32_t* rate, uint16_t* bits, uint16_t* channels);
