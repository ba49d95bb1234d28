// Output templates: digit fields, one-character fields, the listing line, round_to_whole, and the
// fast path of a digit field against its exact rule.
#include "output/field_template.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "output/field_template_detail.h"

namespace tavrok {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The degree sign, byte 0xF8, is written "\xF8", or "\370" where a hex digit follows it.

// The listing line's template, 78 characters.
constexpr std::string_view listing =
    "##\xF8##.##'N  #\xF8##.##'!  #####.##N,  #####.##E  ######E,#######N  ##.#\xF8! of True";

struct Case {
    std::string_view tmpl;
    std::vector<FieldValue> values;
    std::string_view expected;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    out << '"' << c.tmpl << "\" with";
    for (const FieldValue& v : c.values) {
        if (v.is_text) {
            out << " \"" << v.text << '"';
        } else {
            out << ' ' << v.number;
        }
    }
    return out;
}

// The template filled element by element with the exact rule alone for its digit fields.
std::string exact_only(const Case& c) {
    const FieldTemplate ft = make_template(c.tmpl);
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < ft.element_count; ++i) {
        const TemplateElement& e = ft.elements[i];
        if (e.kind == TemplateElement::Kind::literal) {
            out += e.text;
            continue;
        }
        const FieldValue v = next < c.values.size() ? c.values[next] : FieldValue{};
        ++next;
        if (e.kind == TemplateElement::Kind::one_character) {
            out += v.text.empty() ? ' ' : v.text.front();
        } else {
            append_digit_field_exact(v.number, e.integer_places, e.decimals, e.has_point, out);
        }
    }
    return out;
}

// Fills the template both ways: through the convenience overload and by appending to text that is
// already there.
void expect_case(const Case& c) {
    SCOPED_TRACE(testing::PrintToString(c));
    EXPECT_EQ("|" + format_with_template(c.tmpl, c.values) + "|",
              "|" + std::string(c.expected) + "|");
    std::string out = "<";
    format_with_template(make_template(c.tmpl), c.values, out);
    EXPECT_EQ(out, "<" + std::string(c.expected));
    EXPECT_EQ(exact_only(c), c.expected);
}

FieldValue n(double x) {
    return number_value(x);
}
FieldValue t(std::string_view s) {
    return text_value(s);
}

