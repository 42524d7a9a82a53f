# SPDX-License-Identifier: MIT
# Doxygen input filter for the public headers: each header opens with a plain comment (after
# its SPDX line) that says what its class is for; this turns that comment into the class's
# documentation (\class named after the header), or into the file's documentation when no class
# bears the header's name. A plain comment right above the class's declaration joins it too.
# Line numbers stay as in the header, so warnings point at the real lines.
{ line[NR] = $0 }
END {
    stem = FILENAME
    sub(/^.*\//, "", stem)
    sub(/\.h$/, "", stem)
    declaration = "^(class|struct) ([A-Z0-9_]+_API )?" stem "([ :{]|$)"
    classline = 0
    for (i = 1; i <= NR; i++) {
        if (line[i] ~ declaration) { classline = i; break }
    }
    # The opening comment: plain // lines after the SPDX line.
    last = 1
    while (last + 1 <= NR && line[last + 1] ~ /^\/\/ / && line[last + 1] !~ /^\/\/\//) last++
    if (line[1] ~ /SPDX-License-Identifier/ && last > 1) {
        line[1] = classline ? "/** \\class " stem : "/** \\file"
        for (i = 2; i <= last; i++) {
            text = line[i]
            sub(/^\/\/ ?/, "", text)
            line[i] = " * " text
        }
        line[last] = line[last] " */"
    }
    # A plain comment block right above the declaration (template line included).
    if (classline) {
        i = classline - 1
        if (i > 0 && line[i] ~ /^template/) i--
        while (i > last && line[i] ~ /^\/\/( |$)/ && line[i] !~ /^\/\/\//) {
            line[i] = "///" substr(line[i], 3)
            i--
        }
    }
    for (i = 1; i <= NR; i++) print line[i]
}
