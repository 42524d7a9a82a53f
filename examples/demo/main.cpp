// SPDX-License-Identifier: MIT
// The demo host program: shows how a host application puts the library's pieces together.
//
//   qrutgeom2d-demo [--out DIR]
//
// It builds a model from an embedded floor plan, queries it, replays a scripted mouse session
// through the interaction states, draws the view as SVG and writes the pictures and the
// model's text to DIR (default ./demo-output). The exit code is 0 when every check held, 1 on a mismatch and
// 2 when the arguments or the output directory are unusable.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "DemoReport.h"
#include "EntityLabels.h"
#include "ExShapes.h"
#include "ModelTour.h"
#include "ScriptedSession.h"
#include "UtG2DefaultModel.h"

namespace {

struct Options
{
    std::filesystem::path outDir = "demo-output";
};

void PrintUsage(std::ostream& out)
{
    out << "usage: qrutgeom2d-demo [--out DIR]\n"
           "  --out DIR   where the pictures and the model text go (default ./demo-output)\n";
}

// False (after a message) when the arguments cannot be used.
bool ParseOptions(int argc, char** argv, Options& options, bool& helpOnly)
{
    helpOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            helpOnly = true;
        } else if (arg == "--out" && i + 1 < argc) {
            options.outDir = argv[++i];
        } else if (arg.rfind("--out=", 0) == 0) {
            options.outDir = arg.substr(6);
        } else {
            std::cerr << "qrutgeom2d-demo: unknown argument '" << arg << "'\n";
            PrintUsage(std::cerr);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    bool helpOnly = false;
    if (!ParseOptions(argc, argv, options, helpOnly)) {
        return 2;
    }
    if (helpOnly) {
        PrintUsage(std::cout);
        return 0;
    }
    std::error_code error;
    std::filesystem::create_directories(options.outDir, error);
    if (error) {
        std::cerr << "qrutgeom2d-demo: cannot create " << options.outDir << ": "
                  << error.message() << '\n';
        return 2;
    }

    DemoReport report(std::cout);
    std::cout << "QrUtGeom2D demo host\n";
    // The model re-creates entities from their class names when it reads text.
    if (!report.Check(RegisterExampleShapes(), "the example shapes register with the factory")) {
        return 1;
    }

    UtG2DefaultModel model;
    EntityLabels labels;
    RunModelQueries(report, model, labels);
    RunScriptedSession(report, model, labels, options.outDir.string());
    if (!RunTextRoundTrip(report, model, (options.outDir / "floorplan.txt").string())) {
        return 2;
    }

    std::cout << '\n'
              << (report.Failures() == 0 ? "all checks held"
                                         : std::to_string(report.Failures()) + " MISMATCHES")
              << '\n';
    return report.Failures() == 0 ? 0 : 1;
}
