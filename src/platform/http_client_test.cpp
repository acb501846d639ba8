/*
 * Runs http_get against a local server inside the test process and compares failure kind, status,
 * body and error text with what the routes were set up to answer. Where the request itself
 * matters, the server's log shows what was really asked. The TLS test at the end differs: it forks
 * an openssl server with a self-signed certificate and has to stop it again.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/local_http_server.h"

namespace {

using rm::platform::http_get;
using rm::platform::HttpGetOptions;
using rm::platform::HttpResponse;
using rm::testing::HttpReply;
using rm::testing::LocalHttpServer;
using Failure = HttpResponse::Failure;

bool starts_with(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

TEST(HttpClient, ReadsBodyAsBytesWithStatus) {
  LocalHttpServer server;
  std::string bytes;
  // 3 << 20 is 3145728 bytes. Since 7 is odd, each run of 256 steps yields all 256 byte values, so
  // NUL, CR and LF must survive too, and the body arrives over many on_body calls.
  for (int i = 0; i < 3 << 20; ++i) bytes.push_back(static_cast<char>(i * 7));
  server.serve("/blob", 200, bytes);
  server.serve("/missing", 404, "{\"error\":\"gone\"}");
  server.serve("/broken", 500, "oops");

  HttpResponse r = http_get(server.base_url() + "/blob");
  EXPECT_EQ(r.failure, Failure::None) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.success_status());
  EXPECT_EQ(r.body, bytes);

  // Error statuses are answers like any other: the body is read.
  r = http_get(server.base_url() + "/missing");
  EXPECT_EQ(r.failure, Failure::None) << r.error;
  EXPECT_EQ(r.status, 404);
  EXPECT_FALSE(r.success_status());
  EXPECT_EQ(r.body, "{\"error\":\"gone\"}");

  r = http_get(server.base_url() + "/broken");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "oops");
}

TEST(HttpClient, SendsUserAgentOnlyWhenGiven) {
  LocalHttpServer server;
  server.serve("/a", 200, "x");
  http_get(server.base_url() + "/a");
  http_get(server.base_url() + "/a", HttpGetOptions{"ReelMint-App"});
  auto log = server.requests_for("/a");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_FALSE(log[0].user_agent.has_value());
  ASSERT_TRUE(log[1].user_agent.has_value());
  EXPECT_EQ(*log[1].user_agent, "ReelMint-App");
}

TEST(HttpClient, FollowsRedirects) {
  LocalHttpServer server;
  const std::string base = server.base_url();
  // The chain covers four redirect codes and mixes plain paths with one absolute address (from
  // /r302); five logged requests mean that no hop was skipped or repeated.
  server.route("/r301", [&](auto&) { return HttpReply::redirect(301, "/r302"); });
  server.route("/r302", [&](auto&) { return HttpReply::redirect(302, base + "/r307"); });
  server.route("/r307", [&](auto&) { return HttpReply::redirect(307, "/r308"); });
  server.route("/r308", [&](auto&) { return HttpReply::redirect(308, "/final"); });
  server.serve("/final", 200, "landed");
  server.route("/to-missing", [&](auto&) { return HttpReply::redirect(302, "/nowhere"); });

  HttpResponse r = http_get(base + "/r301", HttpGetOptions{"UA"});
  EXPECT_EQ(r.failure, Failure::None) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "landed");
  auto log = server.requests();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log.back().target, "/final");
  EXPECT_EQ(log.back().user_agent.value_or(""), "UA");

  // The status is the final answer's.
  r = http_get(base + "/to-missing");
  EXPECT_EQ(r.failure, Failure::None);
  EXPECT_EQ(r.status, 404);
}

TEST(HttpClient, EndlessRedirectsFail) {
  LocalHttpServer server;
  server.route("/loop", [](auto&) { return HttpReply::redirect(302, "/loop"); });
  HttpResponse r = http_get(server.base_url() + "/loop");
  // Each head is a 302 with a Location, so on_header never marks a final one and the outcome
  // counts as a request failure.
  EXPECT_EQ(r.failure, Failure::Request);
  EXPECT_FALSE(r.answered());
  EXPECT_TRUE(starts_with(r.error, "error sending request for url (" + server.base_url() + "/loop): ")) << r.error;
  // The first request plus the ten redirects allowed make eleven.
  EXPECT_LE(server.count("/loop"), 11u);
}

TEST(HttpClient, AcceptsOnlyHttpAndHttps) {
  LocalHttpServer server;
  const std::string base = server.base_url();
  server.route("/to-file", [](auto&) { return HttpReply::redirect(302, "file:///etc/hostname"); });
  // The ftp target points at the test server's own port, so an attempt to speak ftp would reach
  // this server instead of a dead address.
  server.route("/to-ftp", [&](auto&) { return HttpReply::redirect(302, "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x"); });

  for (const std::string& url : std::vector<std::string>{"file:///etc/hostname", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x",
                                "gopher://127.0.0.1/", "dict://127.0.0.1/", base + "/to-file", base + "/to-ftp"}) {
    SCOPED_TRACE(url);
    HttpResponse r = http_get(url);
    EXPECT_EQ(r.failure, Failure::Request);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(r.body.empty());
  }
  // Only the two redirecting routes were asked; the ftp URL never reached the
  // server as a request line.
  for (auto& req : server.requests()) EXPECT_TRUE(req.target == "/to-file" || req.target == "/to-ftp") << req.target;
}

TEST(HttpClient, RefusesBadAddresses) {
  // The last entry gives its length, 20, because the literal would otherwise end at the NUL after
  // "/a"; it exercises the check that precedes parsing.
  for (const std::string& url : std::vector<std::string>{"", "not a url", "example.com/font.ttf", "http://", "http://[::1", std::string("http://127.0.0.1/a\0b", 20)}) {
    SCOPED_TRACE(url);
    HttpResponse r = http_get(url);
    EXPECT_EQ(r.failure, Failure::Request);
    // Either text will do, since an address may be refused while it is parsed or later by the
    // transfer.
    EXPECT_TRUE(starts_with(r.error, "invalid URL \"") || starts_with(r.error, "error sending request")) << r.error;
  }
  // No scheme is guessed, so here the parser itself must refuse.
  EXPECT_TRUE(starts_with(http_get("example.com/font.ttf").error, "invalid URL \"example.com/font.ttf\": ")) ;
}

TEST(HttpClient, ConnectionFailureIsARequestFailure) {
  std::string url;
  {
    // The address is noted while the server lives; the block ends before the request, so the
    // server is gone when http_get connects.
    LocalHttpServer closed;
    url = closed.base_url() + "/fonts.json";
  }
  HttpResponse r = http_get(url);
  EXPECT_EQ(r.failure, Failure::Request);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(starts_with(r.error, "error sending request for url (" + url + "): ")) << r.error;
}

TEST(HttpClient, BodyCutShortIsABodyFailure) {
  LocalHttpServer server;
  server.route("/cut", [](auto&) {
    HttpReply r = HttpReply::with(200, std::string(100000, 'a'));
    r.cut_after = 1000;
    return r;
  });
  server.route("/cut404", [](auto&) {
    HttpReply r = HttpReply::with(404, std::string(5000, 'b'));
    r.cut_after = 10;
    return r;
  });
  server.route("/redirect-to-cut", [](auto&) { return HttpReply::redirect(302, "/cut"); });

  for (const char* path : {"/cut", "/redirect-to-cut"}) {
    HttpResponse r = http_get(server.base_url() + path);
    // On the redirected path the 302 head is passed over and the 200 head is the final one, so
    // both paths give the same failure and status.
    EXPECT_EQ(r.failure, Failure::Body) << path;
    EXPECT_TRUE(r.answered());
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(starts_with(r.error, "error reading response body for url (" + server.base_url() + path + "): ")) << r.error;
  }
  HttpResponse r = http_get(server.base_url() + "/cut404");
  EXPECT_EQ(r.failure, Failure::Body);
  // An error status survives a cut body: on_header stored it when the head ended.
  EXPECT_EQ(r.status, 404);
}

TEST(HttpClient, EncodesBlanksAndNonAsciiInTheAddress) {
  LocalHttpServer server;
  server.serve("/assets/My%20Font%C3%A9.ttf", 200, "font");
  // The blank becomes %20 and the two bytes of the accented letter %C3%A9, which gives the path
  // registered above.
  HttpResponse r = http_get(server.base_url() + "/assets/My Font\xC3\xA9.ttf");
  EXPECT_EQ(r.failure, Failure::None) << r.error;
  EXPECT_EQ(r.body, "font");
  // An address already percent-encoded is left as it is.
  r = http_get(server.base_url() + "/assets/My%20Font%C3%A9.ttf");
  // Were '%' encoded as well, the request would ask for "My%2520Font" and miss the route.
  EXPECT_EQ(r.body, "font");
}

// A TLS server whose certificate no system authority signed must be refused.
TEST(HttpClient, VerifiesTlsPeers) {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl command not installed";
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("rm_http_tls_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
  const std::string gen = "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + key + "' -out '" + cert +
                          "' -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
  ASSERT_EQ(std::system(gen.c_str()), 0);

  int port;
  {
    LocalHttpServer probe;  // borrow a free port number
    port = probe.port();
  }
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string accept = "127.0.0.1:" + std::to_string(port);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", cert.c_str(), "-key", key.c_str(),
           "-www", "-quiet", static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit ends the forked copy without running the test program's
    // exit handlers or flushing its buffers.
    _exit(127);
  }
  // Wait until it listens (a readiness wait, not a timed check).
  bool listening = false;
  // 500 tries with pauses of 20 ms: about ten seconds before giving up.
  for (int i = 0; i < 500 && !listening; ++i) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    listening = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  HttpResponse r;
  if (listening) r = http_get("https://127.0.0.1:" + std::to_string(port) + "/");
  // The child and the directory go before the assertions, because a failing ASSERT returns from
  // the test at once.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(listening);
  EXPECT_EQ(r.failure, Failure::Request);
  // Connection failures are request failures too; the word in the text shows that verification was
  // the reason.
  EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;
}

}  // namespace
