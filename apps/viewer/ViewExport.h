// SPDX-License-Identifier: MIT
// Pictures of the view: the entities the window's camera shows as SVG (drawn by the shared
// SvgShapeWriter, with the scale bar), and the renderer's pixels as PNG (libpng). Both are
// written through the careful writer (CarefulFile.h): an existing file is replaced only as it
// allows, and a failed write leaves it as it was. One thread: the one that owns the renderer.
#ifndef QRUTGEOM2D_VIEWER_VIEWEXPORT_H
#define QRUTGEOM2D_VIEWER_VIEWEXPORT_H

#include <string>

#include <SDL.h>

class UtG2AbstractModel;
class UtG2Camera2D;
class ViewerLayers;

/// Writes what `camera` shows of `model` to `path` as SVG of the viewport's size: the entities
/// of a shown layer in its colour (of `layers`; none: all in dark ink), none of a hidden one.
/// False with `problem` set when the file was not written.
bool WriteViewSvg(const std::string& path, UtG2AbstractModel& model, UtG2Camera2D& camera,
                  const ViewerLayers* layers, std::string& problem);

/// Writes the renderer's pixels in `area` (what was drawn there since it was last cleared) to
/// `path` as PNG. False with `problem` set when the pixels could not be read or the file was
/// not written.
bool WriteRendererPng(const std::string& path, SDL_Renderer* renderer, const SDL_Rect& area,
                      std::string& problem);

/// A name beside `drawing` for an export with extension `ext` (".svg") that no file holds
/// yet: DRAWING-view.svg, else DRAWING-view-1.svg, -2 and so on.
std::string FreeExportName(const std::string& drawing, const std::string& ext);

/// Units a pixel of `camera`'s view along x.
double UnitsPerPixel(UtG2Camera2D& camera);

#endif
