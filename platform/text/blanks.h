// Blank padding of fixed-width text, as library fields and edit fields hold it. Plain C++ with no
// dependency, so that every layer may use it: the engine, the window layer and the programs.
#pragma once

#include <string>

// text without its trailing blanks.
std::string TrimTrailingBlanks(const std::string& text);
