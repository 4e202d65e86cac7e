"""An independent model of the paired value hashes (hash A and hash B) over a fixed table of
values. Prints one line per case: name, hash A and hash B in hex. Values are plain dicts keyed by
field number (structs by field name); an absent key is an absent field."""
import struct

M = (1 << 64) - 1
OFFSET, PRIME, GOLDEN = 0xcbf29ce484222325, 0x100000001b3, 0x9e3779b9


def F(data):
    h = OFFSET
    for b in data:
        h = ((h ^ b) * PRIME) & M
    return h


def Fi(x):
    return F(struct.pack("<I", x & 0xFFFFFFFF))


def Ff(x):
    bits = struct.pack("<f", x)
    if struct.unpack("<f", bits)[0] == 0.0:
        bits = struct.pack("<f", 0.0)
    return F(bits)


def Fb(x):
    return F(bytes([1 if x else 0]))


def Fs(s):
    return F(s.encode("utf-8"))


def Fc(x):
    return F(struct.pack("<f", float(x)))


def raw_floats(*fs):
    return F(b"".join(struct.pack("<f", f) for f in fs))


def C6(s, h):
    return (s ^ ((h + GOLDEN + (s << 6) + (s >> 2)) & M)) & M


def C8(s, h):
    return (s ^ ((h + GOLDEN + (s << 8) + (s >> 4)) & M)) & M


def X(s, h):
    return (s ^ (((s << 6) + (s >> 2) + h) & M)) & M


def chain(parts):
    s = 17
    for p in parts:
        if p is not None:
            s = C6(s, p)
    return s


def positional(parts):
    s = 0
    for k, p in enumerate(parts):
        s ^= ((p or 0) << k) & M
    return s


def opt(v, key, fn):
    return fn(v[key]) if key in v else None


def guid_a(g):
    return F(struct.pack("<II", g["session"], g["local"]))


def guid_b(g):
    return chain([Fi(g["session"]), Fi(g["local"])])


def vector_a(v):
    return raw_floats(v["x"], v["y"])


def vector_b(v):
    return chain([Ff(v["x"]), Ff(v["y"])])


def color_a(c):
    return raw_floats(c["r"], c["g"], c["b"], c["a"])


def color_b(c):
    return chain([Ff(c["r"]), Ff(c["g"]), Ff(c["b"])])


MATRIX = ["m00", "m01", "m02", "m10", "m11", "m12"]


def matrix_a(m):
    return raw_floats(*[m[k] for k in MATRIX])


def matrix_b(m):
    return chain([Ff(m[k]) for k in MATRIX])


def asset_a(r):
    return (Fs(r[1]) if 1 in r else 0) ^ (((Fs(r[2]) if 2 in r else 0) << 1) & M)


def asset_b(r):
    return chain([opt(r, 1, Fs), opt(r, 2, Fs)])


def idmsg_a(v):
    return ((guid_a(v[1]) if 1 in v else 0) ^ (((asset_a(v[2]) if 2 in v else 0) << 1) & M)) & M


def idmsg_b(v):
    return chain([opt(v, 1, guid_b), opt(v, 2, asset_b)])


# Any-values in this table use fields 1 (bool), 2 (string), 3 (float), 4 (id message), 5 (colour).
def anyvalue_a(v):
    return positional([opt(v, 1, Fb), opt(v, 2, Fs), opt(v, 3, Ff), opt(v, 4, idmsg_a), opt(v, 5, color_a)])


def anyvalue_b(v):
    return chain([opt(v, 1, Fb), opt(v, 3, Ff), opt(v, 2, Fs), opt(v, 4, idmsg_b), opt(v, 5, color_b)])


def vardata_a(v):
    return ((Fi(v[2]) if 2 in v else 0) ^ (((Fi(v[3]) if 3 in v else 0) << 1) & M) ^
            (((anyvalue_a(v[1]) if 1 in v else 0) << 2) & M))


def vardata_b(v):
    return chain([opt(v, 2, Fi), opt(v, 3, Fi), opt(v, 1, anyvalue_b)])


def entry_a(e):
    return positional([opt(e, 1, Fi), opt(e, 3, Fi), opt(e, 2, vardata_a)])


def entry_b(e):
    return chain([opt(e, 1, Fi), opt(e, 3, Fi), opt(e, 2, vardata_b)])


def varmap_a(m):
    s = 0
    for e in m.get(1, []):
        s = C8(s, entry_a(e))
    return s


def varmap_b(m):
    return chain([entry_b(e) for e in m.get(1, [])])


