// Values fixed when a copy of the program is built; nothing here is read at run time.
#pragma once

#include <string_view>

namespace orvanel::shell {

struct BuildSettings {
    std::string_view shell_origin;      // OV_SHELL_ORIGIN: the site the window shows
    bool mock_capture_devices = false;  // test copies only: fake microphone and camera
    // The development copy: the origin came from its argument, the web inspector is on, the
    // title says so, its data and single instance are its own, and it checks for no update.
    bool development = false;
};

// The settings compiled into this executable (one generated definition per executable).
const BuildSettings& build_settings();

}  // namespace orvanel::shell
