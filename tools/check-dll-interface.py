#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""MSVC's dll-interface rule, checked without MSVC.

MSVC warns C4275 when a class marked __declspec(dllexport/dllimport) has a base that is not
marked, and C4251 when such a class has a non-static data member whose type is a class that
is not marked (standard containers, std::string, std::unique_ptr, a template that was not
exported). /WX makes both errors for hosts. This reads the public headers as a Windows
compiler sees them (clang's syntax tree for the x86_64-w64-mingw32 target, with mingw-w64's
headers and _MSC_VER defined) and lists every such base and member of the library's exported
classes.

The only members allowed to break C4251 are protected ones of standard-library type that
derived classes reach by name, declared between UTG2_STD_MEMBERS_BEGIN and
UTG2_STD_MEMBERS_END (include/UtG2Export.h), which turn the warning off around them for MSVC;
the check fails on any other member or base.
Usage: python3 tools/check-dll-interface.py [CLANG++ (default clang++)]
"""
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TRIPLET = "x86_64-w64-mingw32"
SCALAR = re.compile(
    r"^(const |volatile )*(bool|char|signed char|unsigned char|wchar_t|char16_t|char32_t|short|"
    r"unsigned short|int|unsigned int|long|unsigned long|long long|unsigned long long|float|"
    r"double|long double|std::size_t|size_t|std::u?int(8|16|32|64)_t|u?int(8|16|32|64)_t|"
    r"std::ptrdiff_t|T)( const)?$")


def mingw_includes():
    out = subprocess.run([TRIPLET + "-g++-posix", "-E", "-v", "-x", "c++", os.devnull],
                         capture_output=True, text=True).stderr
    inside, dirs = False, []
    for line in out.splitlines():
        if line.startswith("#include <...> search starts here"):
            inside = True
        elif line.startswith("End of search list"):
            break
        elif inside:
            dirs += ["-isystem", line.strip()]
    return dirs


def files_of(tree):
    """The file of each declaration: clang's JSON names a file only where it changes, in
    document order, so the last one named holds until the next."""
    where, current = {}, [""]

    def note(loc):
        if isinstance(loc, dict):
            for key in ("spellingLoc", "expansionLoc"):
                note(loc.get(key))
            if "file" in loc:
                current[0] = loc["file"]

    def walk(node):
        note(node.get("loc"))
        where[node.get("id")] = current[0]
        rng = node.get("range", {})
        note(rng.get("begin"))
        note(rng.get("end"))
        for child in node.get("inner", []) or []:
            walk(child)

    walk(tree)
    return where


def main():
    clang = sys.argv[1] if len(sys.argv) > 1 else "clang++"
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "all.cpp")
        with open(source, "w") as f:
            f.write('#include "QrUtGeom2D.h"\n#include "UtG2IndexedModel.h"\n')
        version = os.path.join(tmp, "UtG2Version.h")
        with open(version, "w") as f:
            f.write("#define QRUTGEOM2D_VERSION_MAJOR 0\n#define QRUTGEOM2D_VERSION_STRING \"0\"\n")
        # _MSC_VER: the headers' MSVC-only declarations (the exported value templates).
        cmd = [clang, "--target=" + TRIPLET, "-D_MSC_VER=1930", "-fms-extensions", "-std=c++17", "-nostdinc", "-nostdinc++",
               *mingw_includes(), "-I" + tmp, "-I" + ROOT, "-I" + os.path.join(ROOT, "include"),
               "-I" + os.path.join(ROOT, "siblings"), "-fsyntax-only", "-Xclang",
               "-ast-dump=json", source]
        done = subprocess.run(cmd, capture_output=True, text=True)
        if done.returncode != 0:
            sys.stderr.write(done.stderr[-4000:])
            sys.exit("check-dll-interface: the headers do not compile for " + TRIPLET)
    tree = json.loads(done.stdout)
    where = files_of(tree)

    def ours(node):
        f = where.get(node.get("id"), "")
        return f.startswith(ROOT) and not f.startswith(os.path.join(ROOT, "tests"))

    marked, classes, scopes = set(), [], {}

    def walk(node, scope):
        kind = node.get("kind")
        name = node.get("name", "")
        if kind in ("CXXRecordDecl", "ClassTemplateSpecializationDecl") and node.get("completeDefinition"):
            if kind == "ClassTemplateSpecializationDecl":
                args = [c.get("type", {}).get("qualType", "?") for c in node.get("inner", [])
                        if c.get("kind") == "TemplateArgument"]
                name += "<" + ", ".join(args) + ">"
            full = "::".join(scope + [name]) if name else ""
            attrs = {c.get("kind") for c in node.get("inner", [])}
            dll = bool(attrs & {"DLLExportAttr", "DLLImportAttr"})
            if dll:
                marked.add(full)
            if dll and ours(node):
                classes.append((full, node))
            for child in node.get("inner", []):
                walk(child, scope + [name])
            return
        if kind == "NamespaceDecl":
            for child in node.get("inner", []):
                walk(child, scope + [name])
            return
        for child in node.get("inner", []) or []:
            if kind in ("TranslationUnitDecl", "LinkageSpecDecl", "ClassTemplateDecl"):
                walk(child, scope)

    walk(tree, [])

    def breaks(type_name, owner):
        t = re.sub(r"^(struct|class) ", "", type_name.strip())
        if t.endswith("*") or t.endswith("&") or SCALAR.match(t) or "(*)" in t:
            return False
        if t.startswith("enum ") or re.match(r"^[A-Z][A-Za-z0-9]*::[A-Z][A-Za-z0-9]*$", t) and t in enums:
            return False
        for candidate in (t, owner + "::" + t):
            if candidate in marked:
                return False
        return True

    enums = set()

    def collect_enums(node, scope):
        if node.get("kind") == "EnumDecl":
            enums.add("::".join(scope + [node.get("name", "")]))
            enums.add(node.get("name", ""))
        for child in node.get("inner", []) or []:
            collect_enums(child, scope + ([node["name"]] if node.get("kind") in ("CXXRecordDecl", "NamespaceDecl") and node.get("name") else []))

    collect_enums(tree, [])

    found = []
    for full, node in classes:
        for base in node.get("bases", []):
            t = base["type"]["qualType"]
            if t not in marked:
                found.append((f"{full}: {t}", f"C4275 base {t} of {full} has no dll-interface"))
        for child in node.get("inner", []):
            if child.get("kind") != "FieldDecl":
                continue
            t = child["type"].get("desugaredQualType", child["type"]["qualType"])
            shown = child["type"]["qualType"]
            if t.split(" ")[0] in enums or shown in enums or (full + "::" + shown) in enums:
                continue
            if breaks(t, full) and breaks(shown, full):
                found.append((f"{full}::{child['name']}",
                              f"C4251 {full}::{child['name']} is a {shown}, which has no dll-interface"))

    keys = {k for k, _ in found}
    kept = kept_members()
    bad = [(k, m) for k, m in found if (k.rsplit("::", 1)[-1], k.split("::")[0]) not in kept]
    for k, m in found:
        print(("kept: " if (k, m) not in bad else "FAILED: ") + m)
    if bad:
        sys.exit(1)
    print(f"ok: {len(classes)} exported classes checked against MSVC's dll-interface rule "
          f"(C4251, C4275); {len(keys) - len(bad)} protected members of standard-library type "
          "kept between UTG2_STD_MEMBERS_BEGIN and UTG2_STD_MEMBERS_END")


def kept_members():
    """(member, class) pairs declared between UTG2_STD_MEMBERS_BEGIN and _END in a public
    header: the warning is turned off around exactly these. The class is the one whose
    header (include/<Class>.h) holds the region, one exported class to a header."""
    kept = set()
    include = os.path.join(ROOT, "include")
    for name in os.listdir(include):
        if not name.endswith(".h"):
            continue
        text = open(os.path.join(include, name)).read()
        for region in re.findall(r"UTG2_STD_MEMBERS_BEGIN\n(.*?)UTG2_STD_MEMBERS_END", text, re.S):
            for member in re.findall(r"\b(m_[A-Za-z0-9_]+)\s*(?:=[^;]*)?;", region):
                kept.add((member, name[:-2]))
    return kept

if __name__ == "__main__":
    main()
