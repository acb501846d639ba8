// The application shell: one GTK window with the page in a WebKit web view,
// the command bridge, the event channel, the page and asset URL schemes,
// native dialogs and file drops.
#pragma once

#include <string>

#include "main/registry.h"
#include "manifest/app_config.h"

namespace rm::shell {

// Creates the window from `ctx`, loads the page and runs the event loop until
// the window closes; the process then ends with status 0 (this function does
// not return). Returns the description of the error when the shell cannot
// start (no display, for example).
std::string run(const manifest::AppContext& ctx, const Registry& registry);

// Makes the web engine paint with the GPU on its main thread only (unless
// the environment already says how many GPU painting threads it wants): its
// GPU painting threads have crashed the web process inside GL drivers that
// are not thread-safe (seen with the software rasterizer under load). Call
// before the first web process starts.
void paint_gpu_on_main_thread();

// The page's event channel for the back end's bodies: events go to every
// listener of the page once the window runs (earlier ones are dropped). May
// be used from any thread.
AppHandle& page_events();

}  // namespace rm::shell
