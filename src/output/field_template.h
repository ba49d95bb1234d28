// Output templates: how every number the program shows, prints or writes becomes text.
//
// A template is a line of code page 437 text in which digit fields ("###", "##.##", ".##") stand
// for numbers and one-character fields ("!") for texts; every other character is copied unchanged.
// A digit field is rounded half away from zero on the 16-significant-digit decimal form of its
// value, and a value too wide for its field is marked with "%" and not cut.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavrok {

// One element of a template: a run of literal text or one field.
struct TemplateElement {
    enum class Kind : std::uint8_t { literal, digits, one_character };
    Kind kind = Kind::literal;
    std::uint8_t integer_places = 0;  // digit field: "#" before the point (P)
    std::uint8_t decimals = 0;        // digit field: "#" after the point (D)
    bool has_point = false;           // digit field: written with a decimal point
    std::string_view text;            // the element as written (points into the template text)
};

// A template, read once from its text. The text must outlive the template. The first
// `stored_elements` elements are kept here; a longer template keeps the rest unread, from `rest`
// on, and is read further while it is filled, so that neither reading nor filling allocates.
struct FieldTemplate {
    static constexpr std::size_t stored_elements = 32;
    std::string_view text;
    std::array<TemplateElement, stored_elements> elements{};
    std::size_t element_count = 0;  // elements held in `elements`
    std::size_t rest = 0;           // offset in `text` of the first element not held
    std::size_t field_count = 0;    // fields of the whole template
};

// Reads a template. A digit field is at most 24 characters wide: a longer run of "#" is read as
// several fields, a new one starting where the 24th character ends the previous one. A "." that
// is not followed by "#" is literal text.
FieldTemplate make_template(std::string_view text);

// One value for a field: a number for a digit field, a text for a one-character field.
struct FieldValue {
    double number = 0;
    std::string_view text;
    bool is_text = false;
};
inline FieldValue number_value(double x) {
    return FieldValue{x, {}, false};
}
inline FieldValue text_value(std::string_view s) {
    return FieldValue{0, s, true};
}

// Appends the filled template to `out`. `values` holds one value per field, in field order, each of
// its field's kind. Without overflow the text appended has exactly the template's length. Does not
// allocate when `out` already has the room. A field without a value (values too short) is filled
// as if given number_value(0) or an empty text; a digit field given a text shows its `number`, a
// one-character field given a number shows a blank.
void format_with_template(const FieldTemplate& tmpl, std::span<const FieldValue> values,
                          std::string& out);

// Convenience for one-off uses (echoes, screen values): returns the filled template.
std::string format_with_template(std::string_view tmpl, std::span<const FieldValue> values);

// x rounded to the nearest whole number, a half going to the even neighbour (19.5 -> 20,
// 20.5 -> 20, -2.5 -> -2). Defined for -32768 to 32767; beyond that the result stays at the nearer
// end of that range, and a NaN gives 0.
std::int16_t round_to_whole(double x);

}  // namespace tavrok
