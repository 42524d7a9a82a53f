// SPDX-License-Identifier: MIT
#include "UtG2Camera2D.h"

UtG2Camera2D::UtG2Camera2D() : VrCamera2D() {}

UtG2Camera2D::UtG2Camera2D(const UtG2Camera2D& other) : VrCamera2D(other) {}

UtG2Camera2D& UtG2Camera2D::operator=(const UtG2Camera2D& other)
{
    VrCamera2D::operator=(other);
    return *this;
}

UtG2Camera2D::~UtG2Camera2D() = default;

bool UtG2Camera2D::VCtoNC(const VrPoint2D<int>& vc, VrPoint2D<double>& nc)
{
    return UtG2Camera2D::VCtoNC(vc.x, vc.y, nc.x, nc.y);
}

bool UtG2Camera2D::VCtoNC(int px, int py, double& nx, double& ny)
{
    // The pixel differences are whole numbers; taking them in double gives the int result
    // wherever that fits and stays defined where it would not.
    const int vcx = CenterOf(m_Viewport.xMin, m_Viewport.xMax);
    const double dx = static_cast<double>(px) - static_cast<double>(vcx);
    const double dy = static_cast<double>(m_Viewport.yMin) - static_cast<double>(py);
    // Both results are taken from the state before either is stored: an output may be one of
    // the camera's own fields (a subclass converting into its regions).
    const double x = m_ViewRegion.GetCenterX() + dx / m_ZoomFactor;
    const double y = dy / m_ZoomFactor + m_ViewRegion.yMax;
    nx = x;
    ny = y;
    return true;
}

bool UtG2Camera2D::NCtoVC(const VrPoint2D<double>& nc, VrPoint2D<int>& vc)
{
    return UtG2Camera2D::NCtoVC(nc.x, nc.y, vc.x, vc.y);
}

bool UtG2Camera2D::NCtoVC(double nx, double ny, int& px, int& py)
{
    const int vcx = CenterOf(m_Viewport.xMin, m_Viewport.xMax);
    const int x = ToPixel((nx - m_ViewRegion.GetCenterX()) * m_ZoomFactor, vcx);
    const int y = ToPixel((m_ViewRegion.yMax - ny) * m_ZoomFactor, m_Viewport.yMin);
    px = x;
    py = y;
    return true;
}

bool UtG2Camera2D::UpdateZoomFactor()
{
    if (!m_Viewport.IsValid()) {
        return false;
    }
    if (!m_ViewRegion.IsValid()) {
        return false;
    }
    // Pixel extents in double: the same as the int widths converted, without int overflow.
    const double wv = static_cast<double>(m_Viewport.xMax) - static_cast<double>(m_Viewport.xMin);
    const double hv = static_cast<double>(m_Viewport.yMax) - static_cast<double>(m_Viewport.yMin);
    const double wr = m_ViewRegion.GetWidth();
    const double hr = m_ViewRegion.GetHeight();
    double r = (wv / hv) / (wr / hr);
    CheckLimit(r);
    if (r > 1.0) {
        m_ZoomFactor = wv / (wr * r);
    } else {
        m_ZoomFactor = (hv * r) / hr;
    }
    CheckLimit(m_ZoomFactor);
    return true;
}