// The templates the program shows and lists its values with (the echoed latitude and longitude, FS
// and National Grid coordinates, the north angle with its side), then the "0" before the point and
// overflow in short fields.
TEST(FieldTemplate, TheProgramsTemplates) {
    const Case cases[] = {
        {"##\xF8 ##.##'N      ", {n(51), n(30.25)}, "51\xF8 30.25'N      "},
        {"##\xF8 ##.##'N      ", {n(49), n(0.5)}, "49\xF8  0.50'N      "},
        {"##\xF8 ##.##'N      ", {n(52), n(59.996)}, "52\xF8 60.00'N      "},
        {"##\xF8 ##.##'N      ", {n(51), n(1.005)}, "51\xF8  1.01'N      "},
        {"##\xF8 ##.##'N      ", {n(51), n(0.125)}, "51\xF8  0.13'N      "},
        {"#\xF8 ##.##'       ", {n(1), n(30.5)}, "1\xF8 30.50'       "},
        {"#\xF8 ##.##'       ", {n(0), n(5.125)}, "0\xF8  5.13'       "},
        {"#\xF8 ##.##'       ", {n(12), n(0)}, "%12\xF8  0.00'       "},
        {" #####.##N", {n(12345.678)}, " 12345.68N"},
        {" #####.##N", {n(512.5)}, "   512.50N"},
        {" #####.##N", {n(-1234.5)}, " -1234.50N"},
        {" #####.##N", {n(0)}, "     0.00N"},
        {" #####.##N", {n(-0.0)}, "     0.00N"},
        {" #####.##N", {n(0.004)}, "     0.00N"},
        {" #####.##N", {n(-0.004)}, "    -0.00N"},
        {" #####.##N", {n(123456.7)}, " %123456.70N"},
        {" #####.##E", {n(2.675)}, "     2.68E"},
        {" #####.##E", {n(-0.5)}, "    -0.50E"},
        {" #####.##E", {n(-99999.995)}, " %-100000.00E"},
        {" ######E", {n(530000.4)}, " 530000E"},
        {" ######E", {n(-12345)}, " -12345E"},
        {" ######E", {n(2.5)}, "      3E"},
        {" ######E", {n(-2.5)}, "     -3E"},
        {" ######E", {n(0.4)}, "      0E"},
        {" ######E", {n(1234567)}, " %1234567E"},
        {" ######E", {n(-100000)}, " %-100000E"},
        {" ######E", {n(12345678901)}, " % 12346D+06E"},
        {"#######N", {n(180000.5)}, " 180001N"},
        {"#######N", {n(99999999)}, "%99999999N"},
        {"##.#\xF8!", {n(1.25), t("W")}, " 1.3\xF8W"},
        {"##.#\xF8!", {n(0.05), t("W")}, " 0.1\xF8W"},
        {"##.#\xF8!", {n(0.04), t("E")}, " 0.0\370E"},
        {"##.#\xF8!", {n(0), t(" ")}, " 0.0\xF8 "},
        {"##.#\xF8!", {n(3), t("")}, " 3.0\xF8 "},
        {"##.#\xF8!", {n(99.96), t("E")}, "%100.0\370E"},
        // The "0" before the point only while a position is free.
        {"#.##", {n(-0.5)}, "-.50"},
        {"#.##", {n(0.5)}, "0.50"},
        {"##.##", {n(-0.5)}, "-0.50"},
        // Overflow by 1 to 4 positions: the number without blanks.
        {"##", {n(-10)}, "%-10"},
        {"##", {n(99.5)}, "%100"},
        {"##", {n(999999)}, "%999999"},
        {"##.##", {n(-999.995)}, "%-1000.00"},
    };
    for (const Case& c : cases) {
        expect_case(c);
    }
}

TEST(FieldTemplate, ListingLines) {
    const std::vector<FieldValue> first = {n(51),       n(30.5),      n(1),         n(7.25),
                                           t("W"),      n(12345.678), n(23456.789), n(530123.4),
                                           n(180456.7), n(1.44),      t("W")};
    const std::string line1 = format_with_template(listing, first);
    EXPECT_EQ(line1,
              "51\37030.50'N  1\xF8 7.25'W  12345.68N,  23456.79E  530123E, 180457N   1.4\xF8W"
              " of True");
    EXPECT_EQ(line1.size(), 78u);

    const std::vector<FieldValue> second = {n(49),  n(0),     n(10),    n(0), t("W"), n(-123.456),
                                            n(0.5), n(-1234), n(60000), n(0), t(" ")};
    const std::string line2 = format_with_template(listing, second);
    EXPECT_EQ(line2,
              "49\xF8 0.00'N  %10\xF8 0.00'W   -123.46N,      0.50E   -1234E,  60000N   0.0\xF8 "
              " of True");
    EXPECT_EQ(line2.size(), 80u);
}

TEST(FieldTemplate, ExponentForm) {
    const Case cases[] = {
        {" ######E", {n(12345678901)}, " % 12346D+06E"},
        {" ######E", {n(-12345678901)}, " %-12346D+06E"},
        {"#", {n(-12345)}, "%%-1D+04"},
        {"#", {n(123456)}, "%1D+05"},
        {"#", {n(-99999)}, "%%-1D+05"},  // the mantissa carries into the exponent
        {"######", {n(99999999999)}, "% 10000D+07"},
        // Overflow by exactly 5 takes the exponent form, by 4 not.
        {"##", {n(1234567)}, "% 1D+06"},
        {"##", {n(123456)}, "%123456"},
        {"##.#", {n(1234567.8)}, "% 1.2D+06"},
        {"##.#", {n(-1234567.8)}, "%-1.2D+06"},
        {"##.#", {n(123456.7)}, "%123456.7"},
        // The mantissa is rounded from the decimal form, not from the field's rounding.
        {"###", {n(12499999.5)}, "% 12D+06"},
        // Three-digit exponents: "%" for the tens digit.
        {"#", {n(1e300)}, "%1D+%0"},
        {" ######E", {n(-1.5e200)}, " %-15000D+%6E"},
        {"#######", {n(1.7976931348623157e308)}, "% 179769D+%3"},
        // Fields without integer positions, and with one before the point.
        {".##", {n(12345.6)}, "%.12D+05"},
        {".##", {n(-12345.6)}, "%%-.12D+05"},
        {"#.##", {n(123456)}, "%0.12D+06"},
        {"#.##", {n(-123456)}, "%-.12D+06"},
    };
    for (const Case& c : cases) {
        expect_case(c);
    }
}

