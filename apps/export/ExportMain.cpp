// SPDX-License-Identifier: MIT
// g2d-export: writes a drawing back out through GDAL, with its layers, attributes, texts and
// origin (see GdalExport.h).
//   g2d-export [--format NAME] [--layer NAME]... [--force] [--quiet] DRAWING.g2d OUTPUT
// The format comes from OUTPUT's extension (.geojson .json .gpkg .shp .dxf .fgb .csv) or from
// --format, a GDAL driver name ("GeoJSON", "GPKG", "ESRI Shapefile", "DXF", "FlatGeobuf",
// "CSV"; CSV gets the geometry as WKT). --layer writes only the layers named. A format of one
// layer a file given several layers gets a file per layer beside OUTPUT, named by
// LayerFileNames (OUTPUT's stem, "_", the layer's name made safe, the extension). GDAL writes
// by name, so each output is made in a new temporary directory beside it, then every file
// made (a shapefile is several) is checked as every tool of the library checks a user's file
// (CarefulFile.h: never the drawing, never a device, FIFO, directory or socket, a read-only
// file only with --force), synced and renamed into place, the main files last; nothing is
// renamed unless every file of every output passed.
// Exit status: 0 written, 1 the drawing could not be read, a --layer it lacks, or an output
// not written (the outputs are then untouched and no temporary is left), 2 bad arguments.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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
    std::fprintf(to,
                 "usage: g2d-export [--format NAME] [--layer NAME]... [--force] [--quiet] "
                 "DRAWING.g2d OUTPUT\n"
                 "  formats: .geojson .gpkg .shp .dxf .fgb .csv, or --format with a GDAL "
                 "driver name\n"
                 "  --layer NAME  write only this layer (may repeat)\n"
                 "  GeoJSON, Shapefile, FlatGeobuf and CSV hold one layer a file: several layers\n"
                 "  go to one file each, OUTPUT's stem + \"_\" + the layer's name + its "
                 "extension\n"
                 "  (out.shp: out_roads.shp, out_rivers.shp; a name made safe for a file name)\n"
                 "  --force       replace read-only files\n"
                 "  --quiet       no notes and no summary\n");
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

// One dataset to write: where the user asked, the file it replaces, the layers it holds.
struct Job
{
    std::string output;
    std::string target;
    std::vector<std::string> layers;  // empty: every layer
    std::unique_ptr<TemporaryDirectory> temporary;
    std::string written;  // the dataset's main file in the temporary directory
};

}  // namespace

int main(int argc, char** argv)
{
    std::string format, drawing, output;
    std::vector<std::string> only;
    bool force = false, quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--format" && i + 1 < argc) {
            format = argv[++i];
        } else if (arg == "--layer" && i + 1 < argc) {
            only.push_back(argv[++i]);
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
    std::string written = output;  // what the messages name
    const auto refuse = [&](const std::string& problem) {
        const bool readOnly = problem.find("read-only") != std::string::npos;
        std::fprintf(stderr, "g2d-export: %s%s; %s not written\n", problem.c_str(),
                     readOnly ? "; --force replaces a read-only file" : "", written.c_str());
        return 1;
    };
    std::string problem;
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

    // The layers asked for, every one of them in the drawing; one file each where the format
    // holds one layer a file.
    const std::vector<std::string> names = ExportLayerNames(model);
    for (const std::string& name : only) {
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            std::string all;
            for (const std::string& known : names) {
                all += (all.empty() ? "" : ", ") + known;
            }
            return refuse("no layer \"" + name + "\" in " + drawing + " (layers: " + all + ")");
        }
    }
    std::vector<std::string> selected;
    for (const std::string& name : names) {
        if (only.empty() || std::find(only.begin(), only.end(), name) != only.end()) {
            selected.push_back(name);
        }
    }
    std::vector<Job> jobs;
    if (IsSingleLayerFormat(format) && selected.size() > 1) {
        const std::vector<std::string> files = LayerFileNames(output, selected);
        written.clear();
        for (std::size_t i = 0; i < files.size(); ++i) {
            written += (written.empty() ? "" : ", ") + files[i];
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            Job job;
            job.output = files[i];
            job.layers = {selected[i]};
            if (!CheckOutput(job.output, careful, job.target, problem)) {
                return refuse(problem);
            }
            jobs.push_back(std::move(job));
        }
    } else {
        Job job;
        job.output = output;
        job.layers = only;
        if (!CheckOutput(job.output, careful, job.target, problem)) {
            return refuse(problem);
        }
        jobs.push_back(std::move(job));
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (jobs[i].target == jobs[j].target) {
                return refuse(jobs[i].output + " and " + jobs[j].output + " are the same file");
            }
        }
    }

    // Every dataset made in a temporary directory beside its target.
    ExportReport total;
    std::vector<std::string> notes;
    for (Job& job : jobs) {
        const fs::path targetPath(job.target);
        const std::string directory =
            targetPath.has_parent_path() ? targetPath.parent_path().string() : ".";
        std::string pattern = directory + "/.g2d-export-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            return refuse(directory + ": " + ErrorText(errno));
        }
        job.temporary = std::make_unique<TemporaryDirectory>(pattern);
        job.written = job.temporary->Path() + "/" + targetPath.filename().string();
        ExportReport report;
        if (!ExportDrawing(model, job.written, format, report, job.layers)) {
            return refuse(report.message);
        }
        total.layers += report.layers;
        total.features += report.features;
        total.texts += report.texts;
        for (const std::string& note : report.notes) {
            if (std::find(notes.begin(), notes.end(), note) == notes.end()) {
                notes.push_back(note);
            }
        }
    }

    // Every file GDAL made, checked as an output before any is renamed; the main files last.
    std::vector<std::pair<std::string, std::string>> moves;  // from, to
    std::vector<std::string> mains, directories;
    for (const Job& job : jobs) {
        const fs::path targetPath(job.target);
        const std::string directory =
            targetPath.has_parent_path() ? targetPath.parent_path().string() : ".";
        if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
            directories.push_back(directory);
        }
        mains.push_back(job.written);
        std::error_code error;
        for (const fs::directory_entry& entry :
             fs::directory_iterator(job.temporary->Path(), error)) {
            if (!entry.is_regular_file()) {
                return refuse(entry.path().string() + ": GDAL made something other than a file");
            }
            const std::string name = entry.path().filename().string();
            std::string to;
            if (!CheckOutput(directory + "/" + name, careful, to, problem)) {
                return refuse(problem);
            }
            for (const auto& move : moves) {
                if (move.second == to) {
                    return refuse(to + ": two layers' files would be the same file");
                }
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
            return refuse(job.temporary->Path() + ": " + error.message());
        }
    }
    std::stable_partition(moves.begin(), moves.end(), [&](const auto& move) {
        return std::find(mains.begin(), mains.end(), move.first) == mains.end();
    });
    for (const auto& [from, to] : moves) {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            return refuse(to + ": " + ErrorText(errno));
        }
    }
    for (const std::string& directory : directories) {
        if (!SyncPath(directory, O_RDONLY | O_DIRECTORY, problem)) {
            return refuse(problem);
        }
    }
    if (!quiet) {
        for (const std::string& note : notes) {
            std::fprintf(stderr, "g2d-export: note: %s\n", note.c_str());
        }
        std::fprintf(stderr,
                     "g2d-export: %s: %zu features (%zu texts) in %zu layers; wrote %s (%s)\n",
                     drawing.c_str(), total.features, total.texts, total.layers, written.c_str(),
                     format.c_str());
    }
    return 0;
}