def image_a(i):
    return positional([F(bytes(i[1])) if i.get(1) else 0, opt(i, 2, Fs), opt(i, 3, Fi)])


def image_b(i):
    return chain([opt(i, 1, lambda b: F(bytes(b))), opt(i, 2, Fs), opt(i, 3, Fi)])


def list_a(items, fn):
    s = 0
    for e in items:
        s = X(s, fn(e))
    return s


def list_b(items, fn):
    return chain([fn(e) for e in items])


def stop_a(s):
    return color_a(s["color"]) ^ ((Ff(s["position"]) << 1) & M)


def stop_b(s):
    return chain([color_b(s["color"]), Ff(s["position"])])


def stopvar_a(s):
    return positional([opt(s, 1, color_a), opt(s, 2, vardata_a), opt(s, 3, Ff)])


def stopvar_b(s):
    return chain([opt(s, 1, color_b), opt(s, 2, vardata_b), opt(s, 3, Ff)])


def paint_a(p):
    return positional([
        opt(p, 1, Fi), opt(p, 2, color_a), opt(p, 3, Ff), opt(p, 4, Fb), opt(p, 5, Fi),
        opt(p, 6, lambda l: list_a(l, stop_a)), opt(p, 7, matrix_a), opt(p, 8, image_a),
        opt(p, 9, image_a), opt(p, 16, image_a), opt(p, 10, Fi), opt(p, 22, Fb), opt(p, 11, Ff),
        opt(p, 12, Ff), opt(p, 13, lambda e: raw_floats(*e)), opt(p, 19, Fi), opt(p, 20, Fi),
        opt(p, 21, vardata_a), opt(p, 23, lambda l: list_a(l, stopvar_a))])


def paint_b(p):
    return chain([
        opt(p, 2, color_b), opt(p, 6, lambda l: list_b(l, stop_b)), opt(p, 7, matrix_b),
        opt(p, 8, image_b), opt(p, 9, image_b), opt(p, 16, image_b), opt(p, 10, Fi), opt(p, 22, Fb),
        opt(p, 11, Ff), opt(p, 12, Ff), opt(p, 13, lambda e: chain([Ff(x) for x in e])),
        opt(p, 19, Fc), opt(p, 20, Fc), opt(p, 3, Ff), opt(p, 4, Fb), opt(p, 5, Fi), opt(p, 1, Fi),
        opt(p, 21, vardata_b), opt(p, 23, lambda l: list_b(l, stopvar_b))])


EFFECT_WALK = [(1, "i"), (2, "c"), (3, "v"), (4, "f"), (5, "b"), (6, "i"), (7, "f"), (8, "b"),
               (14, "i"), (15, "i"), (16, "i"), (17, "i"), (18, "i"), (19, "i"), (20, "v"),
               (21, "f"), (22, "v"), (23, "f"), (24, "i"), (25, "c"), (26, "f"), (27, "i"),
               (28, "f"), (29, "f"), (30, "f"), (31, "f"), (32, "f"), (33, "f"), (34, "f"),
               (46, "b")]
EFFECT_BINDINGS = [12, 13, 10, 9, 11, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45]
PART = {"i": Fi, "f": Ff, "b": Fb, "c": lambda c: color_b(c) ^ color_a(c),
        "v": lambda v: vector_b(v) ^ vector_a(v)}


def effect_parts(e):
    return [PART[kind](e[f]) for f, kind in EFFECT_WALK if f in e]


def effect_a(e):
    s = 0
    for p in effect_parts(e):
        s = C8(s, p)
    for i, f in enumerate(EFFECT_BINDINGS, 1):
        if f in e:
            s = C8(s, vardata_a(e[f]) ^ i)
    return s


def effect_b(e):
    s = 17
    for p in effect_parts(e):
        s = C6(s, p)
    for i, f in enumerate(EFFECT_BINDINGS, 1):
        if f in e:
            s = C6(C6(s, vardata_b(e[f])), i)
    return s


def number_a(n):
    return positional([Ff(n["value"]), Fi(n["units"])])


def number_b(n):
    return chain([Ff(n["value"]), Fi(n["units"])])


def arc_a(a):
    return positional([opt(a, 1, Ff), opt(a, 2, Ff), opt(a, 3, Ff)])


def arc_b(a):
    return chain([opt(a, 1, Ff), opt(a, 2, Ff), opt(a, 3, Ff)])


def font_a(f):
    return Fs(f["family"]) ^ ((Fs(f["style"]) << 1) & M)


