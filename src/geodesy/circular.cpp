#include "geodesy/circular.h"

#if defined(__MINGW32__)

#include <quadmath.h>

namespace tavrok::circular_detail {

// The double converts to 113 bits exactly, libquadmath reduces it by as many bits of pi as it
// needs, and the result is rounded once more, to double.
double sine_far(double x) {
    return static_cast<double>(sinq(x));
}
double cosine_far(double x) {
    return static_cast<double>(cosq(x));
}
double tangent_far(double x) {
    return static_cast<double>(tanq(x));
}

}  // namespace tavrok::circular_detail

#endif
