// SPDX-License-Identifier: MIT
// The scale bar drawn in a corner of the view: the longest round length (1, 2 or 5 times a
// power of ten world units) whose bar fits in the pixels given, and its label. No state.
#ifndef QRUTGEOM2D_VIEWER_SCALEBAR_H
#define QRUTGEOM2D_VIEWER_SCALEBAR_H

#include <string>

/// A bar of `pixels` pixels that stands for `length` world units, labelled `label`.
struct ScaleBar
{
    double length = 0.0;
    int pixels = 0;  ///< 0: no bar (a view with no finite scale)
    std::string label;
};

/// The bar for a view of `unitsPerPixel` world units a pixel, at most `maxPixels` long.
ScaleBar ChooseScaleBar(double unitsPerPixel, int maxPixels);

#endif