TEST(FieldTemplate, FieldsWithoutIntegerPlacesAndOnePlace) {
    const Case cases[] = {
        {".##", {n(0.5)}, ".50"},
        {".##", {n(0)}, ".00"},
        {".##", {n(0.004)}, ".00"},
        {".##", {n(0.125)}, ".13"},
        {".##", {n(-0.5)}, "%-.50"},
        {".##", {n(-0.004)}, "%-.00"},
        {".##", {n(0.996)}, "%1.00"},
        {".##", {n(12.345)}, "%12.35"},
        {".##", {n(4.9406564584124654e-324)}, ".00"},
        {".##", {n(-4.9406564584124654e-324)}, "%-.00"},
        {"[.#]", {n(0.95)}, "[%1.0]"},
        {"#", {n(0)}, "0"},
        {"#", {n(0.4)}, "0"},
        {"#", {n(5)}, "5"},
        {"#", {n(-0.4)}, "-"},
        {"#", {n(-0.5)}, "%-1"},
        {"#", {n(9.5)}, "%10"},
        {"#", {n(-1)}, "%-1"},
    };
    for (const Case& c : cases) {
        expect_case(c);
    }
}

TEST(FieldTemplate, RoundsTheDecimalFormNotTheStoredDouble) {
    const Case cases[] = {
        {"#.##", {n(2.675)}, "2.68"},  // stored slightly below the half
        {"#.##", {n(1.005)}, "1.01"},  // likewise
        {"#.##", {n(1.015)}, "1.02"},
        {".##", {n(0.125)}, ".13"},  // exact half, not to the even neighbour
        {"#.#", {n(1.25)}, "1.3"},
        {"#.#", {n(0.35)}, "0.4"},
        {"#", {n(0.5)}, "1"},
        {"##", {n(4.5)}, " 5"},
        {"######", {n(0.49999999999999994)}, "     0"},  // its decimal form is below the half
        {"##.##", {n(99.995)}, "%100.00"},
        {"###.##", {n(99.995)}, "100.00"},
        {"##.##", {n(9.995)}, " 9.99"},  // its decimal form is 9.994999999999999
        {"#.##", {n(0.005)}, "0.01"},
        {"#.##", {n(0.00499999999999999)}, "0.00"},
        // 1 + 1/65536 lies halfway between two 16-digit forms; both give the same field.
        {"#.####", {n(1 + 1.0 / 65536)}, "1.0000"},
    };
    for (const Case& c : cases) {
        expect_case(c);
    }
}

