// SPDX-License-Identifier: MIT
// g2d-import: converts a vector source that GDAL/OGR opens into the library's text form.
//   g2d-import [--layer NAME]... [--where FILTER] [--simplify TOLERANCE] [--s-srs SRS]
//              [--t-srs SRS] [--offset auto|X,Y] [--point-radius R] [--tolerance T]
//              [--force] [--quiet] SOURCE OUTPUT.g2d
// What the user should know (tables skipped, layers the filter does not apply to, precision
// that 32-bit floats lose and the offset that keeps it) is written to stderr unless --quiet.
// The output is written as every tool of the library writes a user's file (CarefulFile.h):
// never over the source or any file of it, never over a device, FIFO, directory or socket,
// a read-only file only with --force, through a synced temporary renamed into place.
// Exit status: 0 written, 1 the source could not be read or the output not written (the
// output is then untouched), 2 bad arguments.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CarefulFile.h"
#include "ExShapes.h"
#include "GdalImport.h"
#include "UtG2DefaultModel.h"

namespace {

void Usage(std::FILE* to)
{
    std::fprintf(to, "usage: g2d-import [--layer NAME]... [--where FILTER] [--simplify TOLERANCE]\n"
                     "                  [--s-srs SRS] [--t-srs SRS] [--offset auto|X,Y]\n"
                     "                  [--point-radius R] [--tolerance T] [--force] [--quiet]\n"
                     "                  SOURCE OUTPUT.g2d\n");
}

bool ParseNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// "auto" or "X,Y" with two finite numbers.
bool ParseOffset(const std::string& text, ImportOptions& options)
{
    if (text == "auto") {
        options.offset = OffsetMode::Auto;
        return true;
    }
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) {
        return false;
    }
    const std::string x = text.substr(0, comma), y = text.substr(comma + 1);
    if (!ParseNumber(x.c_str(), options.offsetX) || !ParseNumber(y.c_str(), options.offsetY) ||
        !std::isfinite(options.offsetX) || !std::isfinite(options.offsetY)) {
        return false;
    }
    options.offset = OffsetMode::Given;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    ImportOptions options;
    bool quiet = false;
    bool force = false;
    std::string source, output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (arg == "--layer" && hasValue) {
            options.layers.emplace_back(argv[++i]);
        } else if (arg == "--where" && hasValue) {
            options.where = argv[++i];
        } else if (arg == "--s-srs" && hasValue) {
            options.sourceSrs = argv[++i];
        } else if (arg == "--offset" && hasValue) {
            ok = ParseOffset(argv[++i], options);
        } else if (arg == "--t-srs" && hasValue) {
            options.targetSrs = argv[++i];
        } else if (arg == "--simplify" && hasValue) {
            ok = ParseNumber(argv[++i], options.simplify) && options.simplify >= 0.0;
        } else if (arg == "--point-radius" && hasValue) {
            ok = ParseNumber(argv[++i], options.pointRadius) && options.pointRadius >= 0.0;
        } else if (arg == "--tolerance" && hasValue) {
            ok = ParseNumber(argv[++i], options.tolerance) && options.tolerance >= 0.0;
        } else if (arg == "--force") {
            force = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && source.empty()) {
            source = arg;
        } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
            output = arg;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "g2d-import: bad argument: %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    if (source.empty() || output.empty()) {
        Usage(stderr);
        return 2;
    }
    // Refused outputs are refused before the source is read, and checked again when written.
    CarefulOptions careful;
    careful.force = force;
    careful.inputs.push_back(source);
    const auto refuse = [&](const std::string& problem) {
        const bool readOnly = problem.find("read-only") != std::string::npos;
        std::fprintf(stderr, "g2d-import: %s%s\n", problem.c_str(),
                     readOnly ? "; --force replaces a read-only file" : "");
        return 1;
    };
    {
        std::string target, problem;
        if (!CheckOutput(output, careful, target, problem)) {
            return refuse(problem);
        }
    }
    if (!RegisterExampleShapes()) {
        std::fprintf(stderr, "g2d-import: the example shapes could not be registered\n");
        return 1;
    }

    // A progress line for inputs that take more than a second, refreshed twice a second.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point shown = start;
    bool showing = false;
    const ImportProgress progress = [&](double fraction) {
        const Clock::time_point now = Clock::now();
        if (!quiet && now - start > std::chrono::seconds(1) &&
            now - shown > std::chrono::milliseconds(500)) {
            std::fprintf(stderr, "\rg2d-import: %3.0f%% read", fraction * 100.0);
            std::fflush(stderr);
            shown = now;
            showing = true;
        }
        return true;
    };

    UtG2DefaultModel model;
    ImportReport report;
    const bool read = ImportSource(source, options, model, report, progress);
    if (showing) {
        std::fputc('\n', stderr);
    }
    if (!read) {
        std::fprintf(stderr, "g2d-import: %s; %s not written\n", report.message.c_str(),
                     output.c_str());
        return 1;
    }
    careful.inputs.insert(careful.inputs.end(), report.files.begin(), report.files.end());
    std::string problem;
    const bool written = WriteCarefully(
        output, careful,
        [&model](std::ostream& out) {
            model.Write(out);
            return static_cast<bool>(out);
        },
        problem);
    if (!written) {
        return refuse(problem);
    }
    if (!quiet) {
        for (const std::string& note : report.notes) {
            std::fprintf(stderr, "g2d-import: note: %s\n", note.c_str());
        }
        std::fprintf(stderr,
                     "g2d-import: %s: %zu features in %zu layers: %zu polylines (%zu segments), "
                     "%zu circles, %zu texts, %zu parts skipped; wrote %s\n",
                     source.c_str(), report.features, report.layers, report.polylines,
                     report.segments, report.circles, report.texts, report.skipped,
                     output.c_str());
    }
    return 0;
}
