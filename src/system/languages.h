// The user's preferred UI languages as the system states them.
#pragma once

#include <string>
#include <vector>

namespace orvanel::system {

// Most preferred first. On Linux the locale names the desktop's settings give (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), each followed by its shorter forms and "C" last ("de_CH", "it_IT.UTF-8",
// "C"); on Windows the user's preferred UI languages as tags ("de-CH", "en-US").
std::vector<std::string> desktop_language_names();

}  // namespace orvanel::system
