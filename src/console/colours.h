// The colours of the program's screens: the sixteen PC text colours, as foreground on background.
#pragma once

namespace tavrok {

// PC text colours by number (those the program uses); a foreground with `blinking` added blinks.
namespace pc_colour {
inline constexpr int black = 0;
inline constexpr int blue = 1;
inline constexpr int light_grey = 7;
inline constexpr int yellow = 14;
inline constexpr int bright_white = 15;
inline constexpr int blinking = 16;
}  // namespace pc_colour

struct ColourPair {
    int foreground;
    int background;
};

// Frames, labels and fixed text: 14 on 1, yellow on blue.
inline constexpr ColourPair frame_colours{pc_colour::yellow, pc_colour::blue};
// Values and highlighted words: 15 on 1, bright white on blue.
inline constexpr ColourPair value_colours{pc_colour::bright_white, pc_colour::blue};
// The side prompt: 31 on 1, bright white blinking on blue.
inline constexpr ColourPair prompt_colours{pc_colour::bright_white + pc_colour::blinking,
                                           pc_colour::blue};
// The resting colours every screen operation returns to: 7 on 0, light grey on black.
inline constexpr ColourPair resting_colours{pc_colour::light_grey, pc_colour::black};

}  // namespace tavrok
