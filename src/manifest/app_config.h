// The constant description of the program that the shell starts from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "build_settings.h"

namespace rm::manifest {

struct WindowConfig {
  std::string label = "main";
  std::string start_page = "index.html";
  std::string title = "ReelMint";
  int width = 1280, height = 720;
  int min_width = 800, min_height = 600;
  bool maximized = true;
  bool resizable = true;
  bool decorated = true;
  bool visible = true;
  bool focus = true;
  bool file_drops = true;
};

struct AppContext {
  std::string product_name = "ReelMint";
  std::string version = RM_VERSION;  // the project's version in CMake
  std::string identifier = "com.reelmint";
  int version_major = RM_VERSION_MAJOR, version_minor = RM_VERSION_MINOR, version_patch = RM_VERSION_PATCH;
  std::vector<WindowConfig> windows;
  std::vector<uint8_t> icon_rgba;  // 32 x 32 RGBA, 4,096 bytes
  int icon_width = 32, icon_height = 32;
  std::string asset_scope = "*/**";
};

// Assembles the application context. Throws when the window icon is not of
// its size (cannot happen with the icon drawn here).
AppContext build_app_context();

}  // namespace rm::manifest
