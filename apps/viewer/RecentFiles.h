// SPDX-License-Identifier: MIT
// The files opened lately, newest first, kept in $XDG_CONFIG_HOME/g2d-viewer/recent (or
// ~/.config/g2d-viewer/recent): one absolute path a line. A list that is missing, cannot be read
// or holds lines that are not absolute paths reads as what it holds of them (a missing or
// unreadable list is empty). Adding a file reads the list again first (another window may have
// added to it), and writes it through the careful writer (CarefulFile.h): a failed write leaves
// the old list whole, and a list that exists but could not be read, or holds bytes that are not
// text, is never written over. A path that cannot be one line (it holds a line break) is not
// kept. One thread at a time per object; windows in different processes may add at once (the
// last writer's list wins, each list whole).
#ifndef QRUTGEOM2D_VIEWER_RECENTFILES_H
#define QRUTGEOM2D_VIEWER_RECENTFILES_H

#include <cstddef>
#include <string>
#include <vector>

class RecentFiles
{
public:
    /// The list in `file`; an empty name uses the place named above (none when neither
    /// XDG_CONFIG_HOME nor HOME is set: the list is then empty and never written).
    explicit RecentFiles(std::string file = "");

    /// The list's file, empty when there is none.
    const std::string& File() const { return m_File; }
    /// The paths, newest first (read when made and at each Add).
    const std::vector<std::string>& Paths() const { return m_Paths; }
    /// Puts `path` (made absolute) first and writes the list; false with `problem` set when
    /// the list was not written (the list in memory has the path first all the same).
    bool Add(const std::string& path, std::string& problem);

    /// At most this many paths are kept.
    static constexpr std::size_t Depth = 10;

private:
    bool Read();

    std::string m_File;
    std::vector<std::string> m_Paths;
    bool m_Writable = true;  ///< the file is missing or read as text: it may be written
};

#endif