TEST(FieldTemplate, OneCharacterFieldsAndMissingValues) {
    const Case cases[] = {
        {"(!)", {t("West")}, "(W)"},
        {"(!)", {t("")}, "( )"},
        {"(!)", {n(5)}, "( )"},      // a number in a text field
        {"(##)", {t("W")}, "( 0)"},  // a text in a digit field
        {"## ! ##", {}, " 0    0"},  // no values at all
        {"!!", {t("\xF8x"), t("y")}, "\xF8y"},
        {"no fields", {n(1)}, "no fields"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        expect_case(c);
    }
}

TEST(FieldTemplate, InfinityAndNanShowTheFieldAfterTheMark) {
    const Case cases[] = {
        {" #####.##N", {n(inf)}, " %#####.##N"},
        {" #####.##N", {n(-inf)}, " %#####.##N"},
        {" #####.##N", {n(std::nan(""))}, " %#####.##N"},
        {"#", {n(-std::nan(""))}, "%#"},
        {".##", {n(inf)}, "%.##"},
    };
    for (const Case& c : cases) {
        expect_case(c);
    }
}

// Each element as "#P", "#P.D", "!" or 'literal'.
std::string describe(const FieldTemplate& ft) {
    std::string out;
    const auto add = [&out](const TemplateElement& e) {
        switch (e.kind) {
            case TemplateElement::Kind::literal:
                out += "'" + std::string(e.text) + "'";
                break;
            case TemplateElement::Kind::one_character:
                out += "!";
                break;
            case TemplateElement::Kind::digits:
                out += "#" + std::to_string(e.integer_places);
                if (e.has_point) out += "." + std::to_string(e.decimals);
                break;
        }
    };
    for (std::size_t i = 0; i < ft.element_count; ++i) {
        add(ft.elements[i]);
    }
    return out;
}

TEST(FieldTemplate, ReadsElements) {
    struct Reading {
        std::string text;
        std::string elements;
        std::size_t fields;
    };
    const std::string h24(24, '#');
    const Reading readings[] = {
        {std::string(listing),
         "#2'\xF8'#2.2''N  '#1'\xF8'#2.2'''!'  '#5.2'N,  '#5.2'E  '#6'E,'#7'N  '#2.1'\xF8'!' of "
         "True'",
         11},
        {"##\xF8 ##.##'N      ", "#2'\xF8 '#2.2''N      '", 2},
        {".##", "#0.2", 1},
        {"##.", "#2'.'", 1},
        {"a.b..#", "'a.b.'#0.1", 1},
        {"#.#.#", "#1.1#0.1", 1 + 1},
        {"!!", "!!", 2},
        {"", "", 0},
        {h24 + "#", "#24#1", 2},
        {std::string(23, '#') + ".##", "#23#0.2", 2},
        {std::string(22, '#') + ".##", "#22.1#1", 2},
        {"." + h24, "#0.23#1", 2},
    };
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.text);
        const FieldTemplate ft = make_template(r.text);
        EXPECT_EQ(describe(ft), r.elements);
        EXPECT_EQ(ft.field_count, r.fields);
        EXPECT_EQ(ft.rest, r.text.size());
    }
}

// A template of more elements than a FieldTemplate keeps is read on while it is filled.
TEST(FieldTemplate, LongTemplates) {
    std::string tmpl;
    std::vector<FieldValue> values;
    std::string expected;
    static const char* const sides[] = {"E", "W"};
    for (int i = 0; i < 30; ++i) {
        tmpl += "##,!;";
        values.push_back(n(i * 1.5));
        values.push_back(t(sides[i % 2]));
        const int shown = static_cast<int>(std::floor(i * 1.5 + 0.5));
        expected += (shown < 10 ? " " : "") + std::to_string(shown) + "," + sides[i % 2] + ";";
    }
    const FieldTemplate ft = make_template(tmpl);
    EXPECT_EQ(ft.field_count, 60u);
    EXPECT_EQ(ft.element_count, FieldTemplate::stored_elements);
    EXPECT_LT(ft.rest, tmpl.size());
    EXPECT_EQ(format_with_template(tmpl, values), expected);
}

TEST(FieldTemplate, AppendsWithoutMovingTheText) {
    const FieldTemplate ft = make_template(listing);
    const std::vector<FieldValue> values = {n(51),       n(30.5),      n(1),         n(7.25),
                                            t("W"),      n(12345.678), n(23456.789), n(530123.4),
                                            n(180456.7), n(1.44),      t("W")};
    std::string out;
    out.reserve(200);
    const char* const storage = out.data();
    for (int i = 0; i < 2; ++i) {
        format_with_template(ft, values, out);
    }
    EXPECT_EQ(out.data(), storage);
    EXPECT_EQ(out.size(), 156u);
    EXPECT_EQ(out.substr(0, 78), out.substr(78));
}

