#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares what `ogrinfo -al` says of two vector datasets: the names of their spatial layers,
each layer's feature count, every attribute value of every feature (in order), and every
coordinate to within a tolerance. Tables without geometry are left out (g2d-import skips them).
Usage: compare_ogrinfo.py SOURCE EXPORT [--tolerance T] [--layer-of-export NAME=SOURCE_NAME]
Prints one summary line; exit status 0 when they agree, 1 with the first differences listed."""
import re
import subprocess
import sys

NUMBER = re.compile(r"-?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?")
ATTRIBUTE = re.compile(r"^  (.+?) \(([A-Za-z0-9()]+)\) = (.*)$")


def read(path):
    text = subprocess.run(["ogrinfo", "-ro", "-al", "-nomd", path], check=True, text=True,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    layers = []  # [name, count, spatial, features]; a feature is [attributes, coordinates]
    for line in text.split("\n"):
        if line.startswith("Layer name: "):
            layers.append([line[len("Layer name: "):], None, True, []])
        elif not layers:
            continue
        elif line.startswith("Geometry: None"):
            layers[-1][2] = False
        elif line.startswith("Feature Count: "):
            layers[-1][1] = int(line[len("Feature Count: "):])
        elif line.startswith("OGRFeature("):
            layers[-1][3].append([[], []])
        elif layers[-1][3] and ATTRIBUTE.match(line) and not line.startswith("  Style = "):
            name, _, value = ATTRIBUTE.match(line).groups()
            layers[-1][3][-1][0].append((name, value))
        elif layers[-1][3] and re.match(r"^  [A-Z]+ ?Z?M? ?\(|^  [A-Z]+ EMPTY", line):
            layers[-1][3][-1][1].extend(float(n) for n in NUMBER.findall(line))
    return [layer for layer in layers if layer[2]]


def main():
    args = sys.argv[1:]
    tolerance = 0.0
    renames = {}
    while len(args) > 2:
        if args[-2] == "--tolerance":
            tolerance = float(args[-1])
        elif args[-2] == "--layer-of-export":
            export_name, source_name = args[-1].split("=", 1)
            renames[export_name] = source_name
        else:
            break
        args = args[:-2]
    if len(args) != 2:
        sys.exit(__doc__)
    source, export = read(args[0]), read(args[1])
    problems = []
    for layer in export:
        layer[0] = renames.get(layer[0], layer[0])
    if [l[0] for l in source] != [l[0] for l in export]:
        problems.append("layer names: %s vs %s" % ([l[0] for l in source], [l[0] for l in export]))
    values = features = 0
    worst = 0.0
    for a, b in zip(source, export):
        if a[1] != b[1] or len(a[3]) != len(b[3]):
            problems.append("layer %s: %s vs %s features" % (a[0], a[1], b[1]))
        for i, (fa, fb) in enumerate(zip(a[3], b[3])):
            features += 1
            if fa[0] != fb[0]:
                problems.append("layer %s feature %d: %s vs %s" % (a[0], i, fa[0], fb[0]))
            values += len(fa[0])
            if len(fa[1]) != len(fb[1]):
                problems.append("layer %s feature %d: %d vs %d coordinates"
                                % (a[0], i, len(fa[1]), len(fb[1])))
                continue
            for x, y in zip(fa[1], fb[1]):
                worst = max(worst, abs(x - y))
    if worst > tolerance:
        problems.append("coordinates differ by up to %g (tolerance %g)" % (worst, tolerance))
    print("%s: %d layers %s, %d features, %d attribute values, coordinates within %g: %s"
          % (args[1], len(export), [l[0] for l in export], features, values, worst,
             "agree" if not problems else "DIFFER"))
    for problem in problems[:10]:
        print("  " + problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
