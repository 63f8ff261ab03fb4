#!/usr/bin/env python3
"""Writes a corpus of generated Russian-like text for the Unicode benchmarks.

  make_cyrillic_corpus.py DIR FILES MEGABYTES

DIR/utf8/ gets FILES text files of MEGABYTES in all, made of words from
Cyrillic syllables (some capitalised, some in capitals, a few ASCII words
and digits), in lines of about 80 characters drawn from a pool of 20000. One file in 50 holds the word
"привет" in one of its spellings ("привет", "Привет", "ПРИВЕТ") and one in
40 the word "needle". DIR/utf16/ gets the same files in UTF-16 LE with a
byte-order mark. The output depends only on the arguments (fixed seed).
"""
import os
import random
import sys

SYLLABLES = ("ка ко ку ме ми мо на не но ро ра ре ст та то ту ва ве во ли ла "
             "ло да до ду пр по пе за зо се со сл бе бо бы же жи ше чи ще ю я "
             "ть ль ей ой ый ий ых ом ем").split()
ASCII_WORDS = ["http", "www", "PDF", "2024", "id", "ok"]


def word(rng):
    w = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4)))
    r = rng.random()
    if r < 0.08:
        return w.capitalize()
    if r < 0.10:
        return w.upper()
    if r < 0.13:
        return rng.choice(ASCII_WORDS)
    return w


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    root, files, megabytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(20)
    per_file = megabytes * 1_000_000 // files
    for form in ("utf8", "utf16"):
        os.makedirs(os.path.join(root, form), exist_ok=True)
    # Lines are drawn from a pool, so that hundreds of megabytes come quickly.
    pool = []
    for _ in range(20000):
        line = []
        while sum(len(x) + 1 for x in line) <= 80:
            line.append(word(rng))
        pool.append(" ".join(line))
    for i in range(files):
        lines, size = [], 0
        while size < per_file:
            line = rng.choice(pool)
            lines.append(line)
            size += len(line.encode()) + 1
        if i % 50 == 7:
            lines.insert(rng.randrange(len(lines)),
                         rng.choice(["привет", "Привет", "ПРИВЕТ"]) + ", мир")
        if i % 40 == 3:
            lines.insert(rng.randrange(len(lines)), "a needle in the text")
        text = "\n".join(lines) + "\n"
        name = "doc%05d.txt" % i
        with open(os.path.join(root, "utf8", name), "w", encoding="utf-8") as f:
            f.write(text)
        with open(os.path.join(root, "utf16", name), "wb") as f:
            f.write(b"\xff\xfe" + text.encode("utf-16-le"))


if __name__ == "__main__":
    main()
