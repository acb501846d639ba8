// Helpers of the projects module's tests: folder listings, times, answers
// and a project's default settings.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support.h"

namespace rm::testing {

inline bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline void make_dir(const std::string& path) { std::filesystem::create_directories(path); }

// The entry names in the order the file system lists them.
inline std::vector<std::string> listing_order(const std::string& path) {
  std::vector<std::string> out;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
  }
  return out;
}

// The entry names of a folder, sorted.
inline std::vector<std::string> entries(const std::string& path) {
  std::vector<std::string> out = listing_order(path);
  std::sort(out.begin(), out.end());
  return out;
}

// Sets the modification time (seconds, nanoseconds) of an entry itself (not a link's target).
inline void set_mtime(const std::string& path, time_t sec, long nsec = 0) {
  struct timespec ts[2];
  ts[0].tv_sec = sec;
  ts[0].tv_nsec = nsec;
  ts[1] = ts[0];
  if (utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0) throw std::runtime_error("utimensat");
}

// A successful answer's JSON value (a failure fails the test).
inline json ok_value(const Outcome& o) {
  EXPECT_TRUE(o.ok) << "failed with: " << o.payload;
  if (!o.ok) return json();
  return json::parse(o.payload);
}

inline void expect_error(const Outcome& o, const std::string& text) {
  EXPECT_FALSE(o.ok) << "answered: " << o.payload;
  EXPECT_EQ(o.payload, text);
}

// The page's default settings for a new project, with its own name.
inline json config(const std::string& name, double fps = 24) {
  return {{"name", name}, {"width", 1920}, {"height", 1080}, {"fps", fps}, {"backgroundColor", "#000000"},
          {"sampleRate", 48000}};
}
}  // namespace rm::testing
