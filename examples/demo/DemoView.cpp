#include "DemoView.h"

#include <algorithm>

ZnV2DT<float> DemoView::ToModel(int px, int py) const
{
    return {static_cast<float>(px), static_cast<float>(py)};
}

bool DemoView::IsSelected(const G2BsEntity* entity) const
{
    return std::find(m_Selection.begin(), m_Selection.end(), entity) != m_Selection.end();
}

std::vector<std::string> DemoView::TakeNotes()
{
    std::vector<std::string> notes;
    notes.swap(m_Notes);
    return notes;
}
