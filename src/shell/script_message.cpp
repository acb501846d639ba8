#include "shell/script_message.h"

namespace rm::shell {

size_t string_units(JSCValue* value) {
  if (!jsc_value_is_string(value)) return 0;
  // A string's `length` is read on the string itself (the engine wraps it
  // without copying its characters).
  JSCValue* length = jsc_value_object_get_property(value, "length");
  double n = length != nullptr && jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
  if (length != nullptr) g_object_unref(length);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace rm::shell
