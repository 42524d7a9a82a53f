// SPDX-License-Identifier: MIT
// The demo's view: what a host window would be, minus the window. The states reach it through
// the VrAbstractCubicView pointer their manager hands them; it owns the window's camera,
// keeps the selection, and collects what the states say they did so that the scripted session
// can print it after each event.
// The selected entities belong to the model and the labels to the host: the view owns
// neither, only its camera.
#ifndef QRUTGEOM2D_DEMO_DEMOVIEW_H
#define QRUTGEOM2D_DEMO_DEMOVIEW_H

#include <list>
#include <string>
#include <vector>

#include "UtG2Camera2D.h"
#include "VrAbstractCubicView.h"
#include "VrRegion2D.h"
#include "ZnBase/ZnV2DT.h"

class EntityLabels;
class G2BsEntity;

class DemoView : public VrAbstractCubicView
{
public:
    /// A view that names entities through `labels` (not owned; it must outlive the view).
    explicit DemoView(EntityLabels& labels) : m_Labels(labels) {}

    /// Sets the window size in pixels and zooms to fit `drawing` with a margin around it.
    /// False when the camera refuses either.
    bool Fit(int width, int height, const VrRegion2D<double>& drawing, double margin);
    /// The window's camera: pixels to model coordinates and back, pan and zoom.
    UtG2Camera2D& Camera() { return m_Camera; }
    /// The model position under the window pixel (px, py), through the camera.
    ZnV2DT<float> ToModel(int px, int py);

    /// Replaces the selection; the entities stay owned by the model.
    void Select(const std::list<G2BsEntity*>& entities) { m_Selection = entities; }
    /// The selected entities, owned by the model.
    const std::list<G2BsEntity*>& Selection() const { return m_Selection; }
    /// Whether `entity` is selected.
    bool IsSelected(const G2BsEntity* entity) const;

    /// The labels that name the model's entities, for states that add or describe them.
    EntityLabels& Labels() { return m_Labels; }

    /// Records what a state did with the current event.
    void Note(const std::string& text) { m_Notes.push_back(text); }
    /// The notes since the last call, which starts a new list.
    std::vector<std::string> TakeNotes();

private:
    EntityLabels& m_Labels;
    UtG2Camera2D m_Camera;
    std::list<G2BsEntity*> m_Selection;  ///< selected entities; not owned
    std::vector<std::string> m_Notes;
};

#endif
