// The user's preferred UI languages, as the desktop states them (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), even where the system has no compiled locale for them.
#pragma once

#include <string>
#include <vector>

namespace orvanel {

// Language tags, most preferred first, in the web's form: "en-GB", "de", "fr-CA". The "C" and
// "POSIX" locales name no language and give an empty list.
std::vector<std::string> preferred_languages();

}  // namespace orvanel
