// Paths and UTF-8 text: the host uses zcore's one conversion (wide-character calls on Windows, where the
// narrow string() of a path goes through the ANSI code page and loses characters or throws).
#pragma once

#include "zcore/path.h"

namespace zorva::host {

using zcore::path_from_text;
using zcore::path_text;

} // namespace zorva::host
