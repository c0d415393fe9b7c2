// An atelier command's answer, run as the window runs it (on the shared pool) and waited for on
// the test's thread.
#pragma once

#include <future>
#include <string>
#include <string_view>

#include "atelier/atelier.h"

namespace orvanel::test {

inline std::string atelier_answer(std::string_view command, std::string request,
                                  scope::FolderCheck folder_allowed = nullptr) {
    std::promise<std::string> answer;
    auto future = answer.get_future();
    if (!atelier::run_command(command, std::move(request), std::move(folder_allowed),
                              [&answer](std::string text) { answer.set_value(std::move(text)); }))
        return "no such command";
    return future.get();
}

}  // namespace orvanel::test
