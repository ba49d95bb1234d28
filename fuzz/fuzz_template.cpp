// Fuzz target for the output templates.
//
// Input: byte 0 is the length L of a template text, the next L bytes (as many as there are) are
// that text, and the rest are doubles, 8 bytes each in the machine's order (a short tail is padded
// with zero bytes), any bit pattern. The doubles fill the program's own templates and the template
// read from the input; every digit field is also checked on its own:
// - the fast path, when it takes a value, writes what the exact rule writes, and the combined
//   entry point agrees with the exact rule;
// - a field that does not overflow is exactly as wide as the field, laid out as blanks, sign,
//   digits, point and decimals, and reads back as the value within half its last place;
// - an overflowing field starts with "%" and is at most 7 characters longer than the field;
// - a filled template is the concatenation of its elements' texts, and both overloads agree.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "output/field_template.h"
#include "output/field_template_detail.h"

namespace {

using tavrok::FieldTemplate;
using tavrok::FieldValue;
using tavrok::TemplateElement;

void require(bool ok, const char* what, std::string_view detail = {}) {
    if (ok) return;
    std::fputs("fuzz_template: ", stderr);
    std::fputs(what, stderr);
    std::fputs(" [", stderr);
    if (!detail.empty()) std::fwrite(detail.data(), 1, detail.size(), stderr);
    std::fputs("]\n", stderr);
    std::abort();
}

// The program's templates.
constexpr std::string_view program_templates[] = {
    "##\xF8 ##.##'N      ",
    "#\xF8 ##.##'       ",
    " #####.##N",
    " #####.##E",
    " ######E",
    "#######N",
    "##.#\xF8!",
    "##\xF8##.##'N  #\xF8##.##'!  #####.##N,  #####.##E  ######E,#######N  ##.#\xF8! of True",
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads "[-]ddd[.ddd]" (either part of the digits may be empty); false if it is not that form.
bool read_plain_number(std::string_view s, int decimals, bool has_point, double& value) {
    std::string normal;
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') normal += s[i++];
    const std::size_t digits_start = i;
    while (i < s.size() && is_digit(s[i]))
        ++i;
    normal += i == digits_start ? std::string("0")
                                : std::string(s.substr(digits_start, i - digits_start));
    if (has_point) {
        if (i >= s.size() || s[i] != '.') return false;
        const std::size_t decimals_start = ++i;
        while (i < s.size() && is_digit(s[i]))
            ++i;
        if (static_cast<int>(i - decimals_start) != decimals) return false;
        normal += s.substr(decimals_start - 1, i - decimals_start + 1);
    }
    if (i != s.size()) return false;
    const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    return result.ec == std::errc() && result.ptr == normal.data() + normal.size();
}

// Checks one digit field's text for x; appends it to `out` as format_with_template would.
void check_field(double x, int places, int decimals, bool has_point, std::string& out) {
    std::string exact;
    tavrok::append_digit_field_exact(x, places, decimals, has_point, exact);
    std::string fast;
    const bool took = tavrok::append_digit_field_fast(x, places, decimals, has_point, fast);
    require(took ? fast == exact : fast.empty(), "fast path differs from exact rule", exact);
    std::string both;
    tavrok::append_digit_field(x, places, decimals, has_point, both);
    require(both == exact, "combined path differs from exact rule", exact);

    const std::size_t width = static_cast<std::size_t>(places + (has_point ? 1 + decimals : 0));
    if (exact.empty() || exact[0] != '%') {
        require(exact.size() == width, "field text of the wrong width", exact);
        require(std::isfinite(x), "a non-finite value without the mark", exact);
        const std::size_t start = exact.find_first_not_of(' ');
        require(start != std::string::npos, "a field of blanks only", exact);
        double shown = 0;
        require(
            read_plain_number(std::string_view(exact).substr(start), decimals, has_point, shown),
            "field text is not a number", exact);
        const double tolerance =
            0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + 2e-15 * std::fabs(x);
        require(std::fabs(shown - x) <= tolerance, "field text is not the value", exact);
        require(std::signbit(shown) == (x < 0), "field text has the wrong sign", exact);
    } else {
        require(exact.size() > width && exact.size() <= width + 7, "overflow text too long", exact);
        const std::size_t exponent = exact.find('D');
        if (exponent == std::string::npos && exact.find('#') == std::string::npos) {
            // Overflow by 1 to 4: the number without blanks, wider than the field.
            double shown = 0;
            require(
                read_plain_number(std::string_view(exact).substr(1), decimals, has_point, shown),
                "overflow text is not a number", exact);
            const double tolerance =
                0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + 2e-15 * std::fabs(x);
            require(std::fabs(shown - x) <= tolerance, "overflow text is not the value", exact);
        } else if (exponent != std::string::npos) {
            require(exponent + 4 == exact.size(), "exponent not of two places", exact);
            require(exact[exponent + 1] == '+' || exact[exponent + 1] == '-', "exponent sign",
                    exact);
        }
    }
    out += exact;
}

// A text value for the i-th field, taken from the input: empty, one or two bytes.
std::string_view text_for(std::size_t i, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    const std::size_t at = (i * 7) % size;
    const std::size_t length = std::min<std::size_t>(data[at] % 3, size - at);
    return {reinterpret_cast<const char*>(data + at), length};
}

void check_template(std::string_view text, const std::vector<double>& numbers,
                    const std::uint8_t* data, std::size_t size) {
    const FieldTemplate t = tavrok::make_template(text);

    // The values: numbers to digit fields, texts to one-character fields, in field order. The
    // expected text is built element by element.
    std::vector<FieldValue> values;
    std::string expected;
    std::size_t digit_fields = 0;
    std::size_t read = 0;
    std::size_t field = 0;
    const auto visit = [&](const TemplateElement& e) {
        require(e.text.size() >= 1 && e.text.data() == text.data() + read, "elements not in order");
        read += e.text.size();
        switch (e.kind) {
            case TemplateElement::Kind::literal:
                for (std::size_t i = 0; i < e.text.size(); ++i) {
                    const char c = e.text[i];
                    require(c != '#' && c != '!', "field character in literal text", e.text);
                    if (c == '.') {
                        const std::size_t next =
                            static_cast<std::size_t>(e.text.data() - text.data()) + i + 1;
                        require(next >= text.size() || text[next] != '#', "'.#' in literal text",
                                e.text);
                    }
                }
                expected += e.text;
                break;
            case TemplateElement::Kind::one_character: {
                require(e.text == "!", "one-character field not '!'", e.text);
                const std::string_view s = text_for(field++, data, size);
                values.push_back(tavrok::text_value(s));
                expected += s.empty() ? ' ' : s[0];
                break;
            }
            case TemplateElement::Kind::digits: {
                std::string shape(e.integer_places, '#');
                if (e.has_point) shape += "." + std::string(e.decimals, '#');
                require(e.text == shape && shape.size() <= 24 &&
                            (e.integer_places > 0 || e.has_point) &&
                            (!e.has_point || e.decimals > 0),
                        "digit field misread", e.text);
                const double x = numbers.empty() ? 0.0 : numbers[field % numbers.size()];
                ++field;
                ++digit_fields;
                values.push_back(tavrok::number_value(x));
                check_field(x, e.integer_places, e.decimals, e.has_point, expected);
                break;
            }
        }
    };
    // Walk the elements the way filling does: those held, then the rest of the text.
    for (std::size_t i = 0; i < t.element_count; ++i) {
        visit(t.elements[i]);
    }
    require(read == t.rest, "rest does not follow the held elements");
    for (std::size_t i = t.rest; i < text.size();) {
        const FieldTemplate tail = tavrok::make_template(text.substr(i));
        require(tail.element_count >= 1, "no element read");
        // The tail re-read from here must hold the same first element as filling reads.
        TemplateElement e = tail.elements[0];
        visit(e);
        i += e.text.size();
    }
    require(read == text.size(), "elements do not cover the template");
    require(field == t.field_count, "field count wrong");

    std::string out;
    out.reserve(text.size() + 8 * digit_fields + 1);
    out = "<";
    tavrok::format_with_template(t, values, out);
    require(out.substr(1) == expected, "filled template differs from its elements", out);
    require(tavrok::format_with_template(text, values) == expected, "overloads differ", out);
    require(expected.size() >= text.size() && expected.size() <= text.size() + 7 * digit_fields,
            "filled template of a wrong length", expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t length = std::min<std::size_t>(data[0], size - 1);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), length);
    std::vector<double> numbers;
    for (std::size_t at = 1 + length; at < size; at += 8) {
        std::uint8_t bytes[8] = {};
        std::memcpy(bytes, data + at, std::min<std::size_t>(8, size - at));
        double x = 0;
        std::memcpy(&x, bytes, 8);
        numbers.push_back(x);
    }
    if (numbers.size() > 64) numbers.resize(64);

    for (const std::string_view program : program_templates) {
        check_template(program, numbers, data, size);
    }
    check_template(text, numbers, data, size);

    // Every double in every digit field shape of the program, with and without its sign.
    static constexpr int shapes[][2] = {{2, 0}, {2, 2}, {1, 0}, {5, 2},
                                        {6, 0}, {7, 0}, {2, 1}, {0, 2}};
    std::string sink;
    for (const double x : numbers) {
        for (const auto& s : shapes) {
            sink.clear();
            check_field(x, s[0], s[1], s[1] > 0, sink);
            sink.clear();
            check_field(-x, s[0], s[1], s[1] > 0, sink);
        }
    }
    return 0;
}
