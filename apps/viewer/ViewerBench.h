// SPDX-License-Identifier: MIT
// Frame times of the viewer on a real file: how long the file takes to read on the worker
// while the window shows its progress, then the median frame for the whole drawing and for
// zooms x4, x20 and x100 about the centre, and an empty frame's fixed cost.
#ifndef QRUTGEOM2D_VIEWER_VIEWERBENCH_H
#define QRUTGEOM2D_VIEWER_VIEWERBENCH_H

#include <chrono>
#include <string>

#include <SDL.h>

class ViewerWindow;

/// What the file benchmark reads and how.
struct FileBenchSettings
{
    std::string path;            ///< the file the window was made for
    int frames = 60;             ///< frames timed per view
    int width = 0, height = 0;   ///< window size
    bool levelOfDetail = true;   ///< false draws every point, for comparison
    bool haveCentre = false;     ///< zoom about (centreX, centreY), not the drawing's centre
    double centreX = 0.0, centreY = 0.0;
    std::chrono::steady_clock::time_point start;  ///< when the program started
};

/// Draws `frames` frames and returns the median time of one, in milliseconds.
double MedianFrameMs(ViewerWindow& window, int frames);

/// Runs the file benchmark and prints its lines on stdout; 1 when the file did not read.
int RunFileBench(ViewerWindow& window, SDL_Renderer* renderer, const FileBenchSettings& settings);

#endif
