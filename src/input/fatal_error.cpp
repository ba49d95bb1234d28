#include "input/fatal_error.h"

namespace tavrok {

std::string fatal_report_line(const FatalError& error) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto address = static_cast<std::uint32_t>(error.site());
    std::string line = error.message();
    // The module name is padded with blanks to eight characters.
    line += " in module TAVROK   at address ";
    for (int shift = 28; shift >= 0; shift -= 4) {
        line += hex[(address >> shift) & 0xF];
        if (shift == 16) line += ':';
    }
    return line;
}

}  // namespace tavrok
