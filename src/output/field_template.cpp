#include "output/field_template.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "output/field_template_detail.h"

namespace tavrok {
namespace {

constexpr int max_field_width = 24;

// The longest text one digit field can produce: with an overflow of 1 to 4 positions "%", at most
// P + 4 sign and integer positions, the point and D decimals (30 characters at most); in the
// exponent form two "%", a sign, the mantissa's P - 1 (or 1) digits, the point, D decimals and
// "D+dd" (31 at most).
constexpr int max_digit_text = 40;

// A decimal number: the significant digits digits[0..count) (no leading or trailing zero), the
// first of them at the place 10^exponent. No digits at all is zero.
struct Decimal {
    char digits[24];
    int count;
    int exponent;
};

// The 16-significant-digit decimal form of a finite a > 0, correctly rounded (a value halfway
// between two such forms may get either), trailing zeros dropped.
Decimal decimal_form(double a) {
    // "d.ddddddddddddddde+XX" (or e-XX, e+XXX): 16 digits and the exponent of the first.
    char text[32];
    const auto written =
        std::to_chars(text, text + sizeof text, a, std::chars_format::scientific, 15);
    Decimal d{};
    d.digits[0] = text[0];
    std::copy(text + 2, text + 17, d.digits + 1);
    d.count = 16;
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    const char* e = text + 18;  // the exponent's sign
    int exponent = 0;
    for (const char* p = e + 1; p < written.ptr; ++p) {
        exponent = exponent * 10 + (*p - '0');
    }
    d.exponent = *e == '-' ? -exponent : exponent;
    return d;
}

// `d` rounded half away from zero so that only its first `keep` significant digits remain, that
// is to the place 10^(exponent - keep + 1); `keep` may be 0 or negative. The result may be zero
// or gain a digit in front (9.96 to 10.0).
Decimal round_to_digits(const Decimal& d, int keep) {
    if (keep >= d.count) return d;
    Decimal r = d;
    if (keep < 0) {  // below a tenth of the last place kept
        r.count = 0;
        return r;
    }
    r.count = keep;
    if (d.digits[keep] < '5') {
        while (r.count > 0 && r.digits[r.count - 1] == '0')
            --r.count;
        return r;
    }
    int i = keep - 1;
    while (i >= 0 && r.digits[i] == '9')
        --i;      // the 9s become 0s and are dropped
    if (i < 0) {  // every digit kept was 9 (or none was kept)
        r.digits[0] = '1';
        r.count = 1;
        r.exponent = d.exponent + 1;
        return r;
    }
    ++r.digits[i];
    r.count = i + 1;
    return r;
}

// The digit of `d` at the place 10^place.
char digit_at(const Decimal& d, int place) {
    const int i = d.exponent - place;
    return i >= 0 && i < d.count ? d.digits[i] : '0';
}

char* fill(char* p, char c, int n) {
    for (int i = 0; i < n; ++i) {
        *p++ = c;
    }
    return p;
}

// Places a number with `whole` integer digits in a field of P integer positions: right-aligned
// behind blanks, the sign directly before the digits and, for a number below 1 that leaves a
// position free, a "0" before the point. A number wider than the field gets "%" and no blanks.
char* place_number(char* p, const Decimal& d, bool negative, int whole, int places, int decimals,
                   bool has_point) {
    const int width = whole + (negative ? 1 : 0);
    if (width <= places) {
        const bool leading_zero = whole == 0 && width < places;
        p = fill(p, ' ', places - width - (leading_zero ? 1 : 0));
        if (negative) *p++ = '-';
        if (leading_zero) *p++ = '0';
    } else {
        *p++ = '%';
        if (negative) *p++ = '-';
    }
    for (int place = whole - 1; place >= 0; --place) {
        *p++ = digit_at(d, place);
    }
    if (has_point) {
        *p++ = '.';
        for (int place = -1; place >= -decimals; --place) {
            *p++ = digit_at(d, place);
        }
    }
    return p;
}

// The exponent form of a value that overflows its field by 5 or more positions: a mantissa of m
// integer digits and the field's decimals, placed like a number, then "D", the exponent's sign and
// two digits, the tens digit being "%" from 100 on.
char* place_exponent_form(char* p, const Decimal& v, bool negative, int places, int decimals,
                          bool has_point) {
    int m = places - 1;
    if (places == 0)
        m = 0;
    else if (m == 0 && decimals == 0)
        m = 1;
    Decimal mantissa = round_to_digits(v, m + decimals);
    const int exponent = mantissa.exponent - (m - 1);
    mantissa.exponent = m - 1;
    *p++ = '%';
    p = place_number(p, mantissa, negative, m, places, decimals, has_point);
    *p++ = 'D';
    *p++ = exponent < 0 ? '-' : '+';
    const int size = std::abs(exponent);
    *p++ = size >= 100 ? '%' : static_cast<char>('0' + size / 10);
    *p++ = static_cast<char>('0' + size % 10);
    return p;
}

// The exact rule into `p`, which has room for max_digit_text characters; returns the end.
char* write_digit_field_exact(double x, int places, int decimals, bool has_point, char* p) {
    if (!std::isfinite(x)) {
        // No value of the program's own arithmetic is infinite or NaN; should one arrive, the
        // field shows the overflow mark followed by the field as written, the same for every
        // sign and payload: "%##.##".
        *p++ = '%';
        p = fill(p, '#', places);
        if (has_point) {
            *p++ = '.';
            p = fill(p, '#', decimals);
        }
        return p;
    }
    const bool negative = x < 0;  // a negative zero is shown as zero
    Decimal v{};                  // zero
    if (x != 0) v = decimal_form(std::fabs(x));
    const Decimal rounded = x != 0 ? round_to_digits(v, v.exponent + decimals + 1) : v;
    const int whole = rounded.count == 0 ? 0 : std::max(rounded.exponent + 1, 0);
    const int overflow = whole + (negative ? 1 : 0) - places;
    if (overflow >= 5) return place_exponent_form(p, v, negative, places, decimals, has_point);
    return place_number(p, rounded, negative, whole, places, decimals, has_point);
}

// The fast path into `p` (room for max_digit_text characters): returns the end, or nullptr when
// it cannot vouch for the result (field_template_detail.h says why it gives the exact rule's
// result when it does).
char* write_digit_field_fast(double x, int places, int decimals, bool has_point, char* out) {
    return fast_field::fill(x, places, decimals, has_point, out)
               ? out + fast_field::width(places, decimals, has_point)
               : nullptr;
}

char* write_digit_field(double x, int places, int decimals, bool has_point, char* p) {
    char* const end = write_digit_field_fast(x, places, decimals, has_point, p);
    return end != nullptr ? end : write_digit_field_exact(x, places, decimals, has_point, p);
}

bool is_field_start(std::string_view t, std::size_t i) {
    const char c = t[i];
    return c == '#' || c == '!' || (c == '.' && i + 1 < t.size() && t[i + 1] == '#');
}

// The element of `t` that starts at `start` (start < t.size()).
TemplateElement read_element(std::string_view t, std::size_t start) {
    TemplateElement e;
    std::size_t i = start;
    if (t[i] == '!') {
        e.kind = TemplateElement::Kind::one_character;
        ++i;
    } else if (is_field_start(t, i)) {
        e.kind = TemplateElement::Kind::digits;
        int places = 0;
        while (i < t.size() && t[i] == '#' && places < max_field_width) {
            ++places;
            ++i;
        }
        int decimals = 0;
        if (i + 1 < t.size() && t[i] == '.' && t[i + 1] == '#' && places + 2 <= max_field_width) {
            e.has_point = true;
            ++i;
            while (i < t.size() && t[i] == '#' && places + 1 + decimals < max_field_width) {
                ++decimals;
                ++i;
            }
        }
        e.integer_places = static_cast<std::uint8_t>(places);
        e.decimals = static_cast<std::uint8_t>(decimals);
    } else {
        ++i;
        while (i < t.size() && !is_field_start(t, i))
            ++i;
    }
    e.text = t.substr(start, i - start);
    return e;
}

// Collects a filled template in a buffer on the stack and hands it to the caller's text in few
// appends.
struct Filler {
    explicit Filler(std::string& text) : out(text) {}

