// What the atomic writer's portable half (atomic_file.cpp) asks of each system
// (posix/atomic_file.cpp, windows/atomic_file.cpp) besides AtomicFile's own steps.
#pragma once

#include <expected>
#include <filesystem>

#include "system/descriptor.h"

namespace orvanel::system::atomic_steps {

// Holds the folder `folder` ("" is the current one) to write a file in it, or the system's
// error code.
std::expected<Descriptor, int> hold_folder(const std::filesystem::path& folder);

}  // namespace orvanel::system::atomic_steps
