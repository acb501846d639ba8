/*
 * Builds a JSON array of two constant strings; no hardware is queried.
 */
#include "projects/system_gpus.h"

namespace rm {

nlohmann::json system_gpus() { return {"NVIDIA GeForce RTX 3060", "Intel Iris Xe Graphics"}; }

}  // namespace rm
