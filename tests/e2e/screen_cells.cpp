// Reads a screen captured with `tmux capture-pane -e -p` and tells the character and colours of
// cells, so that the end-to-end tests can check what a person sees, colours included.
//
//   screen_cells CAPTURE ROW COLUMN [COUNT]
//
// prints one line per cell: the character, a tab, then fg/bg as SGR numbers (39 and 49 for the
// defaults), then "blink" for a blinking cell, "bold" for a bold one and "reverse" for one in
// reverse video. Rows and columns are 1-based.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Style {
    int fg = 39;
    int bg = 49;
    bool blink = false;
    bool bold = false;
    bool reverse = false;
};

struct Cell {
    std::string ch;
    Style style;
};

void apply_sgr(Style& s, const std::string& params) {
    std::vector<int> codes;
    std::stringstream in(params);
    std::string part;
    while (std::getline(in, part, ';'))
        codes.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (codes.empty()) codes.push_back(0);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const int c = codes[i];
        if (c == 0) {
            s = Style{};
        } else if (c == 1) {
            s.bold = true;
        } else if (c == 22) {
            s.bold = false;
        } else if (c == 7) {
            s.reverse = true;
        } else if (c == 27) {
            s.reverse = false;
        } else if (c == 5) {
            s.blink = true;
        } else if (c == 25) {
            s.blink = false;
        } else if ((c >= 30 && c <= 37) || c == 39 || (c >= 90 && c <= 97)) {
            s.fg = c;
        } else if ((c >= 40 && c <= 47) || c == 49 || (c >= 100 && c <= 107)) {
            s.bg = c;
        } else if ((c == 38 || c == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
            // 256-colour form: the sixteen base colours map to their SGR numbers.
            const int n = codes[i + 2];
            const int sgr = n < 8 ? 30 + n : n < 16 ? 90 + n - 8 : 1000 + n;
            if (c == 38)
                s.fg = sgr;
            else
                s.bg = sgr + 10;
            i += 2;
        }
    }
}

std::vector<Cell> parse_row(const std::string& line) {
    std::vector<Cell> cells;
    Style style;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E))
                ++end;
            if (end < line.size() && line[end] == 'm')
                apply_sgr(style, line.substr(i + 2, end - i - 2));
            i = end + 1;
            continue;
        }
        const auto lead = static_cast<unsigned char>(line[i]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        cells.push_back(Cell{line.substr(i, length), style});
        i += length;
    }
    return cells;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: screen_cells CAPTURE ROW COLUMN [COUNT]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        rows.push_back(line);
    const int row = std::atoi(argv[2]);
    const int column = std::atoi(argv[3]);
    const int count = argc > 4 ? std::atoi(argv[4]) : 1;
    const std::vector<Cell> cells = row >= 1 && row <= static_cast<int>(rows.size())
                                        ? parse_row(rows[row - 1])
                                        : std::vector<Cell>{};
    for (int c = column; c < column + count; ++c) {
        const bool there = c >= 1 && c <= static_cast<int>(cells.size());
        const Cell cell = there ? cells[static_cast<std::size_t>(c - 1)] : Cell{" ", Style{}};
        std::cout << cell.ch << '\t' << cell.style.fg << '/' << cell.style.bg
                  << (cell.style.blink ? " blink" : "") << (cell.style.bold ? " bold" : "")
                  << (cell.style.reverse ? " reverse" : "") << '\n';
    }
    return 0;
}
