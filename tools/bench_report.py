#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns the benchmark binary's JSON output into the results page and the log-log plot.

Usage: bench_report.py RESULTS.json OUT.md OUT.png COMMIT SETTINGS [FRAME_GOAL.txt]

Benchmark names are "<Op>/<shape>/<implementation>/<n>[/iterations:1][/manual_time]".
The page lists the machine, the commit, every figure, and each goal as measured with its target,
its floor and its verdict; FRAME_GOAL.txt is the output of benchmarks/world-atlas.sh --frame-goal.
"""
import json
import os
import subprocess
import sys
import tempfile

SHAPES = ["uniform", "clustered", "segments"]
QUERY_OPS = ["OverlapSmall", "OverlapLarge", "IncludedIn", "PickedBy"]
BIG = 1000000
SMALL = 1000

# The order implementations are listed in, and their plot colours.
COLOURS = {
    "DefaultModel": "#1f77b4", "IndexedModel": "#d62728", "RawList": "#2ca02c", "FlatVector": "#17becf",
    "BoostPacked": "#ff7f0e", "BoostInserted": "#bcbd22", "BoostModelOrder": "#8c564b", "QtNoIndex": "#7f7f7f",
    "QtBspTree": "#000000", "DefaultModelEdited": "#1f77b4", "IndexedModelEdited": "#d62728",
    "RawListEdited": "#2ca02c", "RawTokens": "#9467bd", "GeosModelOrder": "#e377c2", "FlatPackedModelOrder": "#393b79",
    "GeosPacked": "#e377c2", "FlatPacked": "#393b79",
}
IMPLS = [
    "DefaultModel", "IndexedModel", "RawList", "FlatVector", "BoostPacked", "BoostInserted",
    "BoostModelOrder", "GeosModelOrder", "FlatPackedModelOrder", "GeosPacked", "FlatPacked", "QtNoIndex", "QtBspTree", "DefaultModelEdited", "IndexedModelEdited",
    "RawListEdited", "RawTokens",
]

UNIT_TO_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def load(path):
    with open(path) as f:
        doc = json.load(f)
    rows = {}
    errors = []
    for b in doc["benchmarks"]:
        name = b["name"]
        if b.get("run_type") == "aggregate":
            # Repeated benchmarks (N = 10^6) report their median pass only.
            if b.get("aggregate_name") != "median":
                continue
            name = name[:-len("_median")] if name.endswith("_median") else name
        parts = [p for p in name.split("/") if p != "manual_time" and not p.startswith("iterations:")
                 and not p.startswith("repeats:")]
        if len(parts) != 4:
            continue
        op, shape, impl, n = parts[0], parts[1], parts[2], int(parts[3])
        if b.get("error_occurred"):
            errors.append((b["name"], b.get("error_message", "")))
            continue
        us = b["real_time"] * UNIT_TO_US[b.get("time_unit", "ns")]
        counters = {k: v for k, v in b.items() if isinstance(v, (int, float)) and k not in (
            "real_time", "cpu_time", "iterations", "repetitions", "repetition_index", "threads",
            "family_index", "per_family_instance_index")}
        rows[(op, shape, impl, n)] = {"us": us, "counters": counters, "iterations": b["iterations"]}
        if b.get("run_type") == "aggregate":
            rows[(op, shape, impl, n)]["median_of"] = b.get("repetitions")
    return doc["context"], rows, errors


def fmt_time(us):
    if us is None:
        return "-"
    if us < 1.0:
        return "%.0f ns" % (us * 1e3)
    if us < 1000.0:
        return "%.3g us" % us
    if us < 1e6:
        return "%.3g ms" % (us / 1e3)
    return "%.3g s" % (us / 1e6)


def fmt_ratio(r):
    return "-" if r is None else ("%.3gx" % r)


class Report:
    def __init__(self, rows):
        self.rows = rows

    def t(self, op, shape, impl, n):
        row = self.rows.get((op, shape, impl, n))
        return None if row is None else row["us"]

    def counter(self, op, shape, impl, n, name):
        row = self.rows.get((op, shape, impl, n))
        return None if row is None else row["counters"].get(name)

    def ratio(self, a, b):
        if a is None or b is None or b == 0:
            return None
        return a / b

    def per_item_ns(self, op, shape, impl, n):
        us = self.t(op, shape, impl, n)
        if us is None:
            return None
        count = n if op == "Add" else max(n // 10, 1)
        return us * 1e3 / count


def ladder_sizes(rep):
    return sorted({k[3] for k in rep.rows if k[0] not in ("Goal", "Memory")})


# The goals, each from one interleaved benchmark run on the generated data at 10^6 (uniform
# boxes; the text goals on generated segments) and on the world atlas's loose segments:
# (goal, benchmark, counter, target text, test, floor counter or None, floor text).
# A test of None marks a context row (no goal).
LE = lambda limit: (lambda v: v <= limit)
GOAL_ROWS = [
    ("Default model walk (small windows) / raw std::list walk", "LinearWalk", "DefaultModel_over_RawList",
     "<= 0.85x", LE(0.85), "PointerArray_over_RawList", "plain pointer array in model order"),
    ("  visitor form", "LinearWalk", "DefaultModelVisitor_over_RawList", "<= 0.85x", LE(0.85),
     "PointerArray_over_RawList", "the same"),
    ("  (context) default model / plain pointer array", "LinearWalk", "DefaultModel_over_PointerArray", "", None,
     None, ""),
    ("Edited model after Compact() / the model as first built", "EditedCompacted", "Compacted_over_FirstBuilt",
     "<= 1.3x", LE(1.3), "AddressOrder_over_FirstBuilt", "address-order walk, hits sorted back"),
    ("  (context) after Compact / a model rebuilt from its own entities", "EditedCompacted",
     "Compacted_over_Fresh", "", None, None, ""),
    ("  (context) edited, before Compact / first built", "EditedCompacted", "Edited_over_FirstBuilt", "", None,
     None, ""),
]
for window, label, list_limit, visit_limit in [("IndexedSmallCold", "small window", 1.2, 1.2),
                                               ("IndexedLargeCold", "large window", 0.8, 0.6),
                                               ("IndexedInsideCold", "inside query", 0.8, 0.6)]:
    GOAL_ROWS += [
        ("Indexed %s, cold, list / packed Boost rtree sorted into model order, same std::list" % label, window,
         "IndexedModel_over_TreeModelOrderList", "<= %.1fx" % list_limit, LE(list_limit),
         "FlatPackedModelOrderList_over_TreeModelOrderList", "flat packed index, same list"),
        ("  visitor / the rtree's ids sorted into model order", window, "IndexedVisitor_over_TreeModelOrder",
         "<= %.1fx" % visit_limit, LE(visit_limit), "FlatPackedModelOrder_over_TreeModelOrder",
         "flat packed index, ids sorted"),
        ("  list, after Compact", window, "IndexedCompacted_over_TreeModelOrderList", "<= %.1fx" % list_limit,
         LE(list_limit), None, ""),
        ("  visitor, after Compact", window, "IndexedCompactedVisitor_over_TreeModelOrder",
         "<= %.1fx" % visit_limit, LE(visit_limit), None, ""),
        ("  (context) GEOS STRtree / Boost rtree, both sorted into model order, list", window,
         "GeosModelOrderList_over_TreeModelOrderList", "", None, None, ""),
        ("  (context) indexed list / rtree in model order with each hit re-tested", window,
         "IndexedModel_over_TreeModelOrderRetest", "", None, None, ""),
    ]
GOAL_ROWS += [
    ("Indexed model built by Add / packed Boost rtree build of the boxes", "Build", "IndexedAdd_over_BoostBuild",
     "<= 1.5x", LE(1.5), "FlatPackedBuild_over_BoostBuild", "flat packed index build"),
    ("  (context) GEOS STRtree build (inserts and packing) / Boost packed build", "Build",
     "GeosBuild_over_BoostBuild", "", None, None, ""),
    ("  (context) default model built by Add / Boost packed build", "Build", "DefaultAdd_over_BoostBuild", "", None,
     None, ""),
    ("Indexed large window, cold: cost per hit at 10^7 / at 10^6 (list)", "PerHit1e7", "Indexed1e7_over_Indexed1e6",
     "<= 1.3x", LE(1.3), "TreeModelOrder1e7_over_TreeModelOrder1e6", "Boost rtree in model order, the same"),
    ("  visitor form", "PerHit1e7", "IndexedVisitor1e7_over_IndexedVisitor1e6", "<= 1.3x", LE(1.3), None, ""),
    ("Remove(entity) of a tenth in random order / std::list erase by iterator", "Remove",
     "DefaultRemove_over_ListErase", "<= 1.5x", LE(1.5), None, ""),
    ("  (context) the indexed model's Remove(entity) / list erase", "Remove", "IndexedRemove_over_ListErase", "",
     None, None, ""),
    ("Read / a bare from_chars loop over the same text", "TextRead", "Read_over_FromChars", "<= 1.6x", LE(1.6),
     None, ""),
    ("Read's cost per entity at 10^7 / at 10^6", "ReadScale1e7", "Read1e7_over_Read1e6", "<= 1.3x", LE(1.3), None,
     ""),
    ("Indexed model's Read / default model's Read", "TextRead", "IndexedRead_over_Read", "<= 1.5x", LE(1.5), None,
     ""),
    ("  (context) Read through the stream's own >> / Read", "TextRead", "StreamRead_over_Read", "", None, None, ""),
    ("  (context) Read of the same segments as features on four layers in turn / Read", "TextRead",
     "FeatureRead_over_Read", "", None, None, ""),
    ("  (context) Write through the stream's own << / Write", "TextWrite", "StreamWrite_over_Write", "", None, None,
     ""),
]
# Goals run only with BENCH_LARGE=1 (10^7 entities).
LARGE_GOALS = ("PerHit1e7", "ReadScale1e7")
TEXT_GOALS = ("TextRead", "TextWrite", "ReadScale1e7")


def goal_counter(rep, shape, goal, counter):
    for (op, s, impl, n), row in rep.rows.items():
        if op == "Goal" and s == shape and impl == goal:
            v = row["counters"].get(counter)
            if v is not None:
                return v
    return None


def goal_n(rep, shape):
    ns = {n for (op, s, impl, n) in rep.rows if op == "Goal" and s == shape}
    return max(ns) if ns else None


def memory_worst(rep, shape, impl, counter):
    pts = [(n, rep.counter("Memory", shape, impl, n, counter)) for (op, s, i, n) in rep.rows
           if op == "Memory" and s == shape and i == impl]
    pts = [p for p in pts if p[1] is not None]
    return max(pts, key=lambda p: p[1]) if pts else None


def frame_goal(path):
    """(ratio, lines) from world-atlas.sh --frame-goal output, or (None, [])."""
    if not path or not os.path.exists(path):
        return None, []
    lines = [l.strip() for l in open(path) if l.startswith("frame goal:")]
    ratio = None
    for l in lines:
        if l.startswith("frame goal: ratio "):
            ratio = float(l.split()[3].rstrip("x"))
    return ratio, lines


def goal_lines(rep, add, frame_path=None):
    atlas_n = goal_n(rep, "atlas")
    add("## Goals (interleaved passes, one process)")
    add("")
    add("Each ratio is the median over %s passes of (first contender's pass time / second's), the"
        " contenders' passes interleaved and their order rotated every round; every contender's answers were"
        " checked against the default model's first. Columns: the generated data at 10^6 (uniform boxes; the"
        " text goals on generated segments) and the world atlas's loose segments%s. The floor is the same ratio"
        " for the contender named, the best a design of that kind reached here." %
        ("%.0f" % max([r["counters"].get("passes", 0) for k, r in rep.rows.items() if k[0] == "Goal"] + [0]),
         " (N = %d)" % atlas_n if atlas_n else " (skipped: no data; `bash benchmarks/world-atlas.sh` writes it)"))
    add("")
    add("| Goal | Target | 10^6 | atlas | Floor (10^6 / atlas) | Verdict |")
    add("|---|---|---|---|---|---|")
    for text, goal, counter, target, ok, floor_counter, floor_text in GOAL_ROWS:
        first = "segments" if goal in TEXT_GOALS else "uniform"
        values = [goal_counter(rep, first, goal, counter), goal_counter(rep, "atlas", goal, counter)]
        cells = []
        for col, v in enumerate(values):
            if v is not None:
                cells.append(fmt_ratio(v))
            elif col == 1 and (goal in LARGE_GOALS or goal == "PerHit1e7"):
                cells.append("n/a (10^7 is generated data)")
            elif col == 1 and atlas_n is None:
                cells.append("skipped: no data")
            elif goal in LARGE_GOALS:
                cells.append("not run (BENCH_LARGE=1)")
            else:
                cells.append("-")
        floor = "-"
        if floor_counter:
            fv = [goal_counter(rep, first, goal, floor_counter), goal_counter(rep, "atlas", goal, floor_counter)]
            floor = "%s / %s (%s)" % (fmt_ratio(fv[0]), fmt_ratio(fv[1]), floor_text)
        present = [v for v in values if v is not None]
        if ok is None:
            verdict = "no goal"
        elif not present:
            verdict = "not measured"
        else:
            verdict = "met" if all(ok(v) for v in present) else "not met"
        add("| %s | %s | %s | %s | %s | %s |" % (text, target or "-", cells[0], cells[1], floor, verdict))
    # Memory: the worst size of the uniform ladder, and the atlas at its size.
    for impl, limit in [("DefaultModel", 60.0), ("IndexedModel", 85.0)]:
        for counter, when in [("model_bytes_per_entity", "after Add"),
                              ("compacted_bytes_per_entity", "after Compact"),
                              ("edited_bytes_per_entity", "after Compact and one Remove and Add")]:
            worst = memory_worst(rep, "uniform", impl, counter)
            atlas = memory_worst(rep, "atlas", impl, counter)
            cells = ["-" if worst is None else "worst %.1f B (N = %d)" % (worst[1], worst[0]),
                     ("skipped: no data" if atlas_n is None else "-") if atlas is None else "%.1f B" % atlas[1]]
            present = [x[1] for x in (worst, atlas) if x is not None]
            verdict = "not measured" if not present else ("met" if all(v <= limit for v in present) else "not met")
            add("| %s own bytes per entity (entities excluded), %s, every N from 10^5 to 2^21 + 1 | <= %.0f B |"
                " %s | %s | - | %s |" % (impl, when, limit, cells[0], cells[1], verdict))
    ratio, lines = frame_goal(frame_path)
    if ratio is None:
        add("| Viewer: whole-map frame of the atlas's loose segments / every tenth of them (software renderer) |"
            " <= 1.5x | - | %s | - | not measured |" %
            ("not run (`bash benchmarks/world-atlas.sh --frame-goal`, needs g2d-viewer in build/dev)"))
    else:
        add("| Viewer: whole-map frame of the atlas's loose segments / every tenth of them (software renderer) |"
            " <= 1.5x | - | %s | - | %s |" % (fmt_ratio(ratio), "met" if ratio <= 1.5 else "not met"))
    add("")
    if lines:
        add("The viewer's frame goal (`benchmarks/world-atlas.sh --frame-goal`):")
        add("")
        for l in lines:
            add("- %s" % l[len("frame goal: "):])
        add("")
    per_hit = [(k, goal_counter(rep, "uniform", "PerHit1e7", k)) for k in
               ("Indexed1e6_ns_per_hit", "Indexed1e7_ns_per_hit", "IndexedVisitor1e6_ns_per_hit",
                "IndexedVisitor1e7_ns_per_hit")]
    if any(v is not None for _, v in per_hit):
        add("Cost per hit, large cold windows: " + ", ".join("%s %.1f ns" % (k[:-len("_ns_per_hit")], v)
                                                             for k, v in per_hit if v is not None) + ".")
        add("")
    build = goal_counter(rep, "uniform", "Build", "IndexedAdd_ns_per_entity")
    if build is not None:
        add("Building 10^6 by Add: %.0f ns per entity for the indexed model." % build)
        add("")
    bw = rep.counter("Goal", "machine", "Floors", BIG, "bandwidth_GBps")
    lat = rep.counter("Goal", "machine", "Floors", BIG, "latency_ns")
    if bw is not None:
        add("Machine floors, measured by the benchmark binary: streaming read bandwidth %.1f GB/s (256 MiB"
            " buffer), random dependent load %.0f ns (one random cycle through 256 MiB)." % (bw, lat))
        floor = goal_counter(rep, "uniform", "LinearWalk", "bandwidth_floor_us")
        if floor is not None:
            add("The default model's small-window walk must read 72 bytes per entity (its 8-byte pointer"
                " in the model's array and the 64-byte chunk holding the entity's box): %s for the 8 windows of a pass at that"
                " bandwidth (default model / that floor: %s)." %
                (fmt_time(floor), fmt_ratio(goal_counter(rep, "uniform", "LinearWalk",
                                                         "DefaultModel_over_bandwidth_floor"))))
        add("")
    add("### Contenders' median passes")
    add("")
    add("| Benchmark | Contender | Median pass |")
    add("|---|---|---|")
    for (op, shape, impl, n), row in sorted(rep.rows.items()):
        if op != "Goal" or impl == "Floors":
            continue
        for k, v in sorted(row["counters"].items()):
            if k.endswith("_us") and not k.endswith("floor_us"):
                unit = " per hit" if impl == "PerHit1e7" else (" per entity" if impl == "ReadScale1e7" else "")
                add("| %s/%s/%d | %s | %s%s |" % (shape, impl, n, k[:-3], fmt_time(v), unit))
    add("")
    add("### Own memory of the models per entity (entities excluded)")
    add("")
    add("| Data | N | DefaultModel after Add | after Compact | after one Remove and Add |"
        " IndexedModel after Add | after Compact | after one Remove and Add |")
    add("|---|---|---|---|---|---|---|---|")
    keys = sorted({(shape, n) for (op, shape, i, n) in rep.rows
                   if op == "Memory" and i in ("DefaultModel", "IndexedModel")})
    for shape, n in keys:
        cells = []
        for impl in ["DefaultModel", "IndexedModel"]:
            for c in ["model_bytes_per_entity", "compacted_bytes_per_entity", "edited_bytes_per_entity"]:
                v = rep.counter("Memory", shape, impl, n, c)
                cells.append("-" if v is None else "%.1f B" % v)
        add("| %s | %d | %s |" % (shape, n, " | ".join(cells)))
    add("")
    # Memory a model gives back, the scratch idle threads keep, the pointer table at strides:
    # every counter of those rows as measured.
    given = [(k, row) for k, row in sorted(rep.rows.items())
             if k[0] == "PointerTable" or (k[0] == "Memory" and k[2] not in ("DefaultModel", "IndexedModel"))]
    if given:
        add("### Memory given back, idle threads' scratch, the pointer table at strided layouts")
        add("")
        add("| Row | Counters |")
        add("|---|---|")
        for k, row in given:
            counters = ", ".join("%s %.4g" % (c, v) for c, v in sorted(row["counters"].items()))
            add("| %s | %s |" % ("/".join(str(x) for x in k), counters))
        add("")


def goal_rows(rep):
    """Each goal: (text, measure, {shape: ratio}, verdict function)."""
    goals = []

    def per_shape(fn, shapes=SHAPES):
        return {s: fn(s) for s in shapes}

    def worst(values, larger_is_worse=True):
        vals = [v for v in values if v is not None]
        if not vals:
            return None
        return max(vals) if larger_is_worse else min(vals)

    # Default model against the raw list walk, every query op.
    for op in QUERY_OPS:
        goals.append((
            "Default model within 1.25x of the raw list walk (%s)" % op,
            "DefaultModel / RawList at 10^6",
            per_shape(lambda s, op=op: rep.ratio(rep.t(op, s, "DefaultModel", BIG), rep.t(op, s, "RawList", BIG))),
            lambda v: v <= 1.25, True))
    for op in ["OverlapSmall", "OverlapLarge", "IncludedIn"]:
        goals.append((
            "Default model at least 5x faster than Qt NoIndex (%s)" % op,
            "QtNoIndex / DefaultModel at 10^6",
            per_shape(lambda s, op=op: rep.ratio(rep.t(op, s, "QtNoIndex", BIG), rep.t(op, s, "DefaultModel", BIG))),
            lambda v: v >= 5.0, False))
    goals.append((
        "Duplicate-check bookkeeping at most 1.1x on queries",
        "worst DefaultModel / RawList over the four queries at 10^6",
        per_shape(lambda s: worst([rep.ratio(rep.t(op, s, "DefaultModel", BIG), rep.t(op, s, "RawList", BIG))
                                   for op in QUERY_OPS])),
        lambda v: v <= 1.1, True))
    for op, order in [("RemovePtr", "random order"), ("RemovePtrInOrder", "every 10th in model order")]:
        goals.append((
            "Remove(entity) in constant time, %s" % order,
            "DefaultModel per-call cost at 10^6 / at 10^3",
            per_shape(lambda s, op=op: rep.ratio(rep.per_item_ns(op, s, "DefaultModel", BIG),
                                                 rep.per_item_ns(op, s, "DefaultModel", SMALL))),
            lambda v: v <= 2.0, True))
        for impl, what in [("RawList", "a std::list erase through a stored iterator"),
                           ("IndexedModel", "the indexed model's Remove(entity)")]:
            goals.append((
                "(context) %s, %s" % (what, order),
                "%s per-call cost at 10^6 / at 10^3" % impl,
                per_shape(lambda s, op=op, impl=impl: rep.ratio(rep.per_item_ns(op, s, impl, BIG),
                                                                rep.per_item_ns(op, s, impl, SMALL))),
                lambda v: True, True))
    goals.append((
        "Indexed model small window within 3x of a raw rtree in model order",
        "IndexedModel / BoostModelOrder, OverlapSmall at 10^6",
        per_shape(lambda s: rep.ratio(rep.t("OverlapSmall", s, "IndexedModel", BIG),
                                      rep.t("OverlapSmall", s, "BoostModelOrder", BIG))),
        lambda v: v <= 3.0, True))
    goals.append((
        "Indexed model at least 100x faster than the default model",
        "DefaultModel / IndexedModel, OverlapSmall at 10^6",
        per_shape(lambda s: rep.ratio(rep.t("OverlapSmall", s, "DefaultModel", BIG),
                                      rep.t("OverlapSmall", s, "IndexedModel", BIG))),
        lambda v: v >= 100.0, False))
    goals.append((
        "Indexed model at least 5x faster than Qt BspTreeIndex",
        "QtBspTree / IndexedModel, OverlapSmall at 10^6",
        per_shape(lambda s: rep.ratio(rep.t("OverlapSmall", s, "QtBspTree", BIG),
                                      rep.t("OverlapSmall", s, "IndexedModel", BIG))),
        lambda v: v >= 5.0, False))
    goals.append((
        "Indexed model Add within 2x of a raw rtree insert",
        "Add of 10^6: IndexedModel / BoostInserted",
        per_shape(lambda s: rep.ratio(rep.t("Add", s, "IndexedModel", BIG), rep.t("Add", s, "BoostInserted", BIG))),
        lambda v: v <= 2.0, True))
    goals.append((
        "Indexed model Read within 1.5x of the default model's Read",
        "Read of 10^6: IndexedModel / DefaultModel",
        per_shape(lambda s: rep.ratio(rep.t("Read", s, "IndexedModel", BIG), rep.t("Read", s, "DefaultModel", BIG))),
        lambda v: v <= 1.5, True))
    for op, counter, what in [
            ("Add", "model_bytes_per_entity", "the model's own heap bytes per entity (entities excluded), after Add"),
            ("Read", "model_bytes_per_entity", "the model's own heap bytes per entity (entities excluded), after Read"),
            ("Add", "bytes_per_entity", "heap bytes per entity with the entities included, after Add"),
            ("Read", "bytes_per_entity", "heap bytes per entity with the entities included, after Read")]:
        goals.append((
            "Indexed model memory at most 150 bytes per entity",
            what + ", at 10^6",
            per_shape(lambda s, op=op, counter=counter: rep.counter(op, s, "IndexedModel", BIG, counter)),
            lambda v: v <= 150.0, True))
    goals.append((
        "Read of 10^6 segments within 1.5x of a raw extraction of the same tokens",
        "Read: DefaultModel / RawTokens at 10^6",
        per_shape(lambda s: rep.ratio(rep.t("Read", s, "DefaultModel", BIG), rep.t("Read", s, "RawTokens", BIG)),
                  ["segments"]),
        lambda v: v <= 1.5, True))
    return goals


def write_markdown(context, rep, errors, out_md, png_name, commit, settings, frame_path=None):
    lines = []
    add = lines.append
    add("# Benchmark results: %s, %s" % (context.get("date", "?")[:10], context.get("host_name", "?")))
    add("")
    add("- Machine: %s, %d CPUs at %s MHz; caches: %s" % (
        context.get("host_name", "?"), context.get("num_cpus", 0), context.get("mhz_per_cpu", "?"),
        ", ".join("L%d %s %d KiB" % (c["level"], c["type"], c["size"] // 1024) for c in context.get("caches", []))))
    add("- Commit: %s" % commit)
    add("- Run: %s" % settings)
    add("- Load average at start: %s" % ", ".join("%.2f" % x for x in context.get("load_avg", [])))
    add("- Times are wall-clock per operation (one query, or one whole Add/Remove/Read/Write pass).")
    add("")
    add("![query time against N](%s)" % png_name)
    add("")
    if errors:
        add("## Checks that failed (these benchmarks were not timed)")
        add("")
        for name, msg in errors:
            add("- `%s`: %s" % (name, msg))
        add("")

    goal_lines(rep, add, frame_path)
    add("## Ladder figures against the earlier goals")
    add("")
    add("From the size ladder; at N = 10^6 each figure is the median of 5 repetitions.")
    add("")
    add("| Goal | Measure | uniform | clustered | segments | Verdict |")
    add("|---|---|---|---|---|---|")
    for text, measure, values, ok, larger_worse in goal_rows(rep):
        present = [v for v in values.values() if v is not None]
        if not present:
            verdict = "not measured"
        else:
            verdict = "met" if all(ok(v) for v in present) else "not met"
            if text.startswith("(context)"):
                verdict = "no goal"
        cells = []
        for s in SHAPES:
            v = values.get(s)
            if "bytes" in measure:
                cells.append("-" if v is None else "%.0f B" % v)
            else:
                cells.append(fmt_ratio(v))
        add("| %s | %s | %s | %s |" % (text, measure, " | ".join(cells), verdict))
    add("")

    add("### Long-lived, edited model (uniform data)")
    add("")
    add("Entities allocated in random heap order, then 10^6 random entities moved to the end")
    add("(Remove then Add), against the freshly built model at the same N.")
    add("")
    add("| Query | DefaultModelEdited / DefaultModel | IndexedModelEdited / IndexedModel | RawListEdited / RawList |")
    add("|---|---|---|---|")
    for op in QUERY_OPS:
        cells = [fmt_ratio(rep.ratio(rep.t(op, "uniform", impl + "Edited", BIG), rep.t(op, "uniform", impl, BIG)))
                 for impl in ["DefaultModel", "IndexedModel", "RawList"]]
        add("| %s | %s |" % (op, " | ".join(cells)))
    add("")

    add("### Side by side with the reference figures (uniform, 10^6, small window)")
    add("")
    add("| Implementation | reference | this run |")
    add("|---|---|---|")
    refs = [("FlatVector", "1.3 ms"), ("RawList", "5.2 ms"), ("QtNoIndex", "36 ms"), ("QtBspTree", "48 us"),
            ("BoostPacked", "0.9 us"), ("BoostInserted", "1.4 us")]
    for impl, ref in refs:
        add("| %s | %s | %s |" % (impl, ref, fmt_time(rep.t("OverlapSmall", "uniform", impl, BIG))))
    ins = rep.per_item_ns("Add", "uniform", "BoostInserted", BIG)
    lst = rep.per_item_ns("Add", "uniform", "DefaultModel", BIG)
    add("| rtree insert, per entity | 2 us | %s |" % ("-" if ins is None else fmt_time(ins / 1e3)))
    add("| list Add (DefaultModel), per entity | 40 ns | %s |" % ("-" if lst is None else fmt_time(lst / 1e3)))
    add("")

    sizes = ladder_sizes(rep)
    add("## Queries")
    add("")
    for op in QUERY_OPS:
        for shape in SHAPES:
            impls = [i for i in IMPLS if any((op, shape, i, n) in rep.rows for n in sizes)]
            if not impls:
                continue
            add("### %s, %s" % (op, shape))
            add("")
            add("| Implementation | " + " | ".join("N=%d" % n for n in sizes) + " | hits at max N |")
            add("|---|" + "---|" * (len(sizes) + 1))
            for impl in impls:
                cells = [fmt_time(rep.t(op, shape, impl, n)) for n in sizes]
                hits = rep.counter(op, shape, impl, max(sizes), "hits")
                add("| %s | %s | %s |" % (impl, " | ".join(cells), "-" if hits is None else "%.1f" % hits))
            add("")

    add("## Building, removing, text form, memory")
    add("")
    add("Add: whole pass of N, and per entity. RemoveBox: one large window (1 %) per pass.")
    add("RemovePtr: N/10 entities one by one in random order, and per call; RemovePtrInOrder: every 10th")
    add("entity in model order (N/10 calls). Memory: heap bytes per entity after the Add pass (models:")
    add("entities included; rtree: its nodes; Qt: items, scene and index); model memory: the models' own")
    add("bytes per entity (entities excluded) after Add and after Read.")
    add("")
    for op, per in [("Add", True), ("RemoveBox", False), ("RemovePtr", True), ("RemovePtrInOrder", True),
                    ("Write", False), ("Read", False), ("Memory", False), ("ModelMemory", False)]:
        for shape in SHAPES:
            if op == "Memory":
                impls = [i for i in IMPLS if any(rep.counter("Add", shape, i, n, "bytes_per_entity") is not None
                                                 for n in sizes)]
            elif op == "ModelMemory":
                impls = [i for i in IMPLS if any(rep.counter("Add", shape, i, n, "model_bytes_per_entity")
                                                 is not None for n in sizes)]
            else:
                impls = [i for i in IMPLS if any((op, shape, i, n) in rep.rows for n in sizes)]
            if not impls:
                continue
            add("### %s, %s" % ("Model memory (after Add / after Read)" if op == "ModelMemory" else op, shape))
            add("")
            add("| Implementation | " + " | ".join("N=%d" % n for n in sizes) + " |")
            add("|---|" + "---|" * len(sizes))
            for impl in impls:
                cells = []
                for n in sizes:
                    if op == "Memory":
                        v = rep.counter("Add", shape, impl, n, "bytes_per_entity")
                        cells.append("-" if v is None else "%.0f B" % v)
                    elif op == "ModelMemory":
                        a = rep.counter("Add", shape, impl, n, "model_bytes_per_entity")
                        r = rep.counter("Read", shape, impl, n, "model_bytes_per_entity")
                        cells.append("-" if a is None else "%.0f B / %s" % (a, "-" if r is None else "%.0f B" % r))
                    elif per:
                        us = rep.t(op, shape, impl, n)
                        p = rep.per_item_ns(op, shape, impl, n)
                        cells.append("-" if us is None else "%s (%s each)" % (fmt_time(us), fmt_time(p / 1e3)))
                    else:
                        cells.append(fmt_time(rep.t(op, shape, impl, n)))
                add("| %s | %s |" % (impl, " | ".join(cells)))
            add("")
    with open(out_md, "w") as f:
        f.write("\n".join(lines))


def plot(rep, out_png):
    sizes = ladder_sizes(rep)
    ops = ["OverlapSmall", "OverlapLarge"]
    # One column per data shape that was run (a quick run has only the uniform one).
    shapes = [shape for shape in SHAPES
              if any(rep.t(op, shape, impl, n) is not None for op in ops for impl in IMPLS for n in sizes)]
    if not shapes:
        return
    with tempfile.TemporaryDirectory() as tmp:
        script = [
            "set terminal pngcairo size 1500,950 font ',10'",
            "set output '%s'" % out_png,
            "set logscale xy",
            "set format x '10^{%L}'",
            "set format y '10^{%L}'",
            "set grid",
            "set key top left font ',8'",
            "set xlabel 'entities N'",
            "set ylabel 'time per query (us)'",
            "set multiplot layout %d,%d title 'Query time against N (log-log)'" % (len(ops), len(shapes)),
        ]
        for op in ops:
            for shape in shapes:
                plots = []
                for impl in IMPLS:
                    pts = [(n, rep.t(op, shape, impl, n)) for n in sizes if rep.t(op, shape, impl, n) is not None]
                    if not pts:
                        continue
                    path = os.path.join(tmp, "%s-%s-%s.dat" % (op, shape, impl))
                    with open(path, "w") as f:
                        for n, us in pts:
                            f.write("%d %g\n" % (n, us))
                    style = "lc rgb '%s' lw 2" % COLOURS.get(impl, "#000000")
                    if impl.endswith("Edited"):
                        style += " dt 2"
                    plots.append("'%s' using 1:2 with linespoints %s title '%s'" % (path, style, impl))
                script.append("set title '%s, %s'" % (op, shape))
                if plots:
                    script.append("plot " + ", ".join(plots))
                else:
                    script.append("plot 1/0 notitle")
        script.append("unset multiplot")
        gp = os.path.join(tmp, "plot.gp")
        with open(gp, "w") as f:
            f.write("\n".join(script) + "\n")
        subprocess.run(["gnuplot", gp], check=True)


def main():
    if len(sys.argv) not in (6, 7):
        sys.stderr.write("usage: bench_report.py RESULTS.json OUT.md OUT.png COMMIT SETTINGS [FRAME_GOAL.txt]\n")
        return 2
    src, out_md, out_png, commit, settings = sys.argv[1:6]
    frame_path = sys.argv[6] if len(sys.argv) == 7 else None
    context, rows, errors = load(src)
    rep = Report(rows)
    plot(rep, out_png)
    write_markdown(context, rep, errors, out_md, os.path.basename(out_png), commit, settings, frame_path)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
