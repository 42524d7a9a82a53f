// SPDX-License-Identifier: MIT
// The fixture of the viewer's in-process tests: a real ViewerWindow on SDL's dummy video driver
// and software renderer, in a temporary folder of its own (the recent-files list too), driven
// by pushed SDL events one turn of its loop at a time.
#ifndef QRUTGEOM2D_TESTS_VIEWERTESTFIXTURE_H
#define QRUTGEOM2D_TESTS_VIEWERTESTFIXTURE_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <SDL.h>

#include "ExShapes.h"
#include "ViewerCommands.h"
#include "ViewerWindow.h"

namespace fs = std::filesystem;


const char* const FiveEntities =
    "5\n"
    "Segment 10 10 60 10 0.5 \n"
    "Rectangle 20 30 50 60 0.5 \n"
    "Circle 120 80 15 0.5 \n"
    "Segment 150 20 190 50 0.5 \n"
    "Rectangle 160 100 190 140 0.5 \n";

inline std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Put(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class ViewerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_setenv("SDL_RENDER_DRIVER", "software", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(RegisterExampleShapes());
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "viewer-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Dir = pattern;
        // The recent-files list of these windows is the test's own.
        ::setenv("XDG_CONFIG_HOME", (m_Dir / "config").c_str(), 1);
    }
    void TearDown() override
    {
        Close();
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(m_Dir, ignored)) {
            if (fs::is_directory(entry.symlink_status())) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(m_Dir, ignored);
    }

    fs::path File(const std::string& name) const { return m_Dir / name; }

    // Opens a viewer on `path` in a `width` x `height` window and waits for its first read.
    void Start(const fs::path& path, int width = 800, int height = 600)
    {
        Close();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        m_SdlWindow = SDL_CreateWindow("g2d-viewer", 0, 0, width, height, SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_SdlWindow, nullptr) << SDL_GetError();
        m_Renderer = SDL_CreateRenderer(m_SdlWindow, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(m_Renderer, nullptr) << SDL_GetError();
        m_Viewer = std::make_unique<ViewerWindow>(m_SdlWindow, m_Renderer, path.string(), false);
        m_Viewer->Open();
        Settle();
    }
    void Close()
    {
        m_Viewer.reset();
        BackgroundLoad::WaitForAbandoned();
        if (m_Renderer != nullptr) {
            SDL_DestroyRenderer(m_Renderer);
            m_Renderer = nullptr;
        }
        if (m_SdlWindow != nullptr) {
            SDL_DestroyWindow(m_SdlWindow);
            m_SdlWindow = nullptr;
        }
    }

    // Turns the loop until the events are handled and any load is adopted; false once the
    // window chose to close.
    bool Settle()
    {
        bool running = m_Viewer->Step(0);
        for (int i = 0; running && i < 2000 && m_Viewer->Files().Loading(); ++i) {
            running = m_Viewer->Step(5);
        }
        m_Running = running && m_Viewer->Step(0);
        return m_Running;
    }

    void Key(SDL_Keycode key, Uint16 mod = KMOD_NONE)
    {
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
        event.type = SDL_KEYUP;
        SDL_PushEvent(&event);
        Settle();
    }
    void Text(const std::string& text)
    {
        SDL_Delay(2);  // text typed with the key that opened a prompt is not part of it
        // An event carries at most 31 bytes, as SDL splits long input.
        for (std::size_t at = 0; at < text.size(); at += 31) {
            SDL_Event event = {};
            event.type = SDL_TEXTINPUT;
            text.copy(event.text.text, 31, at);
            SDL_PushEvent(&event);
        }
        Settle();
    }
    void Button(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint8 clicks = 1)
    {
        SDL_Event event = {};
        event.type = type;
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
        event.button.clicks = clicks;
        SDL_PushEvent(&event);
    }
    void Motion(int x, int y)
    {
        SDL_Event event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }
    // Press, a few moves, release: a drag the way a hand makes it.
    void Drag(int x1, int y1, int x2, int y2, Uint8 button = SDL_BUTTON_LEFT)
    {
        Motion(x1, y1);
        Button(SDL_MOUSEBUTTONDOWN, x1, y1, button);
        for (int i = 1; i <= 4; ++i) {
            Motion(x1 + (x2 - x1) * i / 4, y1 + (y2 - y1) * i / 4);
        }
        Button(SDL_MOUSEBUTTONUP, x2, y2, button);
        Settle();
    }
    void Click(int x, int y)
    {
        Motion(x, y);
        Button(SDL_MOUSEBUTTONDOWN, x, y);
        Button(SDL_MOUSEBUTTONUP, x, y);
        Settle();
    }
    void Wheel(int notches)
    {
        for (int i = 0; i < std::abs(notches); ++i) {
            SDL_Event event = {};
            event.type = SDL_MOUSEWHEEL;
            event.wheel.y = notches > 0 ? 1 : -1;
            SDL_PushEvent(&event);
        }
        Settle();
    }
    void QuitEvent()
    {
        SDL_Event event = {};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
        Settle();
    }

    // Pixel of a world point and world point of a pixel, by the window's camera.
    VrPoint2D<int> Pixel(double x, double y)
    {
        VrPoint2D<int> p;
        m_Viewer->Camera().NCtoVC(VrPoint2D<double>(x, y), p);
        return p;
    }
    VrPoint2D<double> World(int x, int y)
    {
        VrPoint2D<double> p;
        m_Viewer->Camera().VCtoNC(VrPoint2D<int>(x, y), p);
        return p;
    }
    void Band(double x1, double y1, double x2, double y2)
    {
        const VrPoint2D<int> a = Pixel(x1, y1), b = Pixel(x2, y2);
        Drag(a.x, a.y, b.x, b.y);
    }

    std::string Status() const { return m_Viewer->Screen().Status(); }
    std::string Banner() const { return m_Viewer->Screen().Banner(); }
    bool Modified() const { return m_Viewer->Document().Modified(); }
    std::size_t Count() const { return m_Viewer->Model().GetAllElements().size(); }
    std::size_t Selected() const { return m_Viewer->Document().Selection().size(); }
    PromptKind Prompt() const { return m_Viewer->Files().Prompt().Kind(); }

    fs::path m_Dir;
    SDL_Window* m_SdlWindow = nullptr;
    SDL_Renderer* m_Renderer = nullptr;
    std::unique_ptr<ViewerWindow> m_Viewer;
    bool m_Running = true;
};

#endif
