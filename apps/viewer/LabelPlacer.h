// SPDX-License-Identifier: MIT
// Which labels of a frame are drawn: in the order offered, each label whose box lies inside the
// view and overlaps no label taken before it (with a gap of 2 pixels); the rest are left out,
// so labels never overlap. At most MaxLabels are taken, so a frame of a dense map stays cheap.
// No SDL; one thread at a time per object.
#ifndef QRUTGEOM2D_VIEWER_LABELPLACER_H
#define QRUTGEOM2D_VIEWER_LABELPLACER_H

#include <cstddef>
#include <vector>

/// A label's box in pixels: left, top, width, height.
struct LabelBox
{
    int x = 0, y = 0, w = 0, h = 0;
};

class LabelPlacer
{
public:
    /// Starts a frame of a `width` x `height` view.
    void Begin(int width, int height);
    /// Takes `box` when it fits: inside the view, clear of every label taken. True when taken.
    bool Offer(const LabelBox& box);
    /// The labels taken in this frame.
    std::size_t Taken() const { return m_Taken.size(); }
    /// True once MaxLabels were taken (the frame may stop offering).
    bool Full() const { return m_Taken.size() >= MaxLabels; }

    static constexpr std::size_t MaxLabels = 400;
    static constexpr int Gap = 2;

private:
    int m_Width = 0, m_Height = 0;
    std::vector<LabelBox> m_Taken;
};

#endif
