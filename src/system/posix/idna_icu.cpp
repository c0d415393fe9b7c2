// IDNA on the ICU the program links with.
#include <unicode/uidna.h>

#include "system/unicode.h"

namespace orvanel::system {
namespace {

// Opens the ICU instance on the first call and keeps it for the life of the process. A failed
// opening is kept too: the null is stored, so each later call returns it without trying again.
const UIDNA* uts46() {
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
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

std::expected<std::string, IdnaFailure> uts46_to_ascii(std::string_view domain) {
    const UIDNA* idna = uts46();
    if (!idna)
        return std::unexpected(IdnaFailure::unavailable);
    // Only a first guess at the room needed: a domain of 5 bytes gets 5 * 4 + 64 = 84.
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                   out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU still returns the full length, so the second attempt has exactly
            // enough room. The missing terminator then is only a warning, which U_FAILURE lets
            // through.
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        // The status tells of a failed call, while faults in the domain itself are reported only
        // in info.errors, so both have to be looked at.
        if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0)
            return std::unexpected(IdnaFailure::invalid);
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::unexpected(IdnaFailure::invalid);
}

}  // namespace orvanel::system