    std::string& out;
    char buffer[256];
    char* p = buffer;

    void flush() {
        out.append(buffer, static_cast<std::size_t>(p - buffer));
        p = buffer;
    }
    std::size_t room() const { return static_cast<std::size_t>(buffer + sizeof buffer - p); }

    void add(const TemplateElement& e, const FieldValue& value) {
        switch (e.kind) {
            case TemplateElement::Kind::literal:
                if (e.text.size() > room()) {
                    flush();
                    if (e.text.size() > sizeof buffer) {
                        out.append(e.text);
                        return;
                    }
                }
                std::memcpy(p, e.text.data(), e.text.size());
                p += e.text.size();
                return;
            case TemplateElement::Kind::one_character:
                if (room() < 1) flush();
                *p++ = value.text.empty() ? ' ' : value.text.front();
                return;
            case TemplateElement::Kind::digits:
                if (room() < static_cast<std::size_t>(max_digit_text)) flush();
                p = write_digit_field(value.number, e.integer_places, e.decimals, e.has_point, p);
                return;
        }
    }
};

}  // namespace

void append_digit_field_exact(double x, int integer_places, int decimals, bool has_point,
                              std::string& out) {
    char text[max_digit_text];
    const char* const end = write_digit_field_exact(x, integer_places, decimals, has_point, text);
    out.append(text, static_cast<std::size_t>(end - text));
}

bool append_digit_field_fast(double x, int integer_places, int decimals, bool has_point,
                             std::string& out) {
    char text[max_digit_text];
    const char* const end = write_digit_field_fast(x, integer_places, decimals, has_point, text);
    if (end == nullptr) return false;
    out.append(text, static_cast<std::size_t>(end - text));
    return true;
}

void append_digit_field(double x, int integer_places, int decimals, bool has_point,
                        std::string& out) {
    char text[max_digit_text];
    const char* const end = write_digit_field(x, integer_places, decimals, has_point, text);
    out.append(text, static_cast<std::size_t>(end - text));
}

FieldTemplate make_template(std::string_view text) {
    FieldTemplate t;
    t.text = text;
    std::size_t i = 0;
    while (i < text.size()) {
        const TemplateElement e = read_element(text, i);
        if (e.kind != TemplateElement::Kind::literal) ++t.field_count;
        if (t.element_count < FieldTemplate::stored_elements) {
            t.elements[t.element_count++] = e;
            t.rest = i + e.text.size();
        }
        i += e.text.size();
    }
    return t;
}

void format_with_template(const FieldTemplate& tmpl, std::span<const FieldValue> values,
                          std::string& out) {
    static constexpr FieldValue no_value{};
    Filler filler(out);
    std::size_t next_value = 0;
    const auto value_for = [&](const TemplateElement& e) -> const FieldValue& {
        if (e.kind == TemplateElement::Kind::literal) return no_value;
        const std::size_t i = next_value++;
        return i < values.size() ? values[i] : no_value;
    };
    for (std::size_t i = 0; i < tmpl.element_count; ++i) {
        filler.add(tmpl.elements[i], value_for(tmpl.elements[i]));
    }
    for (std::size_t i = tmpl.rest; i < tmpl.text.size();) {
        const TemplateElement e = read_element(tmpl.text, i);
        filler.add(e, value_for(e));
        i += e.text.size();
    }
    filler.flush();
}

std::string format_with_template(std::string_view tmpl, std::span<const FieldValue> values) {
    std::string out;
    out.reserve(tmpl.size() + 16);
    format_with_template(make_template(tmpl), values, out);
    return out;
}

std::int16_t round_to_whole(double x) {
    if (std::isnan(x)) return 0;
    x = std::clamp(x, -32768.0, 32767.0);
    const double lower = std::floor(x);
    const double above = x - lower;  // exact in this range
    const bool odd = (static_cast<int>(lower) & 1) != 0;
    const double r = above > 0.5 || (above == 0.5 && odd) ? lower + 1 : lower;
    return static_cast<std::int16_t>(r);
}

}  // namespace tavrok