def font_b(f):
    return chain([Fs(f["family"]), Fs(f["style"])])


def fontvar_a(v):
    return positional([opt(v, 1, Fi), opt(v, 3, Ff)])


def fontvar_b(v):
    return chain([opt(v, 1, Fi), opt(v, 3, Ff)])


# The fixed table; the C++ test builds the same values under the same names.
RED = {"r": 1.0, "g": 0.25, "b": 0.0, "a": 1.0}
BLUE = {"r": 0.0, "g": 0.5, "b": 1.0, "a": 0.5}
ANY = {1: True, 2: "brand", 3: -0.0, 4: {1: {"session": 3, "local": 4}, 2: {1: "key", 2: "v1"}}, 5: BLUE}
VARDATA = {1: ANY, 2: 2, 3: 7}
IMAGE = {1: [1, 2, 3], 2: "img", 3: 9}
CASES = [
    ("guid_0_0", guid_a, guid_b, {"session": 0, "local": 0}),
    ("guid_1_2", guid_a, guid_b, {"session": 1, "local": 2}),
    ("color_alpha_1", color_a, color_b, {"r": 0.25, "g": 0.5, "b": 0.75, "a": 1.0}),
    ("color_alpha_half", color_a, color_b, {"r": 0.25, "g": 0.5, "b": 0.75, "a": 0.5}),
    ("vector_plus_zero", vector_a, vector_b, {"x": 0.0, "y": 1.0}),
    ("vector_minus_zero", vector_a, vector_b, {"x": -0.0, "y": 1.0}),
    ("matrix", matrix_a, matrix_b, dict(zip(MATRIX, [1.0, 0.0, 5.0, -0.0, 2.0, -3.0]))),
    ("number", number_a, number_b, {"value": 1.5, "units": 2}),
    ("arc_empty", arc_a, arc_b, {}),
    ("arc_partial", arc_a, arc_b, {1: 1.0, 3: 0.5}),
    ("font_name", font_a, font_b, {"family": "Inter", "style": "Bold"}),
    ("font_variation", fontvar_a, fontvar_b, {1: 0x77676874, 2: "wght", 3: 700.0}),
    ("font_variation_no_tag", fontvar_a, fontvar_b, {3: 400.0}),
    ("style_id", idmsg_a, idmsg_b, {1: {"session": 3, "local": 4}, 2: {1: "key", 2: "v1"}}),
    ("style_id_guid_only", idmsg_a, idmsg_b, {1: {"session": 3, "local": 4}}),
    ("variable_data", vardata_a, vardata_b, VARDATA),
    ("variable_data_map", varmap_a, varmap_b, {1: [{1: 1, 2: VARDATA, 3: 3}, {1: 2}]}),
    ("variable_data_map_absent", varmap_a, varmap_b, {}),
    ("paint_empty", paint_a, paint_b, {}),
    ("paint_empty_stops", paint_a, paint_b, {6: []}),
    ("paint_full", paint_a, paint_b, {
        1: 1, 2: RED, 3: 0.5, 4: True, 5: 3, 6: [{"color": RED, "position": 0.25},
                                               {"color": BLUE, "position": 0.75}],
        7: dict(zip(MATRIX, [1.0, 0.0, 5.0, 0.0, 1.0, -3.0])), 8: IMAGE, 9: {1: [], 2: ""},
        16: {3: 4}, 10: 2, 22: False, 11: 1.0, 12: 2.0,
        13: [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.5, -0.5], 19: 16777217, 20: 16777216,
        21: VARDATA, 23: [{1: RED, 2: VARDATA, 3: 0.5}, {3: 1.0}]}),
    ("effect", effect_a, effect_b, {
        1: 2, 2: RED, 3: {"x": 1.0, "y": 2.0}, 4: 4.0, 5: True, 6: 1, 7: 0.0, 14: 3,
        22: {"x": 0.5, "y": -0.0}, 25: BLUE, 33: 0.125, 46: True, 12: VARDATA, 45: {2: 1}}),
    ("effect_hidden", effect_a, effect_b, {
        1: 2, 2: RED, 3: {"x": 1.0, "y": 2.0}, 4: 4.0, 5: False, 6: 1, 7: 0.0, 14: 3,
        22: {"x": 0.5, "y": -0.0}, 25: BLUE, 33: 0.125, 46: True, 12: VARDATA, 45: {2: 1}}),
]

if __name__ == "__main__":
    for name, a, b, value in CASES:
        print("%s %016x %016x" % (name, a(value), b(value)))
