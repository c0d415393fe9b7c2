/*
 * Reads the process's environment and prepares the one for the programs it starts.
 * set_for_this_process_only sets a variable and notes its name in a shared list;
 * environment_for_programs copies environ without the noted names. The mutex covers that list, not
 * environ.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "system/environment.h"

extern char** environ;

namespace orvanel::system {
namespace {

struct OwnVariables {
    std::mutex guard;
    std::vector<std::string> names;
};

OwnVariables& own_variables() {
    static OwnVariables variables;
    return variables;
}

// True when `entry` ("NAME=value") sets one of `names`.
bool sets_one_of(const char* entry, const std::vector<std::string>& names) {
    return std::ranges::any_of(names, [entry](const std::string& name) {
        // The '=' must follow directly, or the name "PATH" would also match "PATHEXT=x".
        return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
    });
}

}  // namespace

std::optional<std::string> environment_value(const char* name) {
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

void set_for_this_process_only(const char* name, const char* value) {
    // A variable that is already set keeps its value and is not noted, so started programs still
    // inherit it.
    if (std::getenv(name) != nullptr)
        return;
    ::setenv(name, value, 0);
    OwnVariables& own = own_variables();
    const std::lock_guard lock(own.guard);
    own.names.emplace_back(name);
}

std::vector<std::string> variables_for_this_process_only() {
    OwnVariables& own = own_variables();
    const std::lock_guard lock(own.guard);
    return own.names;
}

std::vector<std::string> environment_for_programs() {
    const std::vector<std::string> own = variables_for_this_process_only();
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!sets_one_of(*entry, own))
            entries.emplace_back(*entry);
    return entries;
}

// Leaves out argv[0]; with argc 0 both ends are argv and the result is empty.
std::vector<std::string> program_arguments(int argc, char** argv) {
    // The range's two ends, not a list of two: braces would read as the latter.
    return std::vector<std::string>(  // NOLINT(modernize-return-braced-init-list)
        argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace orvanel::system
