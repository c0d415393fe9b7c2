// What the restart prompt says, in the user's language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "update/update.h"

namespace orvanel::update {

// The question for a release: the message with its version, and the password note when the
// install goes through the system's package manager.
PromptQuestion prompt_question(const PromptTexts& texts, std::string_view version,
                               PackageKind kind);

}  // namespace orvanel::update
