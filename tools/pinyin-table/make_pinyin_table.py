#!/usr/bin/env python3
"""Builds siftkit.tbl, the Pinyin initials of the ideographs U+4E00..U+9FA5,
from Unicode's Unihan readings.

For each ideograph: the distinct first letters of its Mandarin readings, the
most common reading first, at most three. Each ideograph is one little-endian
16-bit entry, letters packed five bits apiece from bit 0 (1 is "a", 26 is "z",
0 no letter).

Usage: make_pinyin_table.py UNIHAN_READINGS[.bz2] OUT [--stats]
"""
import bz2
import sys
import unicodedata

FIRST, LAST = 0x4E00, 0x9FA5

# The order in which readings are taken: the customary reading first, then
# readings ranked by frequency in running text, then the dictionaries.
FIELDS = ("kMandarin", "kHanyuPinlu", "kTGHZ2013", "kXHC1983", "kHanyuPinyin")


def readings(field, value):
    """The readings of one Unihan field, in the order they count."""
    if field == "kMandarin":
        return value.split()
    if field == "kHanyuPinlu":
        # "xíng(2943) háng(218)": most frequent first.
        ranked = []
        for item in value.split():
            reading, _, count = item.partition("(")
            ranked.append((-int(count.rstrip(")") or 0), reading))
        return [reading for _, reading in sorted(ranked, key=lambda r: r[0])]
    # "0442.080:háng 0443.050:hàng" and "10262.040:bèi,běi".
    out = []
    for item in value.split():
        out.extend(item.partition(":")[2].split(","))
    return out


def initial(reading):
    """The reading's first letter without its tone mark ("ê̄" is "e")."""
    for ch in unicodedata.normalize("NFD", reading):
        if "a" <= ch.lower() <= "z":
            return ch.lower()
    return None


def build(lines):
    found = {}
    for line in lines:
        if not line.startswith("U+"):
            continue
        code, field, value = line.rstrip("\n").split("\t", 2)
        cp = int(code[2:], 16)
        if FIRST <= cp <= LAST and field in FIELDS:
            found.setdefault(cp, {})[field] = value
    table = []
    for cp in range(FIRST, LAST + 1):
        letters = []
        for field in FIELDS:
            for reading in readings(field, found.get(cp, {}).get(field, "")):
                letter = initial(reading)
                if letter and letter not in letters:
                    letters.append(letter)
        table.append(letters[:3])
    return table


def pack(letters):
    entry = 0
    for i, letter in enumerate(letters):
        entry |= (ord(letter) - 0x60) << (5 * i)
    return entry.to_bytes(2, "little")


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    source, out = argv[1], argv[2]
    opener = bz2.open if source.endswith(".bz2") else open
    with opener(source, "rt", encoding="utf-8") as f:
        table = build(f)
    with open(out, "wb") as f:
        f.write(b"".join(pack(letters) for letters in table))
    if "--stats" in argv[3:]:
        counts = [0, 0, 0, 0]
        for letters in table:
            counts[len(letters)] += 1
        print(" ".join(f"{n} letters: {c}" for n, c in enumerate(counts)))


if __name__ == "__main__":
    main(sys.argv)
