/*
 * Wraps an input stream so that reads and skips draw on one byte budget and report the end once it
 * is spent, even when the base has more. The creating function sets the budget after GObject
 * construction, and the class setup sends synchronous and asynchronous calls through the same two
 * limited functions.
 */
#include "shell/bounded_stream.h"

#include <algorithm>

namespace {

struct RmBoundedStream {
  GFilterInputStream parent;
  guint64 remaining;
};

struct RmBoundedStreamClass {
  GFilterInputStreamClass parent_class;
};

G_DEFINE_TYPE(RmBoundedStream, rm_bounded_stream, G_TYPE_FILTER_INPUT_STREAM)

GInputStream* base_of(GInputStream* s) { return g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(s)); }

gssize bounded_read(GInputStream* s, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  auto* self = reinterpret_cast<RmBoundedStream*>(s);
  // Clamping before the read keeps the base from moving past the limit: with 30 bytes left and a
  // count of 4096, it is asked for 30.
  count = static_cast<gsize>(std::min<guint64>(count, self->remaining));
  if (count == 0) return 0;
  gssize n = g_input_stream_read(base_of(s), buffer, count, cancellable, error);
  // Only bytes delivered are charged: a short read leaves the rest available, and an error (-1) or
  // the end (0) changes nothing.
  if (n > 0) self->remaining -= static_cast<guint64>(n);
  return n;
}

gssize bounded_skip(GInputStream* s, gsize count, GCancellable* cancellable, GError** error) {
  auto* self = reinterpret_cast<RmBoundedStream*>(s);
  count = static_cast<gsize>(std::min<guint64>(count, self->remaining));
  if (count == 0) return 0;
  gssize n = g_input_stream_skip(base_of(s), count, cancellable, error);
  if (n > 0) self->remaining -= static_cast<guint64>(n);
  return n;
}

void rm_bounded_stream_class_init(RmBoundedStreamClass* klass) {
  GInputStreamClass* stream = G_INPUT_STREAM_CLASS(klass);
  stream->read_fn = bounded_read;
  stream->skip = bounded_skip;
  // The asynchronous forms of GInputStream run read_fn and skip on a thread
  // of their own; the filter stream's own forms would pass to the base stream
  // past the limit.
  GInputStreamClass* plain = G_INPUT_STREAM_CLASS(g_type_class_peek(G_TYPE_INPUT_STREAM));
  stream->read_async = plain->read_async;
  stream->read_finish = plain->read_finish;
  stream->skip_async = plain->skip_async;
  stream->skip_finish = plain->skip_finish;
}

void rm_bounded_stream_init(RmBoundedStream* self) { self->remaining = 0; }

}  // namespace

namespace rm::shell {

GInputStream* bounded_input_stream_new(GInputStream* base, guint64 limit) {
  // The filter stream takes its own reference to `base`, so the caller still has to release the
  // one it holds.
  auto* s = static_cast<RmBoundedStream*>(
      g_object_new(rm_bounded_stream_get_type(), "base-stream", base, "close-base-stream", TRUE, nullptr));
  s->remaining = limit;
  return G_INPUT_STREAM(s);
}

}  // namespace rm::shell
