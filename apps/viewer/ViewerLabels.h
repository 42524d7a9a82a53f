// SPDX-License-Identifier: MIT
// What the view may label, gathered once per change of the drawing so that a frame with
// labels costs little more than one without: the text entities, in model order, then with a
// label attribute one label per feature of the source, on its largest part (the parts of one
// source feature are the features with the same layer and attributes), largest first so that
// where labels compete the larger features win. Each holds a copy of its string and its box;
// the window measures each string once and asks only the candidates in view. No SDL; one
// thread: the window's. A gather that throws (out of memory) leaves the candidates as they
// were and gathers again at the next Update.
#ifndef QRUTGEOM2D_VIEWER_VIEWERLABELS_H
#define QRUTGEOM2D_VIEWER_VIEWERLABELS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class UtG2DefaultModel;
class ViewerLayers;

/// One label the view may draw.
struct LabelCandidate
{
    std::string text;                              ///< what is drawn
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;  ///< the world box it labels
    bool isText = false;  ///< a text entity (below), not a feature's attribute
    float x = 0, y = 0, height = 0, angle = 0;  ///< a text entity's anchor, height, angle
    int layer = -1;  ///< the row of ViewerLayers the entity is on, -1 for none
    int width = -1;  ///< the string's width in pixels at the window's size; -1 not measured
};

class ViewerLabels
{
public:
    /// Gathers the candidates again when the model, its count of changes
    /// (ViewerDocument::Changes) or the attribute moved since; `layers` must be up to date
    /// with the model. True when it did.
    bool Update(UtG2DefaultModel& model, std::uint64_t changes, const std::string& attribute,
                const ViewerLayers& layers);
    /// The candidates in the order they are offered: texts, then features, largest first.
    std::vector<LabelCandidate>& Candidates() { return m_Candidates; }

private:
    const UtG2DefaultModel* m_Model = nullptr;
    std::uint64_t m_Revision = 0;
    std::string m_Attribute;
    bool m_Built = false;
    std::vector<LabelCandidate> m_Candidates;
};

#endif
