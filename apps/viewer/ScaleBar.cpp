// SPDX-License-Identifier: MIT
#include "ScaleBar.h"

#include <cmath>
#include <cstdio>

ScaleBar ChooseScaleBar(double unitsPerPixel, int maxPixels)
{
    ScaleBar bar;
    // The negated comparison also turns away NaN.
    if (!(unitsPerPixel > 0.0) || !std::isfinite(unitsPerPixel) || maxPixels <= 0) {
        return bar;
    }
    const double most = unitsPerPixel * maxPixels;
    // For 0.5 units a pixel and 150 pixels, most is 75 and decade 10, so 5 * 10 fits: length 50,
    // 100 pixels.
    const double decade = std::pow(10.0, std::floor(std::log10(most)));
    for (const double step : {5.0, 2.0, 1.0}) {
        if (step * decade <= most * (1.0 + 1e-12)) {
            bar.length = step * decade;
            break;
        }
    }
    // Catches a product that overflowed to infinity or a decade that underflowed to zero.
    if (!(bar.length > 0.0) || !std::isfinite(bar.length)) {
        bar.length = 0.0;
        return bar;
    }
    bar.pixels = static_cast<int>(std::lround(bar.length / unitsPerPixel));
    char text[48];
    std::snprintf(text, sizeof text, "%g", bar.length);
    bar.label = text;
    return bar;
}
