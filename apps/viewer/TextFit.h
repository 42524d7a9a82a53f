// SPDX-License-Identifier: MIT
// Fitting a line of text into a width, for the banner, the status bar and the prompts: text
// is wrapped at spaces (a word wider than the width is broken between characters) or
// shortened in the middle with an ellipsis, never cut at the end, so that where a message
// stops can always be read. Widths come from the caller's measure (pixels of a font, or
// characters in the tests); UTF-8 characters are never split.
#ifndef QRUTGEOM2D_VIEWER_TEXTFIT_H
#define QRUTGEOM2D_VIEWER_TEXTFIT_H

#include <functional>
#include <string>
#include <vector>

/// The width of a piece of text, in the caller's unit.
using TextMeasure = std::function<int(const std::string& text)>;

/// `text` in lines no wider than `width`, broken at spaces where it can be; every character
/// of `text` but the spaces at the breaks is in the lines, in order. At least one line.
std::vector<std::string> WrapText(const std::string& text, int width, const TextMeasure& measure);

/// `text` when it fits `width`; otherwise its start and its end joined by "…", as much of
/// both as fits (the end gets at least as much as the start: the end of a message usually
/// says why). "…" alone when not even that fits.
std::string ShortenMiddle(const std::string& text, int width, const TextMeasure& measure);

#endif
