#!/usr/bin/python3
"""Writes the small test fonts of this folder (run with Debian's python3-fonttools)."""
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4


def square(left, bottom, right, top):
    pen = TTGlyphPen(None)
    pen.moveTo((left, bottom))
    pen.lineTo((left, top))
    pen.lineTo((right, top))
    pen.lineTo((right, bottom))
    pen.closePath()
    return pen.glyph()


def triangle():
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.qCurveTo((300, 700), (500, 0))
    pen.closePath()
    return pen.glyph()


def build(path, cmapping, symbol=False):
    fb = FontBuilder(1000, isTTF=True)
    order = [".notdef", "space", "A", "B"]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmapping)
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({".notdef": square(50, 0, 450, 700), "space": empty, "A": square(100, 0, 500, 700),
                  "B": triangle()})
    fb.setupHorizontalMetrics({".notdef": (500, 50), "space": (250, 0), "A": (600, 100), "B": (550, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Tovra Fixture", "styleName": "Regular"})
    # Version 1: no sxHeight and no sCapHeight, so both come from glyphs or the ascent.
    fb.setupOS2(version=1, sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost(underlinePosition=-100, underlineThickness=50)
    if symbol:
        sub = cmap_format_4(4)
        sub.platformID, sub.platEncID, sub.language = 3, 0, 0
        sub.cmap = {0xF000 + code: name for code, name in cmapping.items()}
        fb.font["cmap"].tables = [sub]
    fb.save(path)


build("fixture.ttf", {0x20: "space", 0x41: "A", 0x42: "B", 0x43: "B"})
build("symbol.ttf", {0x41: "A", 0x42: "B"}, symbol=True)


def build_colr(path):
    """Colour glyphs: "layered" (COLR version 0 layers A then B) and "painted" (version 1 paints
    of A under a scale and B under a rotation)."""
    from fontTools.ttLib.tables import otTables as ot
    fb = FontBuilder(1000, isTTF=True)
    order = [".notdef", "A", "B", "layered", "painted"]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x4C: "layered", 0x50: "painted"})
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({".notdef": empty, "A": square(100, 0, 500, 700), "B": triangle(), "layered": empty,
                  "painted": empty})
    fb.setupHorizontalMetrics({".notdef": (600, 0), "A": (600, 100), "B": (600, 100), "layered": (600, 0),
                               "painted": (600, 0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Tovra Colour Fixture", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.setupCPAL([[(1, 0, 0, 1), (0, 0, 1, 1)]])
    solid = lambda index: {"Format": ot.PaintFormat.PaintSolid, "PaletteIndex": index, "Alpha": 1.0}
    fb.setupCOLR({
        "layered": [("A", 0), ("B", 1)],
        "painted": {
            "Format": ot.PaintFormat.PaintColrLayers,
            "Layers": [
                {"Format": ot.PaintFormat.PaintScale, "scaleX": 1.5, "scaleY": 1.5,
                 "Paint": {"Format": ot.PaintFormat.PaintGlyph, "Glyph": "A", "Paint": solid(0)}},
                {"Format": ot.PaintFormat.PaintRotate, "angle": 0.25,
                 "Paint": {"Format": ot.PaintFormat.PaintGlyph, "Glyph": "B", "Paint": solid(1)}},
            ],
        },
    }, version=None)
    fb.save(path)


build_colr("colr.ttf")
