// SPDX-License-Identifier: MIT
// The viewer's commands and their keys, in one table: it drives the key handler, fills the
// key overlay (F1) and is the key list of docs/viewer.md, which a test compares with it. A new
// command is one row here (and, for a mouse-interaction state, its state class: the row
// makes it, and the window registers every state the table makes).
#ifndef QRUTGEOM2D_VIEWER_VIEWERCOMMANDS_H
#define QRUTGEOM2D_VIEWER_VIEWERCOMMANDS_H

#include <string>
#include <vector>

#include <SDL.h>

class StateHost;
class ViewerState;

/// What a key asks for. A state command only makes its state current.
enum class Command {
    None,
    State,  ///< make the row's state current
    Fit,
    ZoomIn,
    ZoomOut,
    PanLeft,
    PanRight,
    PanUp,
    PanDown,
    HoldToPan,
    DeleteSelection,
    SelectAll,
    Escape,
    Undo,
    Redo,
    Layers,
    Copy,
    Paste,
    Open,
    ExportView,
    Save,
    SaveAs,
    Reload,
    Quit,
    OpenAutosave,
    Help
};

/// Which of Ctrl and Shift a key is pressed with; Any for keys that are the same either way
/// ("+" is Shift+"=" on many layouts).
enum class Mods { None, Ctrl, Shift, CtrlShift, Any };

/// One key of a command.
struct KeyChord
{
    SDL_Keycode key;
    Mods mods;
};

/// One row of the table.
struct CommandRow
{
    Command command;
    std::vector<KeyChord> keys;  ///< empty for mouse input, listed for the documentation
    const char* keysText;        ///< how the overlay and the documentation name the input
    const char* help;            ///< one line for the overlay; empty: the row above says it
    const char* doc;             ///< the documentation's text; null: `help`
    const char* state = nullptr;  ///< a State row: the state's name
    ViewerState* (*makeState)(StateHost& host) = nullptr;  ///< a State row: makes the state
};

/// Every command, in the order the overlay and the documentation list them.
const std::vector<CommandRow>& CommandTable();

/// The row a key pressed with `mod` (SDL's modifier bits) asks for; null for none.
const CommandRow* CommandForKey(SDL_Keycode key, Uint16 mod);

/// The key overlay's lines.
std::vector<std::string> HelpLines();

/// The documentation's key table (Markdown), as docs/viewer.md holds it.
std::string KeyTableMarkdown();

#endif
