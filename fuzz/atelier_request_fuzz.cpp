// Every atelier request kind, up to its side effects: the first byte picks the command, the rest
// is the request text. The folder scope allows nothing and PATH and HOME name an empty folder, so
// no request gets as far as starting a program, touching a file or the network; each must answer
// one JSON object: detect's list of tools, or a boolean "ok" with, when false, its error words.
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "atelier/atelier.h"
#include "atelier/jobs/operations.h"
#include "base/json.h"

namespace {

void check_answer(const std::string& answer) {
    const orvanel::Json parsed = orvanel::parse_or_null(answer);
    const auto* ok = orvanel::member_of_type(parsed, "ok", orvanel::Json::value_t::boolean);
    if (ok == nullptr) {
        if (orvanel::member_of_type(parsed, "tools", orvanel::Json::value_t::array) == nullptr)
            std::abort();
        return;
    }
    if (!ok->get<bool>() && orvanel::string_member(parsed, "error") == nullptr)
        std::abort();
}

// The relay as the window runs it: on the shared pool, its answer awaited here.
std::string relay_answer(std::string_view request,
                         const orvanel::scope::FolderCheck& folder_allowed) {
    std::promise<std::string> answer;
    auto future = answer.get_future();
    if (!orvanel::atelier::run_command(
            "atelier_relay", std::string(request), folder_allowed,
            [&answer](std::string text) { answer.set_value(std::move(text)); }))
        std::abort();
    return future.get();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("orvanel-fuzz-empty-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    setenv("PATH", empty.c_str(), 1);
    setenv("HOME", empty.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static constexpr std::string_view kKinds[] = {"detect", "install", "open", "convert",
                                                  "download"};
    const std::string_view request(reinterpret_cast<const char*>(data) + 1, size - 1);
    const orvanel::scope::FolderCheck nothing = [](const std::filesystem::path&) { return false; };
    const std::size_t pick = data[0] % 7;
    if (pick < 5)
        check_answer(orvanel::atelier::run_job(kKinds[pick], request, false, nothing));
    else if (pick == 5)
        check_answer(relay_answer(request, nothing));
    else
        check_answer(orvanel::atelier::run_job("download", request, true, nothing));
    return 0;
}
