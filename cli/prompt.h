// The tool's yes/no question.
#pragma once

// Writes the prompt on standard output without a line end and reads one key without echo. True
// for y or Y; any other key, or the end of input, is a no. Nothing is written after the key.
bool Confirm(const char* prompt);

constexpr const char* kOverwriteFilePrompt = "File already exists - overwrite ? [ y/n ] ";
