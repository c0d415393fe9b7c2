// Case mapping with the system's invariant locale, and IDNA through the ICU that Windows 10
// carries (icu.dll, or icuuc.dll on older releases), loaded when first needed. Without it a
// non-ASCII name is refused: IdnToAscii follows an older IDNA and gives wrong forms for names
// that browsers read otherwise, so it is no stand-in.
#include <windows.h>

#include <cstdint>

#include "system/unicode.h"
#include "system/windows/wide_text.h"

namespace orvanel::system {
namespace {

std::wstring lower_wide(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), size,
                                       nullptr, 0, nullptr, nullptr, 0);
    std::wstring lowered(static_cast<std::size_t>(length), L'\0');
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), size, lowered.data(),
                    length, nullptr, nullptr, 0);
    return lowered;
}

// ICU's C interface as its headers define it (uidna.h, utypes.h): these values are part of its
// stable ABI.
using UErrorCode = int;
constexpr UErrorCode kBufferOverflow = 15;  // U_BUFFER_OVERFLOW_ERROR
struct UIDNAInfo {
    std::int16_t size;
    std::int8_t is_transitional_different;
    std::int8_t reserved_b3;
    std::uint32_t errors;
    std::int32_t reserved_i2;
    std::int32_t reserved_i3;
};
constexpr std::uint32_t kCheckBidi = 4, kCheckContextJ = 8, kNontransitionalToAscii = 0x10,
                        kNontransitionalToUnicode = 0x20;
// UIDNA_ERROR_EMPTY_LABEL, _LABEL_TOO_LONG, _DOMAIN_NAME_TOO_LONG, _LEADING_HYPHEN,
// _TRAILING_HYPHEN, _HYPHEN_3_4: the checks that the browser settings turn off.
constexpr std::uint32_t kIgnoredErrors = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20;

struct Icu {
    using Open = void* (*)(std::uint32_t options, UErrorCode* status);
    using ToAscii = std::int32_t (*)(const void* idna, const char* name, std::int32_t length,
                                     char* dest, std::int32_t capacity, UIDNAInfo* info,
                                     UErrorCode* status);
    ToAscii to_ascii = nullptr;
    void* idna = nullptr;
};

// A function of a loaded library; void (*)() is the type every function pointer may pass through.
template <class Function>
Function symbol(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

const Icu& icu() {
    static const Icu loaded = [] {
        Icu found;
        for (const wchar_t* name : {L"icu.dll", L"icuuc.dll"}) {
            const HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (module == nullptr)
                continue;
            const auto open = symbol<Icu::Open>(module, "uidna_openUTS46");
            const auto to_ascii = symbol<Icu::ToAscii>(module, "uidna_nameToASCII_UTF8");
            UErrorCode status = 0;
            void* idna = open == nullptr
                             ? nullptr
                             : open(kCheckBidi | kCheckContextJ | kNontransitionalToAscii |
                                        kNontransitionalToUnicode,
                                    &status);
            if (to_ascii != nullptr && idna != nullptr && status <= 0) {
                found.to_ascii = to_ascii;
                found.idna = idna;
                return found;
            }
            ::FreeLibrary(module);
        }
        return found;
    }();
    return loaded;
}

}  // namespace

std::string lower_case_utf8(std::string_view valid) {
    return utf8_from_wide(lower_wide(wide_from_utf8(valid)));
}

char32_t lower_case_scalar(char32_t c) {
    std::wstring wide;
    if (c < 0x10000) {
        wide.push_back(static_cast<wchar_t>(c));
    } else {
        wide.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
        wide.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    const std::wstring lowered = lower_wide(wide);
    if (lowered.size() == 1 && (lowered[0] < 0xD800 || lowered[0] > 0xDFFF))
        return lowered[0];
    if (lowered.size() == 2 && lowered[0] >= 0xD800 && lowered[0] < 0xDC00)
        return 0x10000 + ((static_cast<char32_t>(lowered[0]) - 0xD800) << 10) +
               (static_cast<char32_t>(lowered[1]) - 0xDC00);
    return c;
}

std::expected<std::string, IdnaFailure> uts46_to_ascii(std::string_view domain) {
    const Icu& library = icu();
    if (library.to_ascii == nullptr)
        return std::unexpected(IdnaFailure::unavailable);
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = 0;
        UIDNAInfo info{sizeof(UIDNAInfo), 0, 0, 0, 0, 0};
        const std::int32_t length =
            library.to_ascii(library.idna, domain.data(), static_cast<std::int32_t>(domain.size()),
                             out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
        if (status == kBufferOverflow) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (status > 0 || (info.errors & ~kIgnoredErrors) != 0)
            return std::unexpected(IdnaFailure::invalid);
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::unexpected(IdnaFailure::invalid);
}

}  // namespace orvanel::system
