/*
 * Times the tries of a site that does not answer, decides whether an ended web process gets a
 * reload, and builds the local page shown in place of a failing one. The current wait and the time
 * of the last reload are kept between calls; the page depends on its arguments alone, whose texts
 * are escaped before they fill the template's marks.
 */
#include "shell/window/recovery_rules.h"

#include <algorithm>
#include <span>

namespace orvanel::shell {
namespace {

// Text for an HTML element or a quoted attribute.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

struct Mark {
    std::string_view name;
    std::string value;
};

// One pass over the template: a value that holds a mark's name stays as it is.
std::string filled(std::string_view page_template, std::span<const Mark> marks) {
    std::string page;
    page.reserve(page_template.size());
    for (std::size_t at = 0; at < page_template.size();) {
        const Mark* found = nullptr;
        // No mark's name begins another's, so at most one matches at a given place and the order
        // of the marks does not matter.
        for (const Mark& mark : marks) {
            if (page_template.substr(at).starts_with(mark.name)) {
                found = &mark;
            }
        }
        if (found) {
            page += found->value;
            at += found->name.size();
        } else {
            page += page_template[at++];
        }
    }
    return page;
}

}  // namespace

std::chrono::milliseconds RetryDelays::next() {
    const std::chrono::milliseconds now = next_;
    // Doubles after the current wait is taken: 2, 4, 8, 16 and 32 s, then 64 is cut to 60 s and
    // stays there until a reset.
    next_ = std::min(next_ * 2, kLongest);
    return now;
}

CrashReloads::Answer CrashReloads::on_end(Clock::time_point now) {
    // Time counts from the last reload, and an end that shows the page leaves it unchanged: after
    // a reload at 0 s, an end at 20 s shows the page, one at 31 s reloads again.
    if (reloaded_ && now - *reloaded_ < kTooSoon) {
        return Answer::show_stopped;
    }
    reloaded_ = now;
    return Answer::reload;
}

std::string recovery_page(std::string_view page_template, const WindowTexts& texts, Trouble trouble,
                          std::string_view address, std::string_view detail) {
    const bool stopped = trouble == Trouble::stopped;
    const Mark marks[] = {
        {"@LANG@", escaped(texts.language)},
        {"@TROUBLE@", stopped ? "stopped" : "unreachable"},
        {"@MESSAGE@", escaped(stopped ? texts.stopped : texts.unreachable)},
        {"@ACTION@", escaped(stopped ? texts.reload : texts.try_again)},
        {"@ADDRESS@", escaped(address)},
        {"@DETAIL@", escaped(detail)},
    };
    return filled(page_template, marks);
}

}  // namespace orvanel::shell
