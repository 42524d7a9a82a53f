// SPDX-License-Identifier: MIT
// The viewer's logic in-process: a real ViewerWindow on SDL's dummy video driver and software
// renderer, driven by pushed SDL events, one turn of its loop at a time. States, prompts, the
// undo history and the unsaved mark, saving and every way the user's work is kept, the
// command table (which is also the documentation's key list), and what the overlay shows in a
// narrow window. The real window under X is left to the short smoke test (viewer_gui).
#include "ViewerTestFixture.h"

namespace {

// --- the command table ---------------------------------------------------------------------

TEST_F(ViewerTest, EveryStateKeyOfTheTableMakesItsStateCurrent)
{
    Put(File("model.g2d"), FiveEntities);
    Start(File("model.g2d"));
    for (const CommandRow& row : CommandTable()) {
        if (row.command != Command::State) {
            continue;
        }
        SCOPED_TRACE(row.state);
        // Only the row's first chord is pressed, and without a modifier, so a state row has to
        // hold at least one chord, and its first one has to work bare.
        Key(row.keys.front().key);
        EXPECT_EQ(m_Viewer->CurrentStateName(), row.state);
    }
    Key(SDLK_F1);
    EXPECT_TRUE(m_Viewer->HelpShown());
    Key(SDLK_ESCAPE);
    EXPECT_FALSE(m_Viewer->HelpShown());
    // Ctrl with a state's letter is another command, or none: never the state.
    Key(SDLK_s);
    // Select is made current first, so a Ctrl+L that wrongly switched state would show in the name
    // read below.
    Key(SDLK_l, KMOD_LCTRL);
    EXPECT_EQ(m_Viewer->CurrentStateName(), "Select");
}

TEST(ViewerCommandsTest, NoKeyIsBoundTwiceAndTheDocumentationListsTheTable)
{
    // Each pair of rows is met twice, once in either order, which does no harm. The address test
    // leaves out a row paired with itself, so two chords of one row may share a key.
    for (const CommandRow& a : CommandTable()) {
        for (const CommandRow& b : CommandTable()) {
            for (const KeyChord& x : a.keys) {
                for (const KeyChord& y : b.keys) {
                    // Mods::Any stands for every modifier, so it collides with whatever the other
                    // chord asks for: a key bound with Any in one row and with Ctrl in another
                    // counts as bound twice.
                    const bool overlap = x.mods == y.mods || x.mods == Mods::Any || y.mods == Mods::Any;
                    EXPECT_FALSE(&a != &b && x.key == y.key && overlap)
                        << a.keysText << " and " << b.keysText << " share a key";
                }
            }
        }
    }
    // docs/viewer.md holds the table between these two lines, as `g2d-viewer --keys` prints it.
    const std::string doc = Slurp(fs::path(QRUTGEOM2D_SOURCE_DIR) / "docs" / "viewer.md");
    const std::string begin = "<!-- keys: g2d-viewer --keys -->\n", end = "<!-- end of keys -->";
    const std::size_t from = doc.find(begin), to = doc.find(end);
    // Both markers must be found before the substr below, since arithmetic on npos would give a
    // meaningless range.
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // The slice starts right after the newline of the opening marker and stops just before the
    // closing one, so the comparison is byte for byte and includes the table's last newline.
    EXPECT_EQ(doc.substr(from + begin.size(), to - from - begin.size()), KeyTableMarkdown())
        << "docs/viewer.md's key list differs from the command table: run g2d-viewer --keys";
}

// --- drawing, selecting, the undo history and the unsaved mark ------------------------------

TEST_F(ViewerTest, DrawnShapesAreUndoStepsAndTheUnsavedMarkFollowsTheFile)
{
    Put(File("model.g2d"), FiveEntities);
    Start(File("model.g2d"));
    EXPECT_EQ(Status(), "read 5 entities from " + File("model.g2d").string());
    EXPECT_FALSE(Modified());

    Key(SDLK_l);
    // The expected world points are taken before the drag, from the same window pixels that the
    // drag uses.
    const VrPoint2D<double> a = World(250, 60), b = World(420, 160);
    // One pixel's length in world units. It is the tolerance for the saved coordinates, because
    // the mouse positions are whole pixels.
    const double pixel = 1.0 / m_Viewer->Camera().GetZoomFactor();
    Drag(250, 60, 420, 160);
    EXPECT_EQ(Status(), "added a Segment");
    EXPECT_EQ(Count(), 6U);
    EXPECT_TRUE(Modified());
    EXPECT_EQ(m_Viewer->Title(), "g2d-viewer - model.g2d*");
    Key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(Status(), "undid add of 1");
    EXPECT_FALSE(Modified()) << "undoing back to the file keeps the unsaved mark";
    Key(SDLK_y, KMOD_LCTRL);
    EXPECT_TRUE(Modified());

    Key(SDLK_s, KMOD_LCTRL);
    EXPECT_TRUE(Contains(Status(), "saved 6 entities"));
    EXPECT_FALSE(Modified());
    std::istringstream saved(Slurp(File("model.g2d")));
    std::string line;
    // Seven lines are read and the last is kept: the count, the five entities from the start, then
    // the new segment, which is written at the end.
    for (int i = 0; i < 7; ++i) {
        std::getline(saved, line);
    }
    std::istringstream segment(line);
    std::string name;
    double x1, y1, x2, y2;
    segment >> name >> x1 >> y1 >> x2 >> y2;
    EXPECT_EQ(name, "Segment");
    EXPECT_NEAR(x1, a.x, pixel);
    EXPECT_NEAR(y1, a.y, pixel);
    EXPECT_NEAR(x2, b.x, pixel);
    EXPECT_NEAR(y2, b.y, pixel);

    // Two edits after the save, one undone: still unsaved; both undone: the file again.
    Drag(600, 400, 650, 450);
    Drag(600, 450, 650, 500);
    Key(SDLK_z, KMOD_LCTRL);
    EXPECT_TRUE(Modified()) << "undoing one of two edits after the save cleared the mark";
    Key(SDLK_z, KMOD_LCTRL);
    EXPECT_FALSE(Modified());
    // Ctrl+Shift+Z redoes one of the two undone drags, so the drawing differs from the saved file
    // again.
    Key(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT);
    EXPECT_TRUE(Modified()) << "a redo after the save is not marked";
}

// The corners given to Band are world coordinates, and the order of the two x values sets the
// rule: a rising x takes what is wholly inside, a falling x also what is touched.
TEST_F(ViewerTest, BandsSelectInsideOrTouchingAndUndoPutsDeletedEntitiesBack)
{
    Put(File("model.g2d"), FiveEntities);
    Start(File("model.g2d"));
    // Left to right: only what lies wholly inside (the circle and the second segment, not the
    // second rectangle the band cuts).
    Band(100, 102, 195, 15);
    EXPECT_EQ(Selected(), 2U);
    Key(SDLK_DELETE);
    EXPECT_EQ(Status(), "deleted 2");
    EXPECT_EQ(Count(), 3U);
    Key(SDLK_z, KMOD_LCTRL);
    // Saving after the undo turns the order and the digits of the restored entities into text, so
    // one comparison with the original covers both.
    Key(SDLK_s, KMOD_LCTRL);
    EXPECT_EQ(Slurp(File("model.g2d")), FiveEntities) << "the entities are not back in their places";
    // Right to left: also what it only touches.
    Band(55, 50, 35, 40);
    EXPECT_EQ(Selected(), 1U);
    Key(SDLK_ESCAPE);
    EXPECT_EQ(Selected(), 0U);
}

TEST_F(ViewerTest, APressNearAnEndPointStartsExactlyThere)
{
    Put(File("snap.g2d"), FiveEntities);
    Start(File("snap.g2d"));
    Key(SDLK_l);
    const VrPoint2D<int> end = Pixel(60, 10);
    // The press is 3 pixels right of the end point and 2 above it, since pixel rows count
    // downwards: close enough to snap, but not on it.
    Drag(end.x + 3, end.y - 2, 500, 100);
    EXPECT_EQ(Status(), "added a Segment (snapped)");
    Key(SDLK_s, KMOD_LCTRL);
    // The leading newline ties the match to the start of a line. Without the snap the start would
    // be off by about 3 pixels' worth of world units and would not read exactly 60 10.
    EXPECT_TRUE(Contains(Slurp(File("snap.g2d")), "\nSegment 60 10 "));
}

TEST_F(ViewerTest, MeasuringSnapsToEndPointsAndShowsTheDistanceWhileDragging)
{
    Put(File("measure.g2d"), FiveEntities);
    Start(File("measure.g2d"));
    Key(SDLK_d);
    ASSERT_EQ(m_Viewer->CurrentStateName(), "Measure");
    const VrPoint2D<int> a = Pixel(10, 10), b = Pixel(60, 10), c = Pixel(120, 80);
    // The press, the motion and the release are pushed one by one instead of through Drag, because
    // the status has to be read while the button is still down.
    Motion(a.x + 2, a.y + 1);
    Button(SDL_MOUSEBUTTONDOWN, a.x + 2, a.y + 1);
    Motion(c.x, c.y);
    Settle();
    // From (10, 10) to (120, 80) the length is the root of 110² + 70² = 17000, which is 130.384.
    // The round dx and dy show that the start snapped, although the press was 2 pixels off.
    EXPECT_EQ(Status(), "distance 130.384 (dx 110, dy 70)") << "the length while dragging";
    Motion(b.x - 3, b.y + 2);
    // The release misses (60, 10) by a few pixels, so a distance of exactly 50 means that the end
    // snapped too.
    Button(SDL_MOUSEBUTTONUP, b.x - 3, b.y + 2);
    Settle();
    EXPECT_EQ(Status(), "distance 50 (dx 50, dy 0)");
    EXPECT_FALSE(Modified()) << "measuring changed the drawing";
}

TEST_F(ViewerTest, AClickBesideALinePicksItAtAnyZoom)
{
    Put(File("pick.g2d"), "2\nSegment 0 50000 100000 50000 0.5 \nSegment 0 0 100000 100000 0.5 \n");
    Start(File("pick.g2d"));
    const VrPoint2D<int> p = Pixel(20000, 50000);
    // The click is 2 pixels below the horizontal segment. With a drawing 100000 units wide in view
    // that is far more than the line's 0.5, so a reach measured in world units would miss it. The
    // diagonal passes x = 20000 at y = 20000, well away from the click.
    Click(p.x, p.y + 2);
    EXPECT_EQ(Status(), "selected 1");
}

TEST_F(ViewerTest, ZoomingPastTheCameraLimitAndBackKeepsTheView)
{
    Put(File("zoom.g2d"), FiveEntities);
    Start(File("zoom.g2d"));
    const VrRegion2D<double> before = m_Viewer->Camera().GetViewRegion();
    const double zoom = m_Viewer->Camera().GetZoomFactor();
    int refused = 0;
    for (int i = 0; i < 110; ++i) {
        Wheel(-1);
        refused += Status() == "zoom limit reached" ? 1 : 0;
        // The message is cleared after each turn, otherwise one refusal would still be showing at
        // the next step and be counted again.
        m_Viewer->Screen().Say("");
    }
    // Only the accepted steps are taken back: with 30 of the 110 refused, the wheel turns 80 the
    // other way. Going back the full 110 would end closer in than the start.
    Wheel(110 - refused);
    const VrRegion2D<double> after = m_Viewer->Camera().GetViewRegion();
    // Without at least one refusal the limit was not reached, and the comparisons below would say
    // nothing about it.
    EXPECT_GT(refused, 0);
    EXPECT_NEAR(after.xMin, before.xMin, 1.0 / zoom);
    EXPECT_NEAR(after.yMax, before.yMax, 1.0 / zoom);
    EXPECT_NEAR(m_Viewer->Camera().GetZoomFactor() / zoom, 1.0, 1e-6);
}

TEST_F(ViewerTest, AMoveMarksTheDrawingTheIndexFollowsAndUndoRestoresEveryDigit)
{
    Put(File("move.g2d"), FiveEntities);
    Start(File("move.g2d"));
    Key(SDLK_m);
    // The circle's centre is (120, 80), and the press is 15 units to the right of it.
    const VrPoint2D<int> p = Pixel(135, 80);
    const double zoom = m_Viewer->Camera().GetZoomFactor();
    Drag(p.x, p.y, p.x + 40, p.y + 20);
    EXPECT_EQ(Status(), "moved 1");
    EXPECT_TRUE(Modified()) << "a move does not mark the drawing unsaved";
    // Pixels become world units when divided by the zoom. The y shift is subtracted because 20
    // pixels down the window lowers the world y.
    const double cx = 120 + 40 / zoom, cy = 80 - 20 / zoom;
    // Back to Select, since in the Move state a drag would not draw a selection band.
    Key(SDLK_s);
    Band(cx - 17, cy + 17, cx + 17, cy - 17);
    EXPECT_EQ(Selected(), 1U) << "the index does not find the circle at its new place";
    // This band runs left to right, so a circle that still overlaps its old place in part does not
    // count.
    Band(104, 96, 136, 64);
    EXPECT_EQ(Selected(), 0U) << "the index still finds the circle at its old place";
    Key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(Status(), "undid move of 1");
    Key(SDLK_s, KMOD_LCTRL);
    // The text must match to the last digit. Moving back by the opposite shift could leave a
    // rounding error in the coordinates, and this comparison would show it.
    EXPECT_EQ(Slurp(File("move.g2d")), FiveEntities);
}

// --- quitting, signals and the autosave ------------------------------------------------------

TEST_F(ViewerTest, QuittingWithUnsavedChangesAsksAndSavingFromThePromptQuits)
{
    Put(File("quit.g2d"), FiveEntities);
    Start(File("quit.g2d"));
    Key(SDLK_a, KMOD_LCTRL);
    Key(SDLK_DELETE);
    Key(SDLK_q, KMOD_LCTRL);
    EXPECT_EQ(Prompt(), PromptKind::Unsaved);
    // Escape drops the question and the quit with it, and the changes stay unsaved, so the next
    // attempt has to ask again.
    Key(SDLK_ESCAPE);
    EXPECT_TRUE(m_Running);
    EXPECT_EQ(Prompt(), PromptKind::None);
    QuitEvent();  // closing the window asks the same
    EXPECT_EQ(Prompt(), PromptKind::Unsaved);
    // While the prompt is open, S is its answer "save" and not the key of the Select state.
    Key(SDLK_s);
    EXPECT_FALSE(m_Running);
    // A drawing file begins with its entity count, so an empty drawing is the count 0 alone.
    EXPECT_EQ(Slurp(File("quit.g2d")), "0\n");
}

TEST_F(ViewerTest, ASignalKeepsTheChangesAsideAndF2OpensThemUntilSavedIn)
{
    // This has to come before the raise: by default SIGTERM would end the test process itself.
    ViewerWindow::InstallSignalHandlers();
    Put(File("signal.g2d"), FiveEntities);
    Start(File("signal.g2d"));
    Key(SDLK_a, KMOD_LCTRL);
    Key(SDLK_DELETE);
    std::raise(SIGTERM);
    // The handler has run by the time raise returns. The loop acts on the signal at its next turn,
    // and Settle reports that it has ended.
    EXPECT_FALSE(Settle());
    EXPECT_EQ(Slurp(File("signal.g2d")), FiveEntities) << "the signal wrote over the file";
    EXPECT_EQ(Slurp(File("signal.g2d.autosave")), "0\n");

    Start(File("signal.g2d"));
    EXPECT_TRUE(Contains(Banner(), "signal.g2d.autosave holds unsaved changes"));
    // Opening the kept changes is an undo step on top of the file, which is why Ctrl+Z below leads
    // back to the unmodified drawing.
    Key(SDLK_F2);
    EXPECT_EQ(Count(), 0U);
    EXPECT_TRUE(Modified());
    Key(SDLK_z, KMOD_LCTRL);
    EXPECT_FALSE(Modified());
    // This save writes the five entities without the kept deletion, so the autosave is still the
    // only place that holds it and must stay.
    Key(SDLK_s, KMOD_LCTRL);
    EXPECT_TRUE(fs::exists(File("signal.g2d.autosave"))) << "a save without its changes removed it";
    // The redo brings the deletion back. Once that is saved, the file holds all that the autosave
    // held, and the autosave can go.
    Key(SDLK_y, KMOD_LCTRL);
    Key(SDLK_s, KMOD_LCTRL);
    EXPECT_FALSE(fs::exists(File("signal.g2d.autosave")));
    EXPECT_EQ(Slurp(File("signal.g2d")), "0\n");
    Start(File("signal.g2d"));
    EXPECT_EQ(Banner(), "");
}

// --- files that do not read, and files the user did not choose --------------------------------

TEST_F(ViewerTest, WhatIsNotADrawingIsRefusedAndNeverWritten)
{
    // The length is given because the bytes include NULs: built from the bare literal, the string
    // would end at the first one.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    Put(File("picture.png"), png);
    Start(File("picture.png"));
    EXPECT_TRUE(Contains(Banner(), "picture.png: not a drawing (binary data): nothing opened"));
    EXPECT_FALSE(Modified());
    // The title already names a new file beside the picture, so a save would go there and not into
    // the picture.
    EXPECT_EQ(m_Viewer->Title(), "g2d-viewer - picture.png.g2d");
    Key(SDLK_q, KMOD_LCTRL);
    EXPECT_FALSE(m_Running) << "quitting after a refused file asked";
    EXPECT_EQ(Slurp(File("picture.png")), png);
    // A single directory entry means that neither a drawing nor an autosave was left beside the
    // picture.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_Dir), {}), 1);

    Start(File("nosuch.json"));
    EXPECT_TRUE(Contains(Status(), "does not exist yet: Ctrl+S creates"));
    Key(SDLK_l);
    Drag(300, 200, 400, 250);
    Key(SDLK_s, KMOD_LCTRL);
    EXPECT_TRUE(fs::exists(File("nosuch.json.g2d")));
    EXPECT_FALSE(fs::exists(File("nosuch.json")));
}

TEST_F(ViewerTest, ADamagedFileIsShownModifiedAndSavedOverOnlyWithACopyKept)
{
    std::string text = "100\n";
    for (int i = 0; i < 100; ++i) {
        text += "Segment " + std::to_string(i) + " 0 " + std::to_string(i + 1) + " 5 0.5 \n";
    }
    // The last line, "Segment 99 0 100 5 0.5 " with its newline, is 24 characters long. Cutting 12
    // leaves "Segment 99 0", a segment without its end point, so 99 whole ones remain although the
    // count says 100.
    const std::string cut = text.substr(0, text.size() - 12);
    Put(File("cut.g2d"), cut);
    Start(File("cut.g2d"));
    EXPECT_TRUE(Contains(Banner(), "damaged file: showing the 99 entities before the damage"));
    // Nothing was edited, but what is shown is no longer what the file holds, so the drawing
    // counts as unsaved.
    EXPECT_TRUE(Modified());
    Key(SDLK_s, KMOD_LCTRL);
    EXPECT_EQ(Prompt(), PromptKind::Overwrite);
    Key(SDLK_ESCAPE);
    Key(SDLK_q, KMOD_LCTRL);
    // D answers the quit prompt with "discard", which must leave the damaged file as it was.
    Key(SDLK_d);
    EXPECT_FALSE(m_Running);
    EXPECT_EQ(Slurp(File("cut.g2d")), cut);

    Start(File("cut.g2d"));
    Key(SDLK_s, KMOD_LCTRL);
    Key(SDLK_o);
    EXPECT_TRUE(Contains(Status(), "the file that did not read is kept as"));
    EXPECT_EQ(Slurp(File("cut.g2d.unreadable")), cut);
    // Damaged again, in another way: two entities are announced, and the one circle breaks off
    // before its radius.
    Put(File("cut.g2d"), "2\nCircle 1 2");
    Key(SDLK_r, KMOD_LCTRL);
    // Reading the file again is an undo step like an edit, so the drawing from before it can be
    // brought back and saved over the file that did not read.
    Key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(Status(), "undid read of the file");
    Key(SDLK_s, KMOD_LCTRL);
    Key(SDLK_o);
    EXPECT_EQ(Slurp(File("cut.g2d.unreadable")), cut) << "the first copy was replaced";
    // The name of the first copy is taken, so the second gets a number and both survive.
    EXPECT_EQ(Slurp(File("cut.g2d.unreadable.1")), "2\nCircle 1 2");
}

TEST_F(ViewerTest, AFailedSaveKeepsEverythingAndSaveAsWritesElsewhere)
{
    fs::create_directory(File("locked"));
    Put(File("locked/model.g2d"), FiveEntities);
    Start(File("locked/model.g2d"));
    Key(SDLK_a, KMOD_LCTRL);
    Key(SDLK_DELETE);
    // With mode 0555 no entry can be added to or replaced in the folder, while the file's own mode
    // is untouched. This relies on a user bound by mode bits, which root is not.
    fs::permissions(File("locked"), fs::perms(0555));
    Key(SDLK_s, KMOD_LCTRL);
    // The mode is put back right after the attempt, so that the folder can be changed and removed
    // again.
    fs::permissions(File("locked"), fs::perms(0755));
    EXPECT_TRUE(Contains(Status(), "not saved: ")) << Status();
    EXPECT_TRUE(Contains(Status(), "Permission denied")) << Status();
    EXPECT_TRUE(Modified());
    EXPECT_EQ(Slurp(File("locked/model.g2d")), FiveEntities);
    // Only the drawing is in the folder: the failed save left no partial file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(File("locked")), {}), 1);
    Key(SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);
    ASSERT_EQ(Prompt(), PromptKind::Path);
    // Ctrl+U empties the path field, otherwise the typed path would be added to what it already
    // holds.
    Key(SDLK_u, KMOD_LCTRL);
    Text(File("elsewhere.g2d").string());
    Key(SDLK_RETURN);
    EXPECT_EQ(Slurp(File("elsewhere.g2d")), "0\n");
    EXPECT_EQ(m_Viewer->Title(), "g2d-viewer - elsewhere.g2d");
}

TEST_F(ViewerTest, ASymbolicLinkIsSavedThroughWithTheModeKept)
{
    fs::create_directory(File("real"));
    // The literal is split after the byte order mark because a hex escape takes in every hex digit
    // that follows, and the 2 would become part of \xBF.
    Put(File("real/drawing.g2d"), "\xEF\xBB\xBF" "2\nSegment 1 2 3 4 0.5 \nCircle 5 6 7 0.5 \n");
    fs::permissions(File("real/drawing.g2d"), fs::perms(0600));
    // A relative target is resolved from the link's own folder, so it is written without the test
    // directory.
    fs::create_symlink("real/drawing.g2d", File("link.g2d"));
    Start(File("link.g2d"));
    EXPECT_EQ(Count(), 2U);
    Key(SDLK_a, KMOD_LCTRL);
    Key(SDLK_DELETE);
    Key(SDLK_s, KMOD_LCTRL);
    // Renaming a new file onto the link's path would have replaced the link by a plain file and
    // left the real drawing unchanged.
    EXPECT_TRUE(fs::is_symlink(File("link.g2d")));
    EXPECT_EQ(Slurp(File("real/drawing.g2d")), "0\n");
    EXPECT_EQ(fs::status(File("real/drawing.g2d")).permissions(), fs::perms(0600));
}

TEST_F(ViewerTest, AFileThatCannotBeReadIsReportedAndTheWindowGoesOn)
{
    Put(File("again.g2d"), FiveEntities);
    Start(File("again.g2d"));
    Key(SDLK_a, KMOD_LCTRL);
    Key(SDLK_DELETE);
    // A folder now stands under the drawing's name, so the path still exists but reading it fails.
    fs::rename(File("again.g2d"), File("again.bak"));
    fs::create_directory(File("again.g2d"));
    Key(SDLK_r, KMOD_LCTRL);
    EXPECT_EQ(Prompt(), PromptKind::Unsaved);
    Key(SDLK_d);
    EXPECT_TRUE(Contains(Status(), "cannot be read: Is a directory"));
    EXPECT_TRUE(m_Running);

    // On Linux this file opens, but a read at offset 0 fails because nothing is mapped at address
    // 0. The error thus comes from reading and not from opening.
    Start("/proc/self/mem");
    EXPECT_TRUE(Contains(Banner(), "/proc/self/mem: cannot be read: Input/output error"));
    EXPECT_TRUE(m_Running);
}

// --- a narrow window -------------------------------------------------------------------------

TEST_F(ViewerTest, ANarrowWindowShowsTheBannerAndTheBarWhole)
{
    fs::create_directory(File("a-rather-long-folder-name-for-a-narrow-window"));
    const fs::path file = File("a-rather-long-folder-name-for-a-narrow-window/narrow.g2d");
    Put(file, FiveEntities);
    // An autosave beside the drawing brings up the banner, and the long folder name makes it too
    // wide for one line.
    Put(file.string() + ".autosave", "0\n");
    Start(file, 640, 480);
    const std::string banner = Banner(), layout = m_Viewer->Overlay().BannerLayout();
    ASSERT_TRUE(Contains(layout, " of 640 | ")) << layout;
    // Each line no wider than the window less its margins; together the whole text.
    std::string joined;
    // Each banner line appears in the layout as " | width: text". The width starts 3 characters
    // after the separator and ends at the colon, and the text runs from 2 characters past the
    // colon to the next separator, or to the end for the last line.
    std::size_t at = layout.find(" | ");
    while (at != std::string::npos) {
        const std::size_t colon = layout.find(": ", at);
        const std::size_t next = layout.find(" | ", colon);
        EXPECT_LE(std::stoi(layout.substr(at + 3, colon - at - 3)), 624) << layout;
        joined += layout.substr(colon + 2, next == std::string::npos ? next : next - colon - 2);
        at = next;
    }
    // Wrapping may drop the space at which a line breaks, so both texts are compared without
    // spaces.
    auto squeeze = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    };
    EXPECT_EQ(squeeze(joined), squeeze(banner));

