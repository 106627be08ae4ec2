// `pomutil max-versions LIB [N]`: shows, or sets to N, how many active versions one member of the
// library may have (the header's maximum active count). New libraries allow 3.
#pragma once

#include <optional>
#include <string>

#include "pomutil/open_library.h"

int MaxVersionsCommand(const std::string& library, std::optional<s32> count,
                       const PasswordOption& password);
