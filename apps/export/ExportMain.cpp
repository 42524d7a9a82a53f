// SPDX-License-Identifier: MIT
// g2d-export: writes a drawing back out through GDAL, with its layers, attributes, texts and
// origin (see GdalExport.h).
//   g2d-export [--format NAME] [--force] [--quiet] DRAWING.g2d OUTPUT
// The format comes from OUTPUT's extension (.geojson .json .gpkg .shp .dxf .fgb .csv) or from
// --format, a GDAL driver name ("GeoJSON", "GPKG", "ESRI Shapefile", "DXF", "FlatGeobuf",
// "CSV"; CSV gets the geometry as WKT). GDAL writes by name, so the output is made in a new
// temporary directory beside it, then each of its files (a shapefile is several) is checked
// as every tool of the library checks a user's file (CarefulFile.h: never the drawing, never
// a device, FIFO, directory or socket, a read-only file only with --force), synced and renamed
// into place, the main file last; nothing is renamed unless every file passed.
// Exit status: 0 written, 1 the drawing could not be read or the output not written (the
// output is then untouched and no temporary is left), 2 bad arguments.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CarefulFile.h"
#include "ExShapes.h"
#include "GdalExport.h"
#include "UtG2DefaultModel.h"

namespace fs = std::filesystem;

namespace {

void Usage(std::FILE* to)
{
    std::fprintf(to, "usage: g2d-export [--format NAME] [--force] [--quiet] DRAWING.g2d OUTPUT\n"
                     "  formats: .geojson .gpkg .shp .dxf .fgb .csv, or --format with a GDAL "
                     "driver name\n");
}

// Removes the temporary directory and what is in it on every way out, unless kept.
class TemporaryDirectory
{
public:
    explicit TemporaryDirectory(std::string path) : m_Path(std::move(path)) {}
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        fs::remove_all(m_Path, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

bool SyncPath(const std::string& path, int flags, std::string& problem)
{
    FileDescriptor fd(::open(path.c_str(), flags | O_CLOEXEC));
    if (fd.Get() < 0 || ::fsync(fd.Get()) != 0) {
        problem = path + ": " + ErrorText(errno);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string format, drawing, output;
    bool force = false, quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--format" && i + 1 < argc) {
            format = argv[++i];
        } else if (arg == "--force") {
            force = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && drawing.empty()) {
            drawing = arg;
        } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
            output = arg;
        } else {
            std::fprintf(stderr, "g2d-export: bad argument: %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    if (drawing.empty() || output.empty()) {
        Usage(stderr);
        return 2;
    }
    if (format.empty()) {
        format = FormatForPath(output);
        if (format.empty()) {
            std::fprintf(stderr, "g2d-export: %s: no format for this extension; give --format\n",
                         output.c_str());
            return 2;
        }
    }
    CarefulOptions careful;
    careful.force = force;
    careful.inputs.push_back(drawing);
    const auto refuse = [&](const std::string& problem) {
        const bool readOnly = problem.find("read-only") != std::string::npos;
        std::fprintf(stderr, "g2d-export: %s%s; %s not written\n", problem.c_str(),
                     readOnly ? "; --force replaces a read-only file" : "", output.c_str());
        return 1;
    };
    std::string target, problem;
    if (!CheckOutput(output, careful, target, problem)) {
        return refuse(problem);
    }
    if (!RegisterExampleShapes()) {
        return refuse("the example shapes could not be registered");
    }
    UtG2DefaultModel model;
    {
        std::ifstream in(drawing, std::ios::binary);
        if (!in) {
            return refuse(drawing + ": " + ErrorText(errno));
        }
        model.Read(in);
        if (in.fail()) {
            return refuse(drawing + ": not a drawing, or damaged after " +
                          std::to_string(model.GetAllElements().size()) + " entities");
        }
    }

    const fs::path targetPath(target);
    const std::string directory =
        targetPath.has_parent_path() ? targetPath.parent_path().string() : ".";
    std::string pattern = directory + "/.g2d-export-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return refuse(directory + ": " + ErrorText(errno));
    }
    const TemporaryDirectory temporary(pattern);
    const std::string written = temporary.Path() + "/" + targetPath.filename().string();
    ExportReport report;
    if (!ExportDrawing(model, written, format, report)) {
        return refuse(report.message);
    }

    // Every file GDAL made, checked as an output before any is renamed; the main file last.
    std::vector<std::pair<std::string, std::string>> moves;  // from, to
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary.Path(), error)) {
        if (!entry.is_regular_file()) {
            return refuse(entry.path().string() + ": GDAL made something other than a file");
        }
        const std::string name = entry.path().filename().string();
        std::string to;
        if (!CheckOutput(directory + "/" + name, careful, to, problem)) {
            return refuse(problem);
        }
        if (!SyncPath(entry.path().string(), O_RDONLY, problem)) {
            return refuse(problem);
        }
        struct stat old = {};
        if (::stat(to.c_str(), &old) == 0 &&
            ::chmod(entry.path().c_str(), old.st_mode & 07777) != 0) {
            return refuse(entry.path().string() + ": " + ErrorText(errno));
        }
        moves.emplace_back(entry.path().string(), to);
    }
    if (error) {
        return refuse(temporary.Path() + ": " + error.message());
    }
    std::stable_partition(moves.begin(), moves.end(),
                          [&](const auto& move) { return move.first != written; });
    for (const auto& [from, to] : moves) {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            return refuse(to + ": " + ErrorText(errno));
        }
    }
    if (!SyncPath(directory, O_RDONLY | O_DIRECTORY, problem)) {
        return refuse(problem);
    }
    if (!quiet) {
        for (const std::string& note : report.notes) {
            std::fprintf(stderr, "g2d-export: note: %s\n", note.c_str());
        }
        std::fprintf(stderr,
                     "g2d-export: %s: %zu features (%zu texts) in %zu layers; wrote %s (%s)\n",
                     drawing.c_str(), report.features, report.texts, report.layers, output.c_str(),
                     format.c_str());
    }
    return 0;
}