    // Two numbers are read from the bar's layout, one from index 4 to the comma and one from there
    // to " of ", and both must stay within 640. The layout is fetched anew at each call, so the
    // same check serves after the message has changed.
    auto barFits = [this] {
        const std::string bar = m_Viewer->Overlay().BarLayout();
        const std::size_t comma = bar.find(','), of = bar.find(" of ");
        return std::stoi(bar.substr(4, comma - 4)) <= 640 &&
               std::stoi(bar.substr(comma + 1, of - comma - 1)) <= 640;
    };
    EXPECT_TRUE(barFits()) << m_Viewer->Overlay().BarLayout();
    EXPECT_TRUE(Contains(m_Viewer->Overlay().BarLayout(), "read 5 entities from "));
    // A message too long for the bar is shortened in the middle and still ends with the reason.
    fs::permissions(file.parent_path(), fs::perms(0555));
    Key(SDLK_a, KMOD_LCTRL);
    Key(SDLK_DELETE);
    Key(SDLK_s, KMOD_LCTRL);
    fs::permissions(file.parent_path(), fs::perms(0755));
    const std::string bar = m_Viewer->Overlay().BarLayout();
    // These three bytes are the ellipsis in UTF-8, the sign that the middle was cut out.
    EXPECT_TRUE(Contains(bar, "\xE2\x80\xA6")) << bar;
    EXPECT_TRUE(Contains(bar, "Permission denied || ")) << bar;
    EXPECT_TRUE(barFits()) << bar;
}

