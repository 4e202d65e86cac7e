"""Checks position keys against exact base-95 fractions.

Reads lines "op<TAB>hex a<TAB>hex b<TAB>hex result" (b empty for one-key operations) and prints
one line per case that breaks the model; prints nothing when all hold.
"""
import sys
from fractions import Fraction

BASE = 95


def value(key):
    v, scale = Fraction(0), Fraction(1)
    for c in key:
        scale /= BASE
        v += (c - 32) * scale
    return v


def check(op, a, b, r):
    if op == "middle":
        lo, hi = min(a, b), max(a, b)
        if lo == hi or hi == lo + b" " * (len(hi) - len(lo)):
            return r == hi
        return lo < r < hi and value(lo) < value(r) < value(hi)
    if op == "next":
        return r > a and value(r) > value(a)
    if op == "prev":
        if not a.strip(b" "):
            return r < a  # only ' ' digits: nothing smaller in value exists
        return r < a and value(r) < value(a)
    if op == "upper":
        return r > a and set(r) == {ord("~")} and value(r) > value(a)
    return False


bad = 0
for line in open(sys.argv[1]):
    op, a, b, r = line.rstrip("\n").split("\t")
    a, b, r = bytes.fromhex(a), bytes.fromhex(b), bytes.fromhex(r)
    if not check(op, a, b, r):
        bad += 1
        print(op, a, b, r)
sys.exit(1 if bad else 0)
