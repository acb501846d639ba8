#include "online/notifications.h"

#include <gtest/gtest.h>

#include "online/files.h"
#include "testing/stand_in_service.h"
#include "testing/support.h"

namespace {

using rm::json;
using rm::testing::call;
using rm::testing::folder_names;
using rm::testing::entry_exists;
using rm::testing::read_file;
using rm::testing::StandIn;
using rm::testing::testdata;
using rm::testing::write_file;
namespace fs = std::filesystem;

// With a start position of 0, rfind can match only at index 0, so this is a prefix test.
bool starts_with(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// Answers are compared as text, so key order and the absence of blanks count as much as the
// values. This record has its optional fields set and does not repeat: once its id is recorded it
// is no longer answered.
const std::string kWelcome =
    "{\"id\":\"welcome\",\"title\":\"Welcome\",\"type_\":\"update\",\"description\":\"Version 0.2.0 is out.\","
    "\"image\":\"https://example.invalid/w.png\",\"link\":\"https://example.invalid/notes\","
    "\"link_text\":\"Read the notes\",\"repeat\":false}";
// The repeating record: it stays in the answer even when its id is already recorded.
const std::string kTip =
    "{\"id\":\"tip\",\"title\":\"Daily tip\",\"type_\":null,\"description\":\"Tips every day\",\"image\":null,"
    "\"link\":null,\"link_text\":null,\"repeat\":true}";
// Does not repeat and has null in each optional field, which must be written out and not dropped.
const std::string kPlain =
    "{\"id\":\"plain\",\"title\":\"Plain\",\"type_\":null,\"description\":\"No extras\",\"image\":null,"
    "\"link\":null,\"link_text\":null,\"repeat\":false}";

// Goes through the command by its name, so the argument key settingsPath is tested along with the
// result.
rm::Outcome check(const std::string& settings) { return call("check_notifications", {{"settingsPath", settings}}); }

// Each document is answered on a first call (empty seen list): the result and
// the seen file written.
TEST(CheckNotifications, DocumentsTable) {
  // The malformed documents give an empty list and not an error, and the seen file is still
  // written, as "[]". The 503 row shows that the status is not judged as long as the body parses
  // as JSON. Two records sharing an id are both answered and both recorded, because an id is not
  // held against the document it came in.
  struct Case {
    const char* file;
    int status;
    std::string result;
    std::string seen;
  } cases[] = {
      {"notifications.json", 200, "[" + kWelcome + "," + kTip + "," + kPlain + "]", "[\"welcome\",\"tip\",\"plain\"]"},
      {"notifications_missing_title.json", 200, "[]", "[]"},
      {"notifications_numeric_id.json", 200, "[]", "[]"},
      {"notifications_repeat_number.json", 200, "[]", "[]"},
      {"notifications_object_title.json", 200, "[]", "[]"},
      {"notifications_bad_optional.json", 200, "[]", "[]"},
      {"notifications_messages_object.json", 200, "[]", "[]"},
      {"notifications_no_messages.json", 503, "[]", "[]"},
      {"notifications_top_array.json", 200, "[]", "[]"},
      {"notifications_duplicate_ids.json", 200,
       "[{\"id\":\"dup\",\"title\":\"One\",\"type_\":null,\"description\":\"d\",\"image\":null,\"link\":null,"
       "\"link_text\":null,\"repeat\":false},"
       "{\"id\":\"dup\",\"title\":\"Two\",\"type_\":null,\"description\":\"d\",\"image\":null,\"link\":null,"
       "\"link_text\":null,\"repeat\":false}]",
       "[\"dup\",\"dup\"]"},
      {"notifications_duplicate_key.json", 200,
       "[{\"id\":\"k\",\"title\":\"second\",\"type_\":null,\"description\":\"d\",\"image\":null,\"link\":null,"
       "\"link_text\":null,\"repeat\":false}]",
       "[\"k\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A new service and settings folder per row: ids recorded by one row would hide announcements
    // in the next.
    StandIn env;
    env.server.serve("/notifications.json", c.status, testdata(c.file));
    const std::string settings = env.make_dir("settings");
    rm::Outcome out = check(settings);
    ASSERT_TRUE(out.ok) << out.payload;
    EXPECT_EQ(out.payload, c.result);
    EXPECT_EQ(read_file(settings + "/seen_notifications.json"), c.seen);
    // A temporary file left over from writing the list would show up here as a second name.
    EXPECT_EQ(folder_names(settings), std::vector<std::string>{"seen_notifications.json"});
  }
}

TEST(CheckNotifications, ShownOnceUnlessRepeating) {
  StandIn env;
  const std::string settings = env.make_dir("settings");
  // The trailing slash differs from the calls below, yet they must all reach the same seen file.
  ASSERT_EQ(check(settings + "/").payload, "[" + kWelcome + "," + kTip + "," + kPlain + "]");

  // Second call: only the repeating one, and its id is not recorded twice.
  rm::Outcome out = check(settings);
  ASSERT_TRUE(out.ok) << out.payload;
  EXPECT_EQ(out.payload, "[" + kTip + "]");
  EXPECT_EQ(read_file(settings + "/seen_notifications.json"), "[\"welcome\",\"tip\",\"plain\"]");

  // Ids stay recorded when the service no longer lists them.
  env.server.serve("/notifications.json", 200,
                   "{\"messages\":[{\"id\":\"new\",\"title\":\"N\",\"description\":\"d\",\"repeat\":false}]}");
  out = check(settings);
  // The served record has no optional keys at all; the answer has them as null.
  EXPECT_EQ(out.payload,
            "[{\"id\":\"new\",\"title\":\"N\",\"type_\":null,\"description\":\"d\",\"image\":null,\"link\":null,"
            "\"link_text\":null,\"repeat\":false}]");
  // The new id goes to the end of the old list, which is kept although the service now lists just
  // one record.
  EXPECT_EQ(read_file(settings + "/seen_notifications.json"), "[\"welcome\",\"tip\",\"plain\",\"new\"]");

  auto log = env.server.requests_for("/notifications.json");
  // Three calls make three requests, so no answer is reused from an earlier call.
  ASSERT_EQ(log.size(), 3u);
  for (auto& r : log) EXPECT_EQ(r.user_agent.value_or("<none>"), "ReelMint-App");
}

TEST(CheckNotifications, SeenFileVariants) {
  // A seen file counts only as a whole: it must be a JSON array of nothing but text. In the mixed
  // row the 3 discards the list, so "welcome" is shown again although it is in the file. A
  // discarded file is then overwritten with the ids just shown, while a valid one keeps its ids,
  // even "gone", which the service does not list.
  struct Case {
    const char* name;
    std::string content;  // written at the seen file's path before the call
    std::string result;
    std::string seen_after;
  } cases[] = {
      {"earlier ids", "[\"welcome\",\"gone\"]", "[" + kTip + "," + kPlain + "]", "[\"welcome\",\"gone\",\"tip\",\"plain\"]"},
      {"pretty-printed", "[\n  \"welcome\"\n]\n", "[" + kTip + "," + kPlain + "]", "[\"welcome\",\"tip\",\"plain\"]"},
      {"array of numbers", "[1,2]", "[" + kWelcome + "," + kTip + "," + kPlain + "]", "[\"welcome\",\"tip\",\"plain\"]"},
      {"mixed array", "[\"welcome\",3]", "[" + kWelcome + "," + kTip + "," + kPlain + "]", "[\"welcome\",\"tip\",\"plain\"]"},
      {"not JSON", "welcome", "[" + kWelcome + "," + kTip + "," + kPlain + "]", "[\"welcome\",\"tip\",\"plain\"]"},
      {"an object", "{\"welcome\":true}", "[" + kWelcome + "," + kTip + "," + kPlain + "]", "[\"welcome\",\"tip\",\"plain\"]"},
      {"invalid UTF-8", "[\"welcome\",\"\xff\"]", "[" + kWelcome + "," + kTip + "," + kPlain + "]", "[\"welcome\",\"tip\",\"plain\"]"},
      {"empty file", "", "[" + kWelcome + "," + kTip + "," + kPlain + "]", "[\"welcome\",\"tip\",\"plain\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn env;
    const std::string settings = env.make_dir("settings");
    write_file(settings + "/seen_notifications.json", c.content);
    rm::Outcome out = check(settings);
    ASSERT_TRUE(out.ok) << out.payload;
    EXPECT_EQ(out.payload, c.result);
    // The pretty-printed row also shows that the file is rewritten in compact form.
    EXPECT_EQ(read_file(settings + "/seen_notifications.json"), c.seen_after);
  }
}

TEST(CheckNotifications, UnwritableSeenFileIsIgnored) {
  StandIn env;
  // Missing settings folder: answered, nothing created, the same next time.
  const std::string missing = env.root + "/no/settings";
  // Nothing can be recorded here, so the second call has to answer the same full list as the
  // first.
  for (int i = 0; i < 2; ++i) {
    rm::Outcome out = check(missing);
    ASSERT_TRUE(out.ok) << out.payload;
    EXPECT_EQ(out.payload, "[" + kWelcome + "," + kTip + "," + kPlain + "]");
  }
  // Looks at the parent folder, so creating even a part of the missing path would be noticed.
  EXPECT_FALSE(entry_exists(env.root + "/no"));

  // A folder at the seen file's path can be neither read nor replaced.
  const std::string settings = env.make_dir("settings");
  fs::create_directory(settings + "/seen_notifications.json");
  rm::Outcome out = check(settings);
  ASSERT_TRUE(out.ok) << out.payload;
  // An unreadable seen file counts as an empty list, so all three records are answered.
  EXPECT_EQ(out.payload, "[" + kWelcome + "," + kTip + "," + kPlain + "]");
  EXPECT_TRUE(fs::is_directory(settings + "/seen_notifications.json"));
  EXPECT_EQ(folder_names(settings), std::vector<std::string>{"seen_notifications.json"});
}

TEST(CheckNotifications, FailuresLeaveTheSeenFileAlone) {
  StandIn env;
  const std::string settings = env.make_dir("settings");
  // An id the service does not list: any rewrite of the file would add to it or drop it.
  write_file(settings + "/seen_notifications.json", "[\"x\"]");

  // With a body that is not JSON, the error is about decoding and does not mention the 503.
  env.server.serve("/notifications.json", 503, testdata("notifications_not_json.html"));
  rm::Outcome out = check(settings);
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(starts_with(out.payload, "error decoding response body from " + env.url("/notifications.json") + ": "))
      << out.payload;
  EXPECT_EQ(read_file(settings + "/seen_notifications.json"), "[\"x\"]");

  std::string base;
  {
    // The server ends with this block, so its address is a well-formed one on which nothing
    // listens any more.
    rm::testing::LocalHttpServer closed;
    base = closed.base_url();
  }
  // Replaces the whole configuration; this command needs just the first field, the base address.
  rm::online::set_test_endpoints({base, "", "", ""});
  out = check(settings);
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(starts_with(out.payload, "error sending request for url (" + base + "/notifications.json): "))
      << out.payload;
  EXPECT_EQ(read_file(settings + "/seen_notifications.json"), "[\"x\"]");
  EXPECT_EQ(folder_names(settings), std::vector<std::string>{"seen_notifications.json"});
}

// The seen file is replaced whole: a write that fails half-way keeps the old one.
TEST(CheckNotifications, SeenFileIsReplacedWholeOrNotAtAll) {
  StandIn env;
  const std::string settings = env.make_dir("settings");
  // 40 letters with quotes and brackets make 44 bytes, so the limit below is 49. Adding the three
  // ids takes 10, 6 and 8 bytes more, 68 in all, so the write fails after it has begun.
  const std::string old_seen = "[\"" + std::string(40, 'o') + "\"]";
  write_file(settings + "/seen_notifications.json", old_seen);
  rm::Outcome out;
  {
    // The limit lasts for this block only, so that the checks below run without it.
    rm::testing::FileSizeLimit limit(old_seen.size() + 5);  // the new list is longer
    out = check(settings);
  }
  ASSERT_TRUE(out.ok) << out.payload;
  // The failed write does not reach the caller: the announcements are still answered.
  EXPECT_EQ(out.payload, "[" + kWelcome + "," + kTip + "," + kPlain + "]");
  EXPECT_EQ(read_file(settings + "/seen_notifications.json"), old_seen);
  EXPECT_EQ(folder_names(settings), std::vector<std::string>{"seen_notifications.json"});
}

TEST(Notification, ReadsRecordsStrictlyAndWritesAllKeys) {
  auto list = rm::online::read_notifications(json::parse(
      R"([{"id":"a","title":"t","description":"d","repeat":true,"image":null,"link":"l","extra":{"x":1}}])"));
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  // The unknown key "extra" is gone, and the absent type_ and link_text have become null.
  EXPECT_EQ(rm::online::to_json((*list)[0]).dump(),
            R"({"id":"a","title":"t","type_":null,"description":"d","image":null,"link":"l","link_text":null,"repeat":true})");
  // One fault per text: repeat missing, id in capitals, repeat as text, description null, type_
  // neither text nor null, an element that is no object, and two values that are no array.
  for (const char* bad : {R"([{"id":"a","title":"t","description":"d"}])", R"([{"ID":"a","title":"t","description":"d","repeat":true}])",
                          R"([{"id":"a","title":"t","description":"d","repeat":"true"}])", R"([{"id":"a","title":"t","description":null,"repeat":true}])",
                          R"([{"id":"a","title":"t","description":"d","repeat":true,"type_":false}])", R"([null])", R"("x")", "null"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(rm::online::read_notifications(json::parse(bad)).has_value());
  }
  // An empty array is a valid list of no records, which callers can tell from the empty optional
  // of a malformed one.
  EXPECT_TRUE(rm::online::read_notifications(json::array())->empty());
}

}  // namespace
