// SPDX-License-Identifier: MIT
#include "ViewExport.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "CarefulFile.h"
#include "ExShapes.h"
#include "ScaleBar.h"
#include "SvgShapeWriter.h"
#include "UtG2AbstractModel.h"
#include "UtG2Camera2D.h"
#include "ViewerLayers.h"

namespace {

// Turns the current view into a picture in one of two ways: SVG text built from the model's
// entities, or a PNG encoded from pixels read back from the renderer. Both hand WriteCarefully a
// callback that streams the content, so file replacement and failure reports take the same route.
// The SVG is composed inside the callback, while the PNG is complete in memory before any file
// work begins. UnitsPerPixel supplies the scale for the SVG's scale bar, and FreeExportName probes
// for an unused name.
bool Exists(const std::string& path)
{
    struct stat st = {};
    // lstat examines a symbolic link itself, so a link whose target is gone still counts as a
    // taken name.
    return ::lstat(path.c_str(), &st) == 0;
}

// The pen of a layer's entities: its colour (on the light background, as on paper).
std::string LayerPen(const LayerRow& row)
{
    char pen[64];
    // The mask holds each channel to two hex digits: 255, 128, 0 gives #ff8000, and 256 would give
    // 00. The text therefore has a fixed length, well within the buffer.
    std::snprintf(pen, sizeof pen, R"(stroke="#%02x%02x%02x" stroke-width="1.5")", row.red & 255,
                  row.green & 255, row.blue & 255);
    return pen;
}

}  // namespace

// Maps two points 1000 pixels apart and divides their distance by 1000: a span of 50 units gives
// 0.05. hypot keeps the length right even if the mapping turns the line.
double UnitsPerPixel(UtG2Camera2D& camera)
{
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    camera.VCtoNC(0, 0, ax, ay);
    camera.VCtoNC(1000, 0, bx, by);
    return std::hypot(bx - ax, by - ay) / 1000.0;
}

bool WriteViewSvg(const std::string& path, UtG2AbstractModel& model, UtG2Camera2D& camera,
                  const ViewerLayers* layers, std::string& problem)
{
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    camera.GetViewport(xMin, yMin, xMax, yMax);
    const int width = xMax - xMin, height = yMax - yMin;
    return WriteCarefully(
        path, {},
        [&](std::ostream& out) {
            // The viewBox starts at the viewport's own corner, so the scale bar below can use
            // viewport coordinates without shifting them.
            out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
                << height << "\" viewBox=\"" << xMin << ' ' << yMin << ' ' << width << ' ' << height
                << "\">\n  <rect x=\"" << xMin << "\" y=\"" << yMin << "\" width=\"" << width
                << "\" height=\"" << height << "\" fill=\"#fbfaf6\"/>\n"
                << "  <g fill=\"none\" stroke-linecap=\"round\">\n";
            const std::string ink = R"(stroke="#30343b" stroke-width="1.5")";
            SvgShapeWriter writer(camera, out, ink);
            for (G2BsEntity* entity : model.GetElementsOverlapedOn(camera.GetRevisedRegion())) {
                // Only an ExShape has the Accept the writer needs; other entities are left out of
                // the picture.
                const auto* shape = dynamic_cast<const ExShape*>(entity);
                if (shape == nullptr || (layers != nullptr && !layers->Shown(entity))) {
                    continue;
                }
                const LayerRow* row = layers != nullptr ? layers->RowOf(entity) : nullptr;
                // The pen is set for each shape, also when it has no row, or the previous shape's
                // layer colour would carry over.
                writer.SetPen(row != nullptr ? LayerPen(*row) : ink);
                shape->Accept(writer);
            }
            out << "  </g>\n";
            const ScaleBar bar = ChooseScaleBar(UnitsPerPixel(camera), 120);
            if (bar.pixels > 0) {
                const int x = xMin + 12, y = yMax - 14;
                // With xMin 0, yMax 600 and a bar of 100 pixels, the path is M 12 581 V 586 H 112
                // V 581, a line with a tick at each end, and the label starts at x 118.
                out << "  <path d=\"M " << x << ' ' << y - 5 << " V " << y << " H "
                    << x + bar.pixels << " V " << y - 5
                    << "\" fill=\"none\" stroke=\"#30343b\" stroke-width=\"2\"/>\n"
                    << "  <text x=\"" << x + bar.pixels + 6 << "\" y=\"" << y
                    << "\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#30343b\">"
                    << SvgShapeWriter::Escaped(bar.label) << "</text>\n";
            }
            out << "</svg>\n";
            return true;
        },
        problem);
}

bool WriteRendererPng(const std::string& path, SDL_Renderer* renderer, const SDL_Rect& area,
                      std::string& problem)
{
    const int width = area.w, height = area.h;
    // This must come before the buffer is sized, since a negative side cast to size_t would become
    // a huge number.
    if (width <= 0 || height <= 0) {
        problem = path + ": no picture to write (an empty view)";
        return false;
    }
    const int stride = width * 4;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) *
                                      static_cast<std::size_t>(height));
    // RGBA32 means the bytes R, G, B, A in that order on either endianness, which is what
    // PNG_FORMAT_RGBA expects below. Both calls must be given the same stride.
    if (SDL_RenderReadPixels(renderer, &area, SDL_PIXELFORMAT_RGBA32, pixels.data(), stride) != 0) {
        problem = path + ": the window's pixels could not be read: " + SDL_GetError();
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size needed; the second call encodes into a
    // buffer of that size.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), stride, nullptr) == 0) {
        problem = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    std::vector<unsigned char> bytes(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), stride, nullptr) ==
        0) {
        problem = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return WriteCarefully(
        path, {},
        [&](std::ostream& out) {
            // The second call sets size to the bytes really produced, so that count is written
            // rather than the buffer's length.
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(size));
            // Handing back the stream's state makes a failed write count as a failure.
            return static_cast<bool>(out);
        },
        problem);
}

std::string FreeExportName(const std::string& drawing, const std::string& ext)
{
    std::string stem = drawing;
    const std::size_t slash = stem.find_last_of('/');
    const std::size_t dot = stem.find_last_of('.');
    // A dot counts as an extension only after the last slash: maps.v2/plan.txt becomes
    // maps.v2/plan, while maps.v2/plan stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        stem.erase(dot);
    }
    std::string name = stem + "-view" + ext;
    for (int n = 1; Exists(name) && n < 10000; ++n) {
        name = stem + "-view-" + std::to_string(n) + ext;
    }
    return name;
}
