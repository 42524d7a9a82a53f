// SPDX-License-Identifier: MIT
// The viewer's tools beyond drawing and saving, in-process (see ViewerTestFixture.h): opening
// another file from inside the window (Ctrl+O, the recent files, a dropped file), copy and
// paste, the export of the view to SVG and PNG, the scale bar, and the area of a clicked shape.
#include <png.h>

#include <cstring>
#include <vector>

#include "RecentFiles.h"
#include "ScaleBar.h"
#include "ShapeArea.h"
#include "ViewExport.h"
#include "ViewerTestFixture.h"

namespace {

const char* const TwoEntities = "2\nSegment 0 0 10 10 0.5 \nCircle 5 5 2 0.5 \n";

// Pixels of a PNG file that differ from its first pixel (the background); -1 when it does not
// read as PNG.
long InkPixels(const fs::path& path)
{
    png_image image;
    // libpng's simplified reader requires a zeroed structure with the version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return -1;
    }
    // This has to come after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which works out the buffer from it. RGBA makes every pixel four bytes,
    // whatever the file stores.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        return -1;
    }
    long ink = 0;
    // Starts at the second pixel, since the first is the one compared against, and steps four
    // bytes, one RGBA pixel, at a time.
    for (std::size_t at = 4; at + 4 <= pixels.size(); at += 4) {
        ink += std::memcmp(&pixels[at], &pixels[0], 4) != 0 ? 1 : 0;
    }
    return ink;
}

class ViewerFeaturesTest : public ViewerTest
{
protected:
    void Drop(const fs::path& path)
    {
        SDL_Event event = {};
        event.type = SDL_DROPFILE;
        // The path must be on SDL's heap, because the receiver of a drop event releases it with
        // SDL_free; a pointer into the path object would not do.
        event.drop.file = SDL_strdup(path.c_str());  // the window frees it, as SDL's own
        SDL_PushEvent(&event);
        Settle();
    }
    void OpenTyped(const fs::path& path)
    {
        // Types a path into the open prompt as a user would. A failed ASSERT here leaves only this
        // helper, not the test that called it, so the callers check the prompt or the path again
        // themselves.
        Key(SDLK_o, KMOD_LCTRL);
        ASSERT_EQ(Prompt(), PromptKind::OpenPath);
        // The field starts with the drawing's folder.
        EXPECT_EQ(m_Viewer->Files().Prompt().Field(), m_Dir.string() + "/");
        // Empties the prefilled folder first; otherwise the absolute path would be typed on after
        // it.
        Key(SDLK_u, KMOD_LCTRL);
        Text(path.string());
        Key(SDLK_RETURN);
    }
    std::string Path() const { return m_Viewer->Files().Path(); }
};

// --- opening another file ----------------------------------------------------------------

TEST_F(ViewerFeaturesTest, CtrlOAsksAboutUnsavedChangesAndOpensTheTypedFile)
{
    Put(File("first.g2d"), FiveEntities);
    Put(File("second.g2d"), TwoEntities);
    Start(File("first.g2d"));
    // The band takes in two of the five entities, so the delete leaves three. That count tells the
    // edited drawing from the file on disk in the checks below.
    Band(0, 0, 70, 70);
    Key(SDLK_DELETE);
    ASSERT_TRUE(Modified());

    // A name that does not exist keeps the prompt open, saying so.
    OpenTyped(File("nowhere.g2d"));
    EXPECT_EQ(Prompt(), PromptKind::OpenPath);
    EXPECT_TRUE(Contains(m_Viewer->Files().Prompt().Lines("", "").back(), "does not exist"));
    // The refused name is still in the field and has to go before the next one is typed.
    Key(SDLK_u, KMOD_LCTRL);
    Text(File("second.g2d").string());
    Key(SDLK_RETURN);
    ASSERT_EQ(Prompt(), PromptKind::Unsaved) << "unsaved changes are asked about first";
    Key(SDLK_ESCAPE);
    EXPECT_EQ(Count(), 3u) << "cancelled: the drawing stays";
    EXPECT_EQ(Path(), File("first.g2d").string());

    OpenTyped(File("second.g2d"));
    ASSERT_EQ(Prompt(), PromptKind::Unsaved);
    Key(SDLK_s);  // save, then open
    EXPECT_EQ(Prompt(), PromptKind::None);
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(Path(), File("second.g2d").string());
    EXPECT_FALSE(Modified());
    // The first line of a drawing is its entity count, so "3\n" shows that the edited drawing was
    // written, not the five entities it was read with.
    EXPECT_TRUE(Contains(Slurp(File("first.g2d")), "3\n")) << "the save before opening";
    EXPECT_TRUE(Contains(m_Viewer->Title(), "second.g2d"));
    Key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(Count(), 2u) << "another file is not an undo step of this one";
}

