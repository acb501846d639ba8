// Projects on disk: the two synchronous commands that stall the window.
//   save_project_data: a 200 KB snapshot into a folder that already holds
//                      50,000 snapshots (each save also trims the oldest);
//   list_projects:     a workspace of 500 projects with thumbnails.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Creates the file or empties an existing one. A failed open ends the program, because timings
// over a half-built folder would mean nothing.
void touch(const std::string& path, const std::string& content = "") {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    perror(path.c_str());
    exit(1);
  }
  if (!content.empty() && write(fd, content.data(), content.size()) < 0) perror("write");
  close(fd);
}

struct Figures {
  double median, min, max;
};

// Takes its own copy, so sorting leaves the caller's samples in run order. An even count averages
// the two middle values: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5. The list must not be empty,
// since front and back need an element.
Figures summarize(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  size_t n = ms.size();
  double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
  return {median, ms.front(), ms.back()};
}

// The goal is only printed beside the figures; missing it does not change the exit code.
void print(const char* what, size_t runs, const Figures& f, double goal) {
  std::printf("%-58s median %7.2f ms  (min %.2f, max %.2f, %zu runs; goal < %.0f ms)\n", what, f.median, f.min,
              f.max, runs, goal);
  // Flushed so that the first result shows while the second workspace is still being built.
  std::fflush(stdout);
}

rm::Outcome call(const std::string& name, const rm::json& args) { return rm::testing::call(name, args); }

}  // namespace

int main() {
  const rm::testing::TempDir tmp;
  const std::string root = tmp.str();

  // ---- save_project_data into a folder of 50,000 snapshots ----
  const std::string project = root + "/Film";
  std::filesystem::create_directories(project + "/videos");
  // A millisecond time stamp of this size does not fit in 32 bits, hence uint64_t.
  const uint64_t t0 = 1700000000000;
  // Consecutive stamps give distinct names, main1700000000000.project to
  // main1700000049999.project.
  for (uint64_t i = 0; i < 50000; ++i) touch(project + "/main" + std::to_string(t0 + i) + ".project");
  std::string data = "{\"projectName\":\"Film\",\"assets\":[],\"clips\":[";
  while (data.size() < 200 * 1024) data += "{\"id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"start\":1.5},";
  // Each repeated clip ends in a comma, so the empty object closes the list as valid JSON.
  data += "{}],\"tracks\":[],\"lastModified\":1700000000000}";

  const size_t save_runs = 40;
  std::vector<double> save_ms;
  for (size_t k = 0; k < save_runs; ++k) {
    // Stamps continue after the prepared ones, the first being 1700000050000, so every save is
    // newer than all the snapshots before it. The arguments are built before the clock starts,
    // which keeps copying the 200 KB text into them out of the figure.
    rm::json args = {{"projectPath", project}, {"data", data}, {"timestamp", t0 + 50000 + k}};
    auto start = Clock::now();
    rm::Outcome o = call("save_project_data", args);
    save_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // A refused save may return early and would distort the median, so the first failure ends the
    // run with exit code 1.
    if (!o.ok) {
      std::fprintf(stderr, "save_project_data failed: %s\n", o.payload.c_str());
      return 1;
    }
  }
  print("save_project_data, 200 KB into 50,000 snapshots", save_runs, summarize(save_ms), 60);

  // ---- list_projects over 500 projects with thumbnails ----
  const std::string ws = root + "/project_reelmint";
  // Builds 500 project folders holding 2000 small thumbnail files in total. The contents are
  // placeholders: "{}" for the configuration and three bytes for a picture.
  for (int p = 0; p < 500; ++p) {
    std::string dir = ws + "/Project " + std::to_string(p);
    std::filesystem::create_directories(dir + "/thumbnails");
    std::filesystem::create_directories(dir + "/videos");
    touch(dir + "/projectConfig.json", "{}");
    for (int t = 0; t < 4; ++t) touch(dir + "/thumbnails/clip" + std::to_string(t) + ".mp4.png", "png");
  }
  const size_t list_runs = 40;
  std::vector<double> list_ms;
  for (size_t k = 0; k < list_runs; ++k) {
    auto start = Clock::now();
    // The small argument object is built inside the timed span here, unlike in the save loop.
    rm::Outcome o = call("list_projects", {{"rootPath", ws}});
    list_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!o.ok) {
      std::fprintf(stderr, "list_projects failed: %s\n", o.payload.c_str());
      return 1;
    }
  }
  print("list_projects, 500 projects with 4 thumbnails each", list_runs, summarize(list_ms), 30);

  return 0;
}
