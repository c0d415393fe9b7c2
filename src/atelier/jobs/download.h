// The "download" job: stores a file from the web in a folder the user opened.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "atelier/atelier.h"

namespace orvanel::atelier {

// Bodies longer than this are refused, whatever the server declares.
inline constexpr std::uint64_t kMaxDownloadSize = 104'857'600;

// The time the job gives the response to arrive and each wait for more body data.
inline constexpr std::chrono::milliseconds kDownloadWait = std::chrono::seconds(60);

// The download job with its waits as a parameter; the "download" kind passes kDownloadWait.
std::string download_job(std::string_view request, const scope::FolderCheck& folder_allowed,
                         std::chrono::milliseconds wait, const JobProgress& progress = {});

// A response's media type from its Content-Type value: the part before any ";", trimmed and
// lower-cased; empty when there is no value or it holds a byte outside printable ASCII and tab.
std::string media_essence(const std::optional<std::string>& content_type);

}  // namespace orvanel::atelier
