// Domain to ASCII. Non-ASCII domains go through UTS 46 processing with the settings browsers use:
// non-transitional, joiner and bidi checks on, hyphen and DNS length checks off, no STD3 rules.
#include <unicode/uidna.h>

#include <array>

#include "base/url_parts.h"

namespace orvanel {
namespace {

bool is_ascii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

const UIDNA* uts46() {
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                            UIDNA_NONTRANSITIONAL_TO_ASCII |
                                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                        &status);
        return U_SUCCESS(status) ? opened : nullptr;
    }();
    return idna;
}

// The errors that the browser settings turn off: CheckHyphens and VerifyDnsLength are false.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

std::expected<std::string, UrlFailure> domain_to_ascii(std::string_view domain) {
    // Browsers leave ASCII domains to DNS: they are lower-cased, not checked as IDNA, even with
    // "xn--" labels.
    if (is_ascii(domain)) {
        std::string out(domain);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        return out;
    }
    const UIDNA* idna = uts46();
    if (!idna) return std::unexpected("IDNA unavailable");
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = uidna_nameToASCII_UTF8(
            idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
            static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) {
            return std::unexpected("invalid domain");
        }
        out.resize(static_cast<std::size_t>(length));
        if (out.empty()) return std::unexpected("empty host");
        return out;
    }
    return std::unexpected("invalid domain");
}

}  // namespace orvanel
