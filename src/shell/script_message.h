// Reading the value of a script message of the page.
#pragma once

#include <jsc/jsc.h>

#include <cstddef>

namespace rm::shell {

// The number of UTF-16 units of a string value (its `length`), read without
// copying the text out of the engine; 0 for any other value. A text has at
// least as many bytes in UTF-8 as it has units.
size_t string_units(JSCValue* value);

}  // namespace rm::shell
