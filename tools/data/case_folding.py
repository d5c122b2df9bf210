#!/usr/bin/env python3
"""Prints the simple case folding table of src/base/unicode.cpp from Python's own Unicode data.

Simple case folding is Unicode's CaseFolding.txt with its C and S rows: one code point to one.
A code point whose full folding is one code point folds to it; one whose full folding is longer
folds to its lower case when that is one code point (the S rows), else to itself. The table
covers the Basic Multilingual Plane, in runs: (first, last, delta, step), where a step of 2 means
every other code point from the first (the upper and lower case pairs of Latin Extended, Cyrillic
and the rest).

    python3 tools/data/case_folding.py > table.txt
"""
import unicodedata


def simple_fold(c):
    ch = chr(c)
    full = ch.casefold()
    if len(full) == 1:
        return ord(full)
    lower = ch.lower()
    return ord(lower) if len(lower) == 1 else c


def runs():
    folds = {c: simple_fold(c) for c in range(0x10000) if not 0xD800 <= c < 0xE000}
    keys = sorted(c for c, f in folds.items() if f != c)
    out, i = [], 0
    while i < len(keys):
        first, delta = keys[i], folds[keys[i]] - keys[i]
        one = i
        while one + 1 < len(keys) and keys[one + 1] == keys[one] + 1 and folds[keys[one + 1]] - keys[one + 1] == delta:
            one += 1
        two = i
        while two + 1 < len(keys) and keys[two + 1] == keys[two] + 2 and folds[keys[two + 1]] - keys[two + 1] == delta:
            two += 1
        if two > one:
            out.append((first, keys[two], delta, 2))
            i = two + 1
        else:
            out.append((first, keys[one], delta, 1))
            i = one + 1
    return out


if __name__ == "__main__":
    print(f"// Unicode {unicodedata.unidata_version}")
    for first, last, delta, step in runs():
        print(f"    {{0x{first:04X}, 0x{last:04X}, {delta}, {step}}},")
