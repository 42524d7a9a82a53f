// SPDX-License-Identifier: MIT
#include "ViewerCommands.h"

#include <algorithm>

#include "IdentifyState.h"
#include "MeasureState.h"
#include "ViewerStates.h"

namespace {

// Keeps one table that ties keys to commands, to factories for the interaction states and to help
// texts, and derives the key lookup, the overlay's lines and a Markdown table from it.
// CommandForKey scans the rows in order and the first matching chord wins, so two rows must not
// claim the same key with overlapping modifiers. The factory functions share one signature, so a
// row can hold any of them as a plain function pointer. Empty texts steer the output: a row
// without help stays out of HelpLines, and one without keysText out of KeyTableMarkdown.
template <typename State>
ViewerState* Make(StateHost& host)
{
    return new State(host);
}

// ShapeState needs a kind besides the host, so Make cannot build it. This function and the two
// after it each fix the kind and keep the signature the table expects.
ViewerState* MakeSegment(StateHost& host)
{
    return new ShapeState(host, ShapeState::Kind::Segment);
}
ViewerState* MakeRectangle(StateHost& host)
{
    return new ShapeState(host, ShapeState::Kind::Rectangle);
}
ViewerState* MakeCircle(StateHost& host)
{
    return new ShapeState(host, ShapeState::Kind::Circle);
}

// Apart from Any, a match is exact: a modifier that is held but not asked for rules the chord out.
// That lets z, Ctrl+Z and Ctrl+Shift+Z be three different commands, whatever the order of their
// rows.
bool Matches(Mods mods, bool ctrl, bool shift)
{
    switch (mods) {
    case Mods::None:
        return !ctrl && !shift;
    case Mods::Ctrl:
        return ctrl && !shift;
    case Mods::Shift:
        return !ctrl && shift;
    case Mods::CtrlShift:
        return ctrl && shift;
    case Mods::Any:
        return true;
    }
    // Reached only by a value that has no case above; such a chord matches no key.
    return false;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references to it and
// pointers to its rows stay valid. It is const, which keeps the lookup and both help texts in
// step.
const std::vector<CommandRow>& CommandTable()
{
    using C = Command;
    using M = Mods;
    // The State rows share one command and differ in the factory at their end, so a new state
    // needs a row with its own factory. PanRight and similar rows have empty texts because the row
    // before them describes the group. The wheel row has no keys, so the lookup cannot return it;
    // it is there for the help texts alone. Plus is also listed as equals, and the question mark
    // also as Shift with slash, because SDL names a key by its unshifted symbol on many layouts. A
    // null doc means that the short help serves in both outputs.
    static const std::vector<CommandRow> table = {
        {C::State, {{SDLK_s, M::None}}, "`s`", "select: click picks, drag selects",
         "Select state: a click picks the entity nearest to the pointer within 4 pixels, whatever "
         "the zoom; a drag from left to right selects what lies wholly inside the band "
         "(`GetElementsIncludedIn`, solid blue band), a drag from right to left also what it "
         "touches (`GetElementsOverlapedOn`, dashed green band); Shift adds to the selection; a "
         "double click zooms onto the entity under the pointer",
         "Select", &Make<SelectState>},
        {C::State, {{SDLK_l, M::None}}, "`l`", "draw a segment",
         "Segment state: drag from one end to the other", "Segment", &MakeSegment},
        {C::State, {{SDLK_r, M::None}}, "`r`", "draw a rectangle",
         "Rectangle state: drag from corner to corner", "Rectangle", &MakeRectangle},
        {C::State, {{SDLK_c, M::None}}, "`c`", "draw a circle",
         "Circle state: drag from the centre to the outline", "Circle", &MakeCircle},
        {C::State, {{SDLK_m, M::None}}, "`m`", "move the selection",
         "Move state: drag moves the selection (a press on an unselected entity selects it "
         "first); the release makes the move",
         "Move", &Make<MoveState>},
        {C::State, {{SDLK_z, M::None}}, "`z`", "zoom to a dragged box",
         "Zoom state: drag a rectangle; the view shows it, centred", "Zoom", &Make<ZoomState>},
        {C::State, {{SDLK_p, M::None}}, "`p`", "pan by dragging", "Pan state: drag moves the view",
         "Pan", &Make<PanState>},
        {C::State, {{SDLK_d, M::None}}, "`d`", "measure a distance",
         "Measure state: drag from one point to another (both snap to end points); the distance "
         "and its x and y parts are on the status line while dragging and after; a click without "
         "a drag on a rectangle, a circle or a closed polyline says its area and perimeter",
         "Measure", &Make<MeasureState>},
        {C::State, {{SDLK_i, M::None}}, "`i`", "identify: click shows layer, attributes",
         "Identify state: a click on an entity shows its kind, its layer and its attributes in a "
         "panel at the top left; a click on nothing closes it",
         "Identify", &Make<IdentifyState>},
        {C::HoldToPan, {{SDLK_SPACE, M::Any}}, "middle button drag, Space + left drag",
         "pan in any state", nullptr},
        {C::PanLeft, {{SDLK_LEFT, M::Any}}, "arrow keys", "pan by a tenth of the window", nullptr},
        {C::PanRight, {{SDLK_RIGHT, M::Any}}, "", "", nullptr},
        {C::PanUp, {{SDLK_UP, M::Any}}, "", "", nullptr},
        {C::PanDown, {{SDLK_DOWN, M::Any}}, "", "", nullptr},
        {C::None, {}, "wheel", "zoom about the pointer",
         "zoom about the pointer (1.25 per notch); zooming stops where the camera would clamp its "
         "zoom (\"zoom limit reached\")"},
        {C::ZoomIn, {{SDLK_PLUS, M::Any}, {SDLK_EQUALS, M::Any}, {SDLK_KP_PLUS, M::Any}},
         "`+` / `-`", "zoom about the window's centre", nullptr},
        {C::ZoomOut, {{SDLK_MINUS, M::Any}, {SDLK_KP_MINUS, M::Any}}, "", "", nullptr},
        {C::Fit, {{SDLK_f, M::None}}, "`f`", "fit the whole drawing",
         "fit the whole drawing, centred: the camera's view bound becomes the drawing's extent "
         "(plus 5 %) and the view region that extent grown to the window's shape"},
        {C::DeleteSelection, {{SDLK_DELETE, M::Any}, {SDLK_BACKSPACE, M::Any}}, "Delete, Backspace",
         "delete the selection",
         "remove the selected entities (the undo history keeps them)"},
        {C::SelectAll, {{SDLK_a, M::Ctrl}}, "Ctrl+A", "select everything", nullptr},
        {C::Escape, {{SDLK_ESCAPE, M::Any}}, "Esc, right button",
         "cancel the gesture; Esc clears the selection",
         "cancel the gesture in progress; Esc also clears the selection (or hides the key "
         "overlay)"},
        {C::Undo, {{SDLK_z, M::Ctrl}}, "Ctrl+Z", "undo", nullptr},
        {C::Redo, {{SDLK_z, M::CtrlShift}, {SDLK_y, M::Ctrl}}, "Ctrl+Shift+Z, Ctrl+Y", "redo",
         nullptr},
        {C::Layers, {{SDLK_l, M::Ctrl}}, "Ctrl+L", "show or hide the layer panel",
         "show or hide the layer panel (top right): each layer with its colour, `[x]` when shown; "
         "a click on a layer shows or hides it (an undoable edit of the drawing, saved with it); "
         "the entities of a hidden layer are neither drawn, picked nor selected"},
        {C::Copy, {{SDLK_c, M::Ctrl}}, "Ctrl+C", "copy the selection",
         "copy the selected entities (as they are now; later edits do not change the copy)"},
        {C::Paste, {{SDLK_v, M::Ctrl}}, "Ctrl+V", "paste, shifted beside the last",
         "paste the copied entities, each paste shifted 16 pixels right and down from the last so "
         "that it shows; one undo step; the pasted entities are selected"},
        {C::Open, {{SDLK_o, M::Ctrl}}, "Ctrl+O, dropping a file", "open another file",
         "open another file: type a path in the window, or Down/Up for the files opened lately "
         "(asks first when there are unsaved changes; a file that does not read leaves the drawing "
         "shown as it was); dropping a file on the window opens it the same way"},
        {C::ExportView, {{SDLK_e, M::Ctrl}}, "Ctrl+E", "export the view to SVG and PNG",
         "export the view (the drawing as shown, with the scale bar) to DRAWING-view.svg and "
         "DRAWING-view.png beside the drawing, never over an existing file (-1, -2 ... added)"},
        {C::Save, {{SDLK_s, M::Ctrl}}, "Ctrl+S", "save",
         "save to the file (asks first when the file on disk did not read, or when it is a "
         "drawing this window did not open)"},
        {C::SaveAs, {{SDLK_s, M::CtrlShift}}, "Ctrl+Shift+S", "save as",
         "save as: type a path in the window (Enter saves, Ctrl+U clears, Backspace deletes, Esc "
         "cancels; Enter again replaces an existing file)"},
        {C::Reload, {{SDLK_r, M::Ctrl}}, "Ctrl+R", "read the file again (asks when unsaved)",
         "read the file again (asks first when there are unsaved changes; undoable)"},
        {C::Quit, {{SDLK_q, M::Ctrl}}, "Ctrl+Q, closing the window",
         "quit (asks when there are unsaved changes)",
         "quit (asks first when there are unsaved changes)"},
        {C::OpenAutosave, {{SDLK_F2, M::Any}}, "F2", "open the autosave the banner offers",
         "open the autosave the banner offers, as an undoable step"},
        {C::Help, {{SDLK_F1, M::Any}, {SDLK_QUESTION, M::Any}, {SDLK_SLASH, M::Shift}}, "F1, `?`",
         "show or hide this overlay", "show or hide the key overlay"},
    };
    return table;
}

// Only Ctrl and Shift are examined, left or right alike. Alt, Caps Lock and Num Lock are ignored,
// so s still selects with Caps Lock on. For Ctrl+Shift+Z the scan passes the Zoom row (None) and
// the Undo row (Ctrl) and stops at Redo (CtrlShift).
const CommandRow* CommandForKey(SDL_Keycode key, Uint16 mod)
{
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    for (const CommandRow& row : CommandTable()) {
        for (const KeyChord& chord : row.keys) {
            if (chord.key == key && Matches(chord.mods, ctrl, shift)) {
                // Points into the static table, so the caller can keep it and must not delete it.
                return &row;
            }
        }
    }
    // Null tells the caller that the key is bound to nothing with these modifiers.
    return nullptr;
}

std::vector<std::string> HelpLines()
{
    std::vector<std::string> lines = {"Keys (F1 or ? closes)"};
    for (const CommandRow& row : CommandTable()) {
        // The first character is read without a null check, so every row needs a help string, even
        // if it is empty.
        if (*row.help == '\0') {
            continue;
        }
        std::string keys = row.keysText;
        // The backticks are Markdown marks for the other output and would show as plain characters
        // in the overlay.
        keys.erase(std::remove(keys.begin(), keys.end(), '`'), keys.end());
        // Pads the keys to 22 characters so that the descriptions line up, yet leaves at least two
        // spaces after a longer text. "Esc, right button" has 17 characters and is filled to 22;
        // "middle button drag, Space + left drag" has 37 and grows to 39, so its description
        // starts further right.
        keys.resize(std::max<std::size_t>(keys.size() + 2, 22), ' ');
        lines.push_back(keys + row.help);
    }
    return lines;
}

std::string KeyTableMarkdown()
{
    std::string table = "| Input | Effect |\n|---|---|\n";
    for (const CommandRow& row : CommandTable()) {
        // Here the key text decides, not the help, since it fills the first column. It must not be
        // null either.
        if (*row.keysText == '\0') {
            continue;
        }
        // The longer doc is preferred where a row has one; Undo has none, so its line is "| Ctrl+Z
        // | undo |". The texts go in unescaped, so a vertical bar in a row's text would begin
        // another column, and a line break would end the table row early.
        table += std::string("| ") + row.keysText + " | " + (row.doc != nullptr ? row.doc : row.help) +
                 " |\n";
    }
    return table;
}
