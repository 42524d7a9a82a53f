// SPDX-License-Identifier: MIT
#include "RecentFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CarefulFile.h"

namespace {

// XDG_CONFIG_HOME wins over HOME, and a value that is unset, empty or relative is passed over, so
// the list never depends on the working directory. An empty result means there is no list file.
std::string DefaultFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config == '/') {
        return std::string(config) + "/g2d-viewer/recent";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') {
        return std::string(home) + "/.config/g2d-viewer/recent";
    }
    return "";
}

}  // namespace

RecentFiles::RecentFiles(std::string file) : m_File(file.empty() ? DefaultFile() : std::move(file))
{
    Read();
}

// Rebuilds both the paths and m_Writable from disk, so entries that an earlier Add could not write
// are dropped here.
bool RecentFiles::Read()
{
    m_Paths.clear();
    m_Writable = !m_File.empty();
    if (m_File.empty()) {
        return false;
    }
    std::ifstream in(m_File, std::ios::binary);
    if (!in) {
        // Missing: an empty list that may be made. There but unreadable: empty, left alone.
        struct stat st = {};
        // lstat does not follow links, so a link whose target is gone counts as present and is not
        // written over.
        m_Writable = ::lstat(m_File.c_str(), &st) != 0 && errno == ENOENT;
        return false;
    }
    const std::string text(std::istreambuf_iterator<char>(in), {});
    if (in.bad() || text.find('\0') != std::string::npos) {
        m_Writable = false;  // not a list this program wrote: never replaced
        return false;
    }
    std::size_t from = 0;
    // Only accepted lines count towards Depth. Of duplicates the first, newest one stays.
    while (from < text.size() && m_Paths.size() < Depth) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(from, end - from);
        if (!line.empty() && line.front() == '/' &&
            std::find(m_Paths.begin(), m_Paths.end(), line) == m_Paths.end()) {
            m_Paths.push_back(line);
        }
        // For a last line without a line break, this passes the end of the text and stops the
        // loop.
        from = end + 1;
    }
    return true;
}

bool RecentFiles::Add(const std::string& path, std::string& problem)
{
    std::error_code error;
    // Normalising is textual: /a/./b/../c becomes /a/c, but links are not resolved, so two names
    // of one file stay two entries.
    std::string absolute = std::filesystem::absolute(path, error).lexically_normal().string();
    if (error || absolute.empty()) {
        absolute = path;
    }
    Read();
    // Removing the old entry first makes a reopened file move up: adding C to A, B, C gives C, A,
    // B.
    m_Paths.erase(std::remove(m_Paths.begin(), m_Paths.end(), absolute), m_Paths.end());
    if (absolute.find('\n') != std::string::npos || absolute.front() != '/') {
        problem = "a path with a line break is not kept in the recent list";
        return false;
    }
    m_Paths.insert(m_Paths.begin(), absolute);
    if (m_Paths.size() > Depth) {
        m_Paths.resize(Depth);
    }
    // Checked only after the insertion, so Paths() shows the file even when nothing can be
    // written.
    if (!m_Writable) {
        problem = m_File.empty() ? "no place for the recent list (HOME is not set)"
                                 : m_File + " is not a list this viewer can read: left as it is";
        return false;
    }
    const std::filesystem::path dir = std::filesystem::path(m_File).parent_path();
    std::filesystem::create_directories(dir, error);
    // An existing directory sets no error, which is why the return value is not tested.
    if (error) {
        problem = dir.string() + ": " + error.message();
        return false;
    }
    return WriteCarefully(
        m_File, {},
        [this](std::ostream& out) {
            for (const std::string& line : m_Paths) {
                out << line << '\n';
            }
            return true;
        },
        problem);
}
