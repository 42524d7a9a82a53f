// SPDX-License-Identifier: MIT
// The first part of the demo: the model on its own. Builds the floor plan, runs each spatial
// query and a pick, writes the model's text to a file, reads it back into a second model and
// checks that both hold the same.
#ifndef QRUTGEOM2D_DEMO_MODELTOUR_H
#define QRUTGEOM2D_DEMO_MODELTOUR_H

#include <string>

class DemoReport;
class EntityLabels;
class UtG2DefaultModel;

/// Fills `model` with the floor plan (naming the entities in `labels`) and runs the queries.
void RunModelQueries(DemoReport& report, UtG2DefaultModel& model, EntityLabels& labels);

/// Writes `model` to `path`, reads the file into a fresh model and compares the two texts.
/// False when the file cannot be written or read; mismatches are recorded in `report`.
bool RunTextRoundTrip(DemoReport& report, UtG2DefaultModel& model, const std::string& path);

#endif