TEST(FieldTemplate, RoundToWhole) {
    struct Rounding {
        double x;
        int whole;
    };
    const Rounding cases[] = {
        {19.5, 20},         {20.5, 20},       {21.5, 22},
        {-2.5, -2},         {-3.5, -4},       {0.5, 0},
        {1.5, 2},           {-0.5, 0},        {0, 0},
        {-0.0, 0},          {2.4, 2},         {2.6, 3},
        {-2.6, -3},         {7, 7},           {19.499999, 19},
        {32767, 32767},     {-32768, -32768}, {0.49999999999999994, 0},
        {24 - 9.0 / 2, 20},
    };
    for (const Rounding& r : cases) {
        EXPECT_EQ(round_to_whole(r.x), r.whole) << r.x;
    }
}

TEST(FieldTemplate, IgnoresTheLocale) {
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                             "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const bool comma = std::localeconv()->decimal_point[0] == ',';
    const std::vector<FieldValue> values = {n(1234.5)};
    const std::string plain = format_with_template(" #####.##N", values);
    const std::vector<FieldValue> big = {n(12345678901)};
    const std::string exponent = format_with_template(" ######E", big);
    std::setlocale(LC_ALL, "C");
    EXPECT_TRUE(comma) << chosen;
    EXPECT_EQ(plain, "  1234.50N");
    EXPECT_EQ(exponent, " % 12346D+06E");
}

// ---- The fast path of a digit field against its exact rule ----

struct Shape {
    int places;
    int decimals;
};

// The digit fields of the program's templates.
constexpr Shape program_shapes[] = {{2, 0}, {2, 2}, {1, 0}, {5, 2}, {6, 0}, {7, 0}, {2, 1}};

struct Differences {
    std::size_t checked = 0;
    std::size_t fast = 0;
    std::size_t mismatches = 0;
    std::string first;

    // Compares the paths for x in every shape; returns how many shapes the fast path took.
    int compare(double x) {
        int taken = 0;
        for (const Shape s : program_shapes) {
            const bool point = s.decimals > 0;
            std::string exact;
            append_digit_field_exact(x, s.places, s.decimals, point, exact);
            std::string quick;
            const bool took = append_digit_field_fast(x, s.places, s.decimals, point, quick);
            std::string both;
            append_digit_field(x, s.places, s.decimals, point, both);
            ++checked;
            if (took) {
                ++fast;
                ++taken;
            }
            if ((took && quick != exact) || (!took && !quick.empty()) || both != exact) {
                if (++mismatches <= 10) {
                    char bits[20];
                    const auto end =
                        std::to_chars(bits, bits + sizeof bits, std::bit_cast<std::uint64_t>(x), 16)
                            .ptr;
                    first += "\n  x bits 0x" + std::string(bits, end) + " (P" +
                             std::to_string(s.places) + " D" + std::to_string(s.decimals) +
                             "): exact |" + exact + "| fast |" + quick + "| combined |" + both +
                             "|";
                }
            }
        }
        return taken;
    }
};

void add_with_neighbours(std::vector<double>& values, double x, int ulps) {
    values.push_back(x);
    double up = x;
    double down = x;
    for (int i = 0; i < ulps; ++i) {
        up = std::nextafter(up, inf);
        down = std::nextafter(down, -inf);
        values.push_back(up);
        values.push_back(down);
    }
}

