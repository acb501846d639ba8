// A read stream that ends after a given number of bytes of another stream.
#pragma once

#include <gio/gio.h>

namespace rm::shell {

// A new stream yielding at most `limit` bytes of `base` (from where `base`
// stands) and then its end; closing it closes `base`. The web engine reads a
// response stream to its end whatever length the response states, so a byte
// range is answered with a stream that ends with the range.
GInputStream* bounded_input_stream_new(GInputStream* base, guint64 limit);

}  // namespace rm::shell
