/*
 * Checks the bounded stream over a 1000-byte memory stream by comparing its output with the
 * matching part of the source. One test varies start, limit and read size with synchronous reads;
 * the other mixes skips with an asynchronous and a synchronous read on one stream, to show that
 * they share one budget.
 */
#include "shell/bounded_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace rm::shell {
namespace {

std::string thousand_bytes() {
  std::string s(1000, '\0');
  // The pattern repeats every 251 bytes, so data shifted by a round 256 would differ: index 0
  // holds 0, index 256 holds 5.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

GInputStream* memory_stream(const std::string& bytes) {
  // The stream owns a copy, freed with g_free, so it does not depend on the lifetime of `bytes`.
  return g_memory_input_stream_new_from_data(g_memdup2(bytes.data(), bytes.size()), static_cast<gssize>(bytes.size()),
                                             g_free);
}

// Reads to the end the way a consumer does that trusts only the stream.
std::string read_to_end(GInputStream* s, gsize chunk) {
  std::string out;
  std::string buf(chunk, '\0');
  for (;;) {
    gssize n = g_input_stream_read(s, buf.data(), buf.size(), nullptr, nullptr);
    if (n <= 0) break;
    out.append(buf.data(), static_cast<size_t>(n));
  }
  return out;
}

TEST(BoundedStream, EndsWithTheRangeWhateverTheReadSize) {
  const std::string all = thousand_bytes();
  struct Case {
    guint64 start, limit;
    gsize chunk;
  } cases[] = {{100, 100, 4096}, {100, 100, 7}, {0, 1, 65536}, {999, 1, 10}, {0, 1000, 333}, {900, 5000, 64}, {0, 0, 8}};
  for (const Case& c : cases) {
    GInputStream* base = memory_stream(all);
    ASSERT_TRUE(g_seekable_seek(G_SEEKABLE(base), static_cast<goffset>(c.start), G_SEEK_SET, nullptr, nullptr));
    GInputStream* s = bounded_input_stream_new(base, c.limit);
    g_object_unref(base);
    // For {900, 5000, 64} both sides stop after the 100 bytes left in the source; for {0, 0, 8}
    // both are empty.
    EXPECT_EQ(read_to_end(s, c.chunk), all.substr(c.start, c.limit)) << c.start << "+" << c.limit;
    g_object_unref(s);
  }
}

TEST(BoundedStream, SkipsAndReadsAsynchronouslyWithinTheLimit) {
  const std::string all = thousand_bytes();
  GInputStream* base = memory_stream(all);
  GInputStream* s = bounded_input_stream_new(base, 50);
  g_object_unref(base);
  EXPECT_EQ(g_input_stream_skip(s, 10, nullptr, nullptr), 10);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  struct Result {
    GMainLoop* loop;
    GBytes* bytes = nullptr;
  } result{loop};
  g_input_stream_read_bytes_async(s, 4096, G_PRIORITY_DEFAULT, nullptr,
                                  [](GObject* src, GAsyncResult* res, gpointer p) {
                                    auto* r = static_cast<Result*>(p);
                                    r->bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(src), res, nullptr);
                                    g_main_loop_quit(r->loop);
                                  },
                                  &result);
  // The callback quits this loop, so `result`, which lives on the stack, is still in scope when it
  // is filled.
  g_main_loop_run(loop);
  ASSERT_NE(result.bytes, nullptr);
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(result.bytes, &size));
  // The skip used 10 of the 50 bytes, so a request for 4096 gets the remaining 40, starting at
  // index 10.
  EXPECT_EQ(std::string(data, size), all.substr(10, 40));
  g_bytes_unref(result.bytes);
  EXPECT_EQ(g_input_stream_skip(s, 10, nullptr, nullptr), 0);
  EXPECT_EQ(read_to_end(s, 16), "");
  g_main_loop_unref(loop);
  g_object_unref(s);
}

}  // namespace
}  // namespace rm::shell
