// The argument vector posix_spawn wants, pointing into the caller's strings.
#pragma once

#include <string>
#include <vector>

namespace orvanel::atelier {

// Valid as long as `program` and `arguments` are; ends with the null pointer exec needs.
inline std::vector<char*> spawn_arguments(const std::string& program,
                                          const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace orvanel::atelier