#if defined(QRUTGEOM2D_VIEWER_IMPORT)
// --- a map with a drawing saved from it beside it --------------------------------------------

TEST_F(ViewerTest, AMapWithADrawingBesideItAsksWhichToOpenAndNeverReplacesIt)
{
    const std::string map =
        R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},)"
        R"( "geometry": {"type": "LineString", "coordinates": [[10, 10], [60, 10]]}}]})";
    Put(File("map.geojson"), map);
    Start(File("map.geojson"));
    EXPECT_EQ(Count(), 3U);  // the origin (the map's coordinate system), its layer, the line
    Key(SDLK_s, KMOD_LCTRL);
    // The saved text is kept to show at the end that none of the later openings changed this
    // drawing.
    const std::string first = Slurp(File("map.geojson.g2d"));
    ASSERT_FALSE(first.empty());

    Start(File("map.geojson"));
    EXPECT_EQ(Prompt(), PromptKind::Reopen);
    Key(SDLK_d);
    EXPECT_EQ(Status(), "read 3 entities from " + File("map.geojson.g2d").string());

    Start(File("map.geojson"));
    Key(SDLK_i);
    EXPECT_EQ(m_Viewer->Title(), "g2d-viewer - map.geojson.1.g2d");
    Key(SDLK_a, KMOD_LCTRL);
    Key(SDLK_DELETE);
    Key(SDLK_s, KMOD_LCTRL);
    EXPECT_EQ(Slurp(File("map.geojson.1.g2d")), "0\n");
    EXPECT_EQ(Slurp(File("map.geojson.g2d")), first);

    Start(File("map.geojson"));
    // Escape leaves the question unanswered, so the drawing beside the map was not opened and a
    // plain save may not assume that it can be replaced: it asks for a path.
    Key(SDLK_ESCAPE);
    Key(SDLK_s, KMOD_LCTRL);
    EXPECT_EQ(Prompt(), PromptKind::Path) << "saving over a drawing not opened did not ask";
    Key(SDLK_ESCAPE);
    EXPECT_EQ(Slurp(File("map.geojson.g2d")), first);
    EXPECT_EQ(Slurp(File("map.geojson")), map);
}
#endif

}  // namespace
