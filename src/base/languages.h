// The user's preferred UI languages, as the desktop states them (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), even where the system has no compiled locale for them: in two forms, one
// for each reader.
#pragma once

#include <string>
#include <vector>

namespace orvanel {

// Language tags, most preferred first, in the web's form: "en-GB", "de", "fr-CA". The "C" and
// "POSIX" locales name no language and give an empty list.
std::vector<std::string> preferred_languages();

// The locale names as the settings spell them, most preferred first: LANGUAGE's entries, else the
// first of LC_ALL, LC_MESSAGES and LANG that is set, each followed by its shorter forms, and "C"
// last ("de_CH", "it_IT.UTF-8", "C"). The restart prompt reads the first one's first two letters.
std::vector<std::string> locale_language_names();

}  // namespace orvanel
