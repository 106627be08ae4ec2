/*
 * Streams a result as its bare number, not its name.
 */
#include "engine/base/result.h"

#include <ostream>

std::ostream& operator<<(std::ostream& out, Result result) { return out << ResultCode(result); }
