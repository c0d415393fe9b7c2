#include "system/kept_output.h"

#include <algorithm>

namespace orvanel::system {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

void KeptOutput::add(std::string_view bytes) {
    while (!bytes.empty()) {
        const bool blank = is_blank(bytes.front());
        const auto* const run_end = std::find_if(bytes.begin(), bytes.end(),
                                                 [blank](char c) { return is_blank(c) != blank; });
        const auto length = static_cast<std::size_t>(run_end - bytes.begin());
        if (blank) {
            const std::size_t room = kKeptBlankRun - std::min(blank_run_, kKeptBlankRun);
            keep(bytes.substr(0, std::min(length, room)));
            blank_run_ += length;
        } else {
            keep(bytes.substr(0, length));
            blank_run_ = 0;
        }
        bytes.remove_prefix(length);
    }
}

void KeptOutput::keep(std::string_view bytes) {
    const std::size_t to_head = std::min(bytes.size(), kKeptHead - head_.size());
    head_.append(bytes.substr(0, to_head));
    bytes.remove_prefix(to_head);
    if (bytes.empty())
        return;
    tail_.append(bytes);
    // Dropping in steps of at least kKeptTail costs each byte one move at most.
    if (tail_.size() > 2 * kKeptTail) {
        // Moving the cut past UTF-8 continuation bytes can leave slightly less than kKeptTail.
        std::size_t cut = tail_.size() - kKeptTail;
        while (cut < tail_.size() && is_continuation(tail_[cut]))
            ++cut;
        tail_.erase(0, cut);
    }
}

std::string KeptOutput::take() && {
    head_.append(tail_);
    return std::move(head_);
}

}  // namespace orvanel::system
