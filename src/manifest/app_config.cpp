#include "manifest/app_config.h"

#include <cmath>
#include <stdexcept>

namespace rm::manifest {

namespace {

// The window icon: a rounded teal square with a white play triangle.
std::vector<uint8_t> make_icon() {
  const int n = 32;
  std::vector<uint8_t> px(n * n * 4, 0);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      uint8_t* p = &px[(y * n + x) * 4];
      // rounded corners of radius 6
      int cx = x < 6 ? 6 : (x > n - 7 ? n - 7 : x);
      int cy = y < 6 ? 6 : (y > n - 7 ? n - 7 : y);
      double d = std::hypot(x - cx, y - cy);
      if (d > 6.0) continue;
      double t = static_cast<double>(y) / (n - 1);
      p[0] = static_cast<uint8_t>(8 + 20 * t);
      p[1] = static_cast<uint8_t>(180 - 60 * t);
      p[2] = static_cast<uint8_t>(210 - 40 * t);
      p[3] = 255;
      // play triangle between x 11..23, y 8..24
      if (x >= 11 && x <= 23) {
        double half = (23 - x) * 8.0 / 12.0;
        if (std::abs(y - 15.5) <= half) p[0] = p[1] = p[2] = 255;
      }
    }
  }
  return px;
}

}  // namespace

AppContext build_app_context() {
  AppContext ctx;
  ctx.windows.push_back(WindowConfig{});
  ctx.icon_rgba = make_icon();
  if (ctx.icon_rgba.size() != 4096) throw std::runtime_error("window icon is not 32 x 32 RGBA");
  return ctx;
}

}  // namespace rm::manifest
