// The library's data items as pomwin reads and changes them: "DESCRIPTION" and "DATE" (the
// password).
#pragma once

#include <string>

#include "engine/library.h"

// The value of data item name, or empty when there is none.
std::string DataValue(LIBRARY& library, const char* name);

// Stores text as the value of data item name, blank-padded to the stored value's own length: the
// item keeps its length in the file, so a value shorter than the usual padded text (a library made
// elsewhere) takes only a text that fits it. On success value_out receives the new value. 1; 6 when
// there is no such item; 9 when the text does not fit or the write failed (the item and its value
// in memory are then as before).
Result RewriteDataValue(LIBRARY& library, const char* name, const std::string& text,
                        std::string& value_out);
