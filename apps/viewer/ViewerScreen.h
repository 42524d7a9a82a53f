// SPDX-License-Identifier: MIT
// What the window shows next besides the drawing: the status message, the banner across the
// top, and whether a new frame is needed. Every part of the viewer says things through here,
// so that with tracing on each message is printed once, in the order it was said, for the
// tests that read it. One thread: the window's.
#ifndef QRUTGEOM2D_VIEWER_VIEWERSCREEN_H
#define QRUTGEOM2D_VIEWER_VIEWERSCREEN_H

#include <iostream>
#include <string>

class ViewerScreen
{
public:
    /// `trace` prints every message, banner and traced line on stdout.
    explicit ViewerScreen(bool trace) : m_Trace(trace) {}

    /// True when messages are printed.
    bool Tracing() const { return m_Trace; }
    /// Prints `line` when tracing.
    void Trace(const std::string& line) const
    {
        if (m_Trace) {
            std::cout << line << std::endl;
        }
    }

    /// A short message for the status bar (printed as "status ..." when tracing).
    void Say(const std::string& message)
    {
        m_Status = message;
        Trace("status " + message);
        m_Dirty = true;
    }
    /// Sets the status text without printing it (a progress figure that changes each frame).
    void ShowQuietly(const std::string& message) { m_Status = message; }
    /// The last message.
    const std::string& Status() const { return m_Status; }

    /// A warning across the top of the window; empty removes it.
    void SetBanner(const std::string& text)
    {
        if (text != m_Banner && !text.empty()) {
            Trace("banner " + text);
        }
        m_Banner = text;
        m_Dirty = true;
    }
    /// The banner's text, empty when none.
    const std::string& Banner() const { return m_Banner; }

    /// Asks for a new frame on the next turn of the event loop.
    void RequestRedraw() { m_Dirty = true; }
    /// True when a new frame is needed.
    bool Dirty() const { return m_Dirty; }
    /// A frame was drawn.
    void Drawn() { m_Dirty = false; }

private:
    bool m_Trace;
    bool m_Dirty = true;
    std::string m_Status;
    std::string m_Banner;
};

#endif
