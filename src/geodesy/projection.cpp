#include "geodesy/projection.h"

#include <cmath>

#include "base/fatal_error.h"
#include "geodesy/circular.h"

namespace tavrok {
namespace {

ProjectionConstants derive_constants() {
    ProjectionConstants k;
    k.pi = arc_tangent(1.0) * 4;
    k.degree = k.pi / 180;
    k.origin_latitude_rad = k.origin_latitude_deg * k.degree;
    k.central_meridian_arcsec = k.central_meridian_deg * 3600;
    k.sin_one_arcsec = sine(k.pi / 648000);
    k.origin_arc = meridian_arc(k, k.origin_latitude_rad);
    return k;
}

// Filled on first use, so that the projection works even before set_up_projection(). This and
// terms_at are inline so that project_to_grid stays one function with the constants at fixed
// addresses, as fast as when it computed the terms itself: without the hint the compiler calls out
// to both and reads the constants through a pointer, about 3 % slower per position.
inline const ProjectionConstants& constants() {
    static const ProjectionConstants k = derive_constants();
    return k;
}

// The series' terms at one position, each computed in the order its parentheses give.
inline SeriesTerms terms_at(const ProjectionConstants& k, double lat_decimal_degrees,
                            double lon_decimal_degrees) {
    const double phi = lat_decimal_degrees * k.degree;
    const double lambda = lon_decimal_degrees * k.degree;
    const double s = sine(phi);
    const double t = tangent(phi);
    const double t2 = t * t;
    // The longitude in seconds of arc, taken back from its radian value.
    const double lambda_arcsec = lambda * 3600 / k.degree;

    SeriesTerms terms;
    terms.p = ((lambda_arcsec - k.central_meridian_arcsec) * cosine(phi)) * k.sin_one_arcsec;
    const double p = terms.p;
    const double p2 = p * p;
    const double p3 = p2 * p;
    const double p4 = p2 * p2;
    const double p5 = p4 * p;

    const double q = 1 - s * s * k.eccentricity_squared;
    const double nu = k.scaled_semi_major_axis / std::sqrt(q);
    terms.nu = nu;
    terms.rho = ((1 - k.eccentricity_squared) * nu) / q;

    terms.e5 = ((p5 * ((5 - t2 * 18) + t2 * t2)) * nu) / 120;
    terms.e13 = nu * p + ((p3 * (nu / terms.rho - t2)) * nu) / 6;

    terms.arc_from_origin = meridian_arc(k, phi) - k.origin_arc;
    terms.n2 = ((p2 * nu) * t) / 2;
    terms.n4 = (((p4 * (5 - t2)) * k.one_twenty_fourth) * nu) * t;
    return terms;
}

}  // namespace

const ProjectionConstants& projection_constants() {
    return constants();
}

void set_up_projection() {
    (void)constants();
}

double meridian_arc(const ProjectionConstants& k, double x) {
    return k.scaled_semi_major_axis * ((k.arc_a0 * x - sine(2 * x) * k.arc_a2) +
                                       (sine(4 * x) * k.arc_a4 - sine(6 * x) * k.arc_a6));
}

SeriesTerms series_terms(double lat_decimal_degrees, double lon_decimal_degrees) {
    return terms_at(constants(), lat_decimal_degrees, lon_decimal_degrees);
}

GridPosition project_to_grid(double lat_decimal_degrees, double lon_decimal_degrees) {
    const ProjectionConstants& k = constants();
    const SeriesTerms s = terms_at(k, lat_decimal_degrees, lon_decimal_degrees);
    GridPosition grid;
    grid.easting = (k.false_easting + s.e5) + s.e13;
    grid.northing = ((k.false_northing + s.arc_from_origin) + s.n2) + s.n4;
    // The series divides only by constants, the square root of q (between 0.993 and 1) and rho
    // (finite for every latitude), and no function in it turns an infinity back into a finite
    // value: a term that overflows anywhere reaches the easting or the northing as an infinity or
    // a NaN. So checking the two results checks every step.
    if (!(std::isfinite(grid.easting) && std::isfinite(grid.northing)))
        stop_with_error(messages::overflow, site::projection_step);
    return grid;
}

}  // namespace tavrok
