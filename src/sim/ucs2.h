// Texts in the "UCS2" character set of +CSCS: UTF-16 code units, four
// hexadecimal digits each, the modem's own texts being UTF-8.
#ifndef KOVRA_SIM_UCS2_H
#define KOVRA_SIM_UCS2_H

#include <optional>
#include <string>
#include <string_view>

namespace kovra::sim {

// A character beyond the basic plane takes two units; a byte that is not
// UTF-8 becomes U+FFFD.
std::string toUcs2Hex(std::string_view utf8);

// None when the text is not whole units of hexadecimal digits, or a
// surrogate stands without its partner.
std::optional<std::string> fromUcs2Hex(std::string_view hex);

// Characters, not bytes: what a text field's length limit counts.
size_t utf8Length(std::string_view utf8);

}  // namespace kovra::sim

#endif
