// The user's locale, as far as the program follows it: the characters a terminal shows.
#pragma once

namespace tavrok {

// True when the user's locale (its LC_CTYPE) is UTF-8: a terminal then shows code page 437
// characters as their Unicode forms.
bool locale_is_utf8();

}  // namespace tavrok