std::vector<double> adversarial_values(std::mt19937_64& rng) {
    std::vector<double> v;
    // Within a few ulps of a rounding half (k + 0.5) / 10^D.
    for (int d = 0; d <= 2; ++d) {
        const double scale = std::pow(10.0, d);
        for (std::int64_t k = 0; k < 1200; ++k) {
            add_with_neighbours(v, (k + 0.5) / scale, 3);
        }
        std::uniform_int_distribution<std::int64_t> big(0, 99999999);
        for (int i = 0; i < 1500; ++i) {
            add_with_neighbours(v, (big(rng) + 0.5) / scale, 3);
        }
    }
    // Exact binary halves and decimal texts stored just off the half.
    for (const double x : {0.125, 0.375, 1.25, 0.5, 2.5, 1234567.5, 0.0625, 2.675, 1.005, 1.015,
                           0.035, 12345.675, 59.995, 0.045, 1.45, 8.345})
        add_with_neighbours(v, x, 4);
    // Powers of ten and carries.
    for (int e = -8; e <= 12; ++e) {
        add_with_neighbours(v, std::pow(10.0, e), 2);
    }
    for (const double x : {99.995, 9.995, 99999.995, 999999.5, 9999999.5, 99.95, 0.995, 9.5, 99.5,
                           9.95, 59.996, 99.96, 0.9999999999999999})
        add_with_neighbours(v, x, 4);
    // 17-digit ties: 1 + j / 65536 for odd j, and some halves of them.
    for (int j = 1; j < 400; j += 2) {
        v.push_back(1 + j / 65536.0);
        v.push_back(7 + j / 65536.0);
        v.push_back((1 + j / 65536.0) / 2);
    }
    // Zeros, subnormals, the smallest and largest doubles.
    for (const double x : {0.0, -0.0, 4.9406564584124654e-324, 2.2250738585072009e-308,
                           2.2250738585072014e-308, 1e-310, 1.7976931348623157e308, 1e300, 1e100})
        v.push_back(x);
    // Values that overflow the fields by 1 to 7 positions, on both sides of each step.
    for (int digits = 1; digits <= 14; ++digits) {
        const double edge = std::pow(10.0, digits);
        for (const double x :
             {edge - 0.5, edge - 0.005, edge - 0.05, edge, edge + 0.5, edge * 1.5}) {
            add_with_neighbours(v, x, 2);
        }
    }
    // Where the fast path's range ends.
    for (const double x : {0x1p44, 0x1p44 / 100, 0x1p44 / 10}) {
        add_with_neighbours(v, x, 3);
    }
    const std::size_t count = v.size();
    for (std::size_t i = 0; i < count; ++i) {
        v.push_back(-v[i]);
    }
    return v;
}

TEST(FieldTemplate, FastPathAgreesWithExactRuleOnAdversarialValues) {
    std::mt19937_64 rng(20240611);
    Differences diff;
    for (const double x : adversarial_values(rng)) {
        diff.compare(x);
    }
    EXPECT_EQ(diff.mismatches, 0u) << diff.first;
    EXPECT_GT(diff.checked, 100000u);
}

TEST(FieldTemplate, FastPathAgreesWithExactRuleOnRandomValues) {
    std::mt19937_64 rng(77);
    Differences diff;
    std::size_t realistic = 0;
    std::size_t realistic_fast = 0;
    // Values every shape holds without overflow: the fast path must take almost all of them.
    std::uniform_real_distribution<double> small(0.0, 9.4);
    for (int i = 0; i < 20000; ++i) {
        realistic_fast += static_cast<std::size_t>(diff.compare(small(rng)));
        realistic += std::size(program_shapes);
    }
    // Ranges the program shows: minutes, degrees, grid values.
    std::uniform_real_distribution<double> grid(-2e6, 2e6);
    std::uniform_real_distribution<double> minutes(0, 60);
    std::uniform_real_distribution<double> magnitude(-7, 10);
    for (int i = 0; i < 10000; ++i) {
        diff.compare(grid(rng));
        diff.compare(minutes(rng));
        const double x = std::pow(10.0, magnitude(rng));
        diff.compare(rng() % 2 != 0 ? x : -x);
    }
    // Decimal texts with one to four decimals, read as the program reads numbers.
    std::uniform_int_distribution<std::int64_t> whole(0, 9999999);
    std::uniform_int_distribution<int> places(1, 4);
    for (int i = 0; i < 20000; ++i) {
        std::string text = std::to_string(whole(rng) / (i % 3 == 0 ? 1 : 1000)) + ".";
        const int decimals = places(rng);
        for (int k = 0; k < decimals; ++k) {
            text += static_cast<char>('0' + rng() % 10);
        }
        double x = 0;
        std::from_chars(text.data(), text.data() + text.size(), x);
        diff.compare(i % 2 == 0 ? x : -x);
    }
    // Any bit pattern.
    for (int i = 0; i < 30000; ++i) {
        diff.compare(std::bit_cast<double>(rng()));
    }

    EXPECT_EQ(diff.mismatches, 0u) << diff.first;
    EXPECT_GT(realistic_fast, realistic * 99 / 100);
}

}  // namespace
}  // namespace tavrok