TEST_F(ViewerFeaturesTest, AFileThatDoesNotReadLeavesTheDrawingSavingWhereItDid)
{
    Put(File("first.g2d"), FiveEntities);
    // The length is given because the bytes contain zeros, at which a plain C string would end: 8
    // bytes of signature, 4 of chunk length and 4 of "IHDR" make 16.
    Put(File("picture.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // The count promises five entities but only one follows, which is why one is expected after
    // opening.
    Put(File("cut.g2d"), "5\nSegment 0 0 1 1 0.5 \n");
    Start(File("first.g2d"));
    Band(0, 0, 70, 70);
    Key(SDLK_DELETE);
    // The order matters: the picture must leave first.g2d on screen with its three entities, while
    // the cut drawing replaces it.
    for (const char* name : {"picture.png", "cut.g2d"}) {
        SCOPED_TRACE(name);
        OpenTyped(File(name));
        // The question is answered only when it is shown, so the test holds whether a file is
        // refused before or after asking.
        if (Prompt() == PromptKind::Unsaved) {
            Key(SDLK_d);  // discard: the drawing on screen is still what it was
        }
        if (std::string(name) == "picture.png") {
            EXPECT_TRUE(Contains(Status(), "not opened")) << Status();
            EXPECT_EQ(Count(), 3u);
            EXPECT_EQ(Path(), File("first.g2d").string()) << "Ctrl+S still saves the drawing shown";
        } else {
            // A damaged drawing opens as ever, the entities before the damage, marked modified.
            EXPECT_EQ(Count(), 1u);
            EXPECT_EQ(Path(), File("cut.g2d").string());
            EXPECT_TRUE(Modified());
        }
    }
    EXPECT_TRUE(Contains(Slurp(File("picture.png")), "IHDR"))
        << "what is not a drawing is left alone";
}

TEST_F(ViewerFeaturesTest, TheRecentFilesAreOfferedNewestFirstAndADroppedFileOpensToo)
{
    Put(File("a.g2d"), FiveEntities);
    Put(File("b.g2d"), TwoEntities);
    Start(File("a.g2d"));
    Drop(File("b.g2d"));
    EXPECT_EQ(Path(), File("b.g2d").string());
    EXPECT_EQ(Count(), 2u);
    // Opening a.g2d at the start counts as a use too, so the dropped b.g2d stands before it.
    const std::vector<std::string> recent = {File("b.g2d").string(), File("a.g2d").string()};
    EXPECT_EQ(m_Viewer->Files().Recent().Paths(), recent);
    // The list on disk is plain text, one path to a line, in the same order as in memory.
    EXPECT_EQ(Slurp(File("config/g2d-viewer/recent")), recent[0] + "\n" + recent[1] + "\n");

    // Down twice picks the second newest, a.g2d; Enter opens it.
    Key(SDLK_o, KMOD_LCTRL);
    Key(SDLK_DOWN);
    Key(SDLK_DOWN);
    EXPECT_EQ(m_Viewer->Files().Prompt().Field(), recent[1]);
    Key(SDLK_RETURN);
    EXPECT_EQ(Path(), File("a.g2d").string());
    EXPECT_EQ(Count(), 5u);

    // A drop while a question is open opens nothing.
    Band(0, 0, 70, 70);
    Key(SDLK_DELETE);
    Key(SDLK_q, KMOD_LCTRL);
    ASSERT_EQ(Prompt(), PromptKind::Unsaved);
    Drop(File("b.g2d"));
    EXPECT_EQ(Path(), File("a.g2d").string());
    EXPECT_EQ(Count(), 3u);
    Key(SDLK_ESCAPE);
}

TEST(RecentFilesTest, AListIsReadAsFarAsItIsOneAndNeverReplacedWhenItIsNot)
{
    // mkdtemp writes the name it chose over the X characters, so it needs a writable string; the
    // path is taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "recent-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    struct Case
    {
        const char* name;
        std::string text;  ///< the list on disk before; "-" for none
        std::vector<std::string> read;
        bool written;  ///< Add writes the list
    };
    // In the third row "relative" and the blank line go and the second "/a" is a repeat, leaving
    // "/a", "/b" in the order they were first met. The last row gives its length, 6, because of
    // the zero byte; its valid first line does not save it, and nothing is read.
    const std::vector<Case> cases = {
        {"missing", "-", {}, true},
        {"empty", "", {}, true},
        {"lines that are not paths dropped, repeats once",
         "/a\nrelative\n\n/b\n/a\n",
         {"/a", "/b"},
         true},
        {"no final line break", "/a\n/b", {"/a", "/b"}, true},
        {"bytes that are not text", std::string("/a\n\0\x01\x02", 6), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so that no list written by one is read by the next.
        const fs::path file = dir / c.name / "recent";
        fs::create_directories(file.parent_path());
        if (c.text != "-") {
            Put(file, c.text);
        }
        RecentFiles recent(file.string());
        EXPECT_EQ(recent.Paths(), c.read);
        std::string problem;
        EXPECT_EQ(recent.Add("/new", problem), c.written) << problem;
        // The new path leads the list in memory even when the file was not written, so the running
        // viewer can still offer it.
        EXPECT_EQ(recent.Paths().front(), "/new");
        if (!c.written) {
            EXPECT_EQ(Slurp(file), c.text) << "a list that is not one is left as it was";
        } else {
            // A second object reads the file afresh, which shows that the path reached the disk
            // and not just this object.
            EXPECT_EQ(RecentFiles(file.string()).Paths().front(), "/new");
        }
    }
    // At most Depth paths, the oldest going first; a name with a line break is not kept.
    RecentFiles recent((dir / "deep" / "recent").string());
    std::string problem;
    // Fifteen adds, "/f0" to "/f14", overfill the list; the last one added must be at its front.
    for (int i = 0; i < 15; ++i) {
        recent.Add("/f" + std::to_string(i), problem);
    }
    EXPECT_EQ(recent.Paths().size(), RecentFiles::Depth);
    EXPECT_EQ(recent.Paths().front(), "/f14");
    EXPECT_FALSE(recent.Add("/two\nlines", problem));
    // Read back from disk: the refused name must not have got into the file either, where its line
    // break would make two lines of it.
    EXPECT_EQ(RecentFiles((dir / "deep" / "recent").string()).Paths().front(), "/f14");
    fs::remove_all(dir);
}

// --- copy and paste ------------------------------------------------------------------------

TEST_F(ViewerFeaturesTest, PasteAddsShiftedCopiesAsOneUndoStepAndSelectsThem)
{
    Put(File("copy.g2d"), FiveEntities);
    Start(File("copy.g2d"));
    Key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(Status(), "nothing to paste: Ctrl+C copies the selection");
    Band(0, 0, 70, 70);  // the first segment and the first rectangle
    ASSERT_EQ(Selected(), 2u);
    Key(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(Status(), "copied 2");
    EXPECT_FALSE(Modified()) << "copying changed the drawing";
    Key(SDLK_DELETE);  // the copy does not depend on the originals
    Key(SDLK_v, KMOD_LCTRL);
    Key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(Status(), "pasted 2");
    // Five, less the two deleted, plus two pastes of two.
    EXPECT_EQ(Count(), 7u);
    ASSERT_EQ(Selected(), 2u) << "the last paste is the selection";
    // Each paste is 16 pixels right and down from the last: the second 32 from the original.
    const VrPoint2D<int> original = Pixel(10, 10);
    // Without this flag the loop would pass unnoticed if the selection held no segment.
    bool found = false;
    for (G2BsEntity* entity : m_Viewer->Document().Selection()) {
        if (auto* segment = dynamic_cast<ExSegment*>(entity)) {
            const VrPoint2D<int> at = Pixel(segment->GetStart().x, segment->GetStart().y);
            // One pixel of slack, as both ends are rounded to whole pixels.
            EXPECT_NEAR(at.x - original.x, 32, 1);
            EXPECT_NEAR(at.y - original.y, 32, 1);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(Modified());
    Key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(Count(), 5u) << "one paste is one undo step";
    EXPECT_EQ(Selected(), 0u) << "the undone paste is no longer selected";
    Key(SDLK_z, KMOD_LCTRL);
    // The count has gone 7, 5, 3 and is now 5 again: two pastes undone, then the delete.
    Key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(Count(), 5u);
    EXPECT_FALSE(Modified()) << "back at the file";
}

// --- the view: export, scale bar, area ------------------------------------------------------

TEST_F(ViewerFeaturesTest, CtrlEExportsTheViewBesideTheDrawingNeverOverAFile)
{
    Put(File("plan.g2d"), FiveEntities);
    // The name the PNG would take is already in use, so the PNG moves on to "-1" while the SVG,
    // whose name is free, keeps the plain one.
    Put(File("plan-view.png"), "a file of the user's");
    Start(File("plan.g2d"));
    Key(SDLK_e, KMOD_LCTRL);
    EXPECT_EQ(Status(), "exported the view to " + File("plan-view.svg").string() + " and " +
                            File("plan-view-1.png").string());
    EXPECT_EQ(Slurp(File("plan-view.png")), "a file of the user's");
    const std::string svg = Slurp(File("plan-view.svg"));
    EXPECT_TRUE(Contains(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\""));
    for (const char* element : {"<line ", "<rect x=", "<circle ", "</svg>"}) {
        EXPECT_TRUE(Contains(svg, element)) << element;
    }
    EXPECT_TRUE(Contains(svg, ">" + m_Viewer->ScaleBarLabel() + "</text>")) << "the scale bar";
    // A file that does not read as PNG gives -1 and fails here too.
    EXPECT_GT(InkPixels(File("plan-view-1.png")), 200) << "the PNG shows the drawing";

    // A name the view cannot be written to says why and writes nothing.
    EXPECT_FALSE(m_Viewer->ExportView(File("plan.pdf").string()));
    EXPECT_TRUE(Contains(Status(), ".svg or .png"));
    EXPECT_FALSE(m_Viewer->ExportView(File("no/such/dir/v.svg").string()));
    EXPECT_TRUE(Contains(Status(), "view not exported"));
    EXPECT_FALSE(fs::exists(File("plan.pdf")));
}

TEST(ScaleBarTest, TheBarIsTheLongestRoundLengthThatFits)
{
    struct Case
    {
        double unitsPerPixel;
        double length;
        int pixels;
        const char* label;
    };
    // The bar may take up 120 pixels. At 3 units a pixel that is 360 units; the longest round
    // length within it is 200, and 200 / 3 rounds to 67 pixels. At 1234 it is 148080 units, so
    // 100000, drawn 81 pixels long.
    const std::vector<Case> cases = {
        {1.0, 100.0, 100, "100"},      {0.5, 50.0, 100, "50"},      {0.01, 1.0, 100, "1"},
        {3.0, 200.0, 67, "200"},       {1234.0, 1e5, 81, "100000"}, {2e-7, 2e-5, 100, "2e-05"},
        {1.0 / 0.9, 100.0, 90, "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unitsPerPixel);
        const ScaleBar bar = ChooseScaleBar(c.unitsPerPixel, 120);
        EXPECT_DOUBLE_EQ(bar.length, c.length);
        EXPECT_EQ(bar.pixels, c.pixels);
        EXPECT_EQ(bar.label, c.label);
        EXPECT_LE(bar.pixels, 120);
    }
    // A scale that is zero, negative, not a number or infinite has no round length to show; the
    // answer is a bar of no pixels.
    for (const double bad : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        EXPECT_EQ(ChooseScaleBar(bad, 120).pixels, 0) << bad;
    }
}

TEST_F(ViewerFeaturesTest, AClickInMeasureSaysTheAreaOfAClosedShape)
{
    // The polyline is closed because its last point repeats its first. It is a right triangle with
    // sides 40, 30 and 50: area 40 * 30 / 2 = 600, perimeter 120.
    Put(File("area.g2d"), "4\nRectangle 20 30 50 60 0.5 \nCircle 120 80 15 0.5 \n"
                          "Polyline 4 200 0 240 0 200 30 200 0 0.5 \nSegment 10 100 60 100 0.5 \n");
    Start(File("area.g2d"));
    // Switches to measuring, where a click reports on a shape.
    Key(SDLK_d);
    struct Case
    {
        double x, y;  ///< a point on the outline
        const char* said;
    };
    // Each of the first three points lies on an outline: the rectangle's right edge, the circle's
    // rightmost point (120 + 15) and the triangle's base. The rectangle is 30 by 30, so 900 and
    // 120; the circle of radius 15 gives 225 pi and 30 pi.
    const std::vector<Case> cases = {
        {50, 45, "area 900, perimeter 120"},
        {135, 80, "area 706.858, perimeter 94.2478"},
        {220, 0, "area 600, perimeter 120"},
        {30, 100, "not a closed shape: no area (drag to measure a distance)"},
        {300, 300, "nothing here: click a closed shape for its area, or drag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const VrPoint2D<int> p = Pixel(c.x, c.y);
        Click(p.x, p.y);
        EXPECT_EQ(Status(), c.said);
    }
    // Measuring only reads the drawing, so five clicks must leave nothing to save.
    EXPECT_FALSE(Modified());
}

}  // namespace
