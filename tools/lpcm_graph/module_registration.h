// What a user must do when the parser is not registered for a program's architecture: the
// message the converter and the player give, naming both architectures.
#pragma once

#include <windows.h>

#include <string>

// Whether the module of the other architecture is registered (in the other half of the registry).
bool OtherArchitectureRegistered();

// "the 32-bit LPCM parser is not registered (0x80040154): this 32-bit PROGRAM needs the module of
// its architecture, ..." with the regsvr32 to use, and a word on the other architecture's module
// when only that one is registered. `program` is the file's name without ".exe".
std::string NotRegisteredMessage(const char* program, HRESULT hr);
