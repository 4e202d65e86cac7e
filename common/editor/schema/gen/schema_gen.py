#!/usr/bin/env python3
"""Generates the C++ codec of namespace `Schema` from Kiwi schema text files.

Usage:
    schema_gen.py --out DIR [--parts N] [--check] FILE.kiwi [FILE.kiwi ...]

The files are read in the order given and form ONE schema (the document schema first, then the
bridge schema, which refers to document types). `--check` only validates and prints problems.

Schema text: the plain Kiwi syntax that npm kiwi-schema 0.5.0 accepts:
    package Schema;                         (optional, first file only)
    enum E { A = 0; B = 1; }
    struct S { float x; uint y; }
    message M { uint a = 1; string[] b = 2; S c = 3; uint old = 4 [deprecated]; }
Types: bool byte int uint float int64 uint64 string, or the name of an enum, struct or message;
`[]` after the type makes an array. Message field ids run from 1 without gaps and are listed in
ascending order (the order the C++ encoder writes them in; kiwi-schema writes them in list order). `//` comments run to the end of line.

Annotations are comment lines directly above a definition (blank lines and other comments may
sit between them and the definition):
    // @block            the message keeps presence bits and scalars in a copy-on-write data block
                         with pool-id reference slots (default when it has a single string,
                         struct or message field)
    // @inline           presence bits and scalars are plain members (default otherwise)
    // @placeholder      a slot kept for a definition whose fields are unknown; must be empty
    // @handwritten      the class is written by hand (NodeChange); only its field table, its
                         typed accessors and per-field value codecs are generated
    // @skipfield        `Schema::BinarySchema` gets a separate `skip<Name>Field(bb, id)`
    // @dropped N [N..]  (with @handwritten) field ids that decoding reads and drops, that
                         encoding never writes and that skipping treats as unknown
    // @sharedbytes N [N..]  byte[] fields (by id) held by shared pointer to a byte vector, with
                         a pool-id slot, interned as "Blob"; left out of the encoding when null
    // @members A B ..   (structs) the C++ members are declared in this order, which may differ from
                         the wire order of the fields; every field is named once
    // @norefs           the message or struct has no pool-id slots and no internReferences()/
                         intern(); a message keeps the layout it would have otherwise (values that
                         never enter the entity pools, such as the bridge messages)

A file-level line `// @filewide norefs` puts @norefs on every struct and message that follows it
in the same file, except a @handwritten one (bridge.kiwi starts with it).

Encoders write every element of an array; a null struct or message element makes `encode` return
false, and a failed `encode` takes back the bytes it appended (the buffer keeps its length).

Each message gets getters `name()` and setters `set_name()`; a field whose name is a C++ keyword
or collides with a member of the class gets a trailing underscore. Errors name the file, line,
definition and field at fault.

Outputs in DIR/schema_gen/: schema_fwd.h, schema.h, node_change_accessors.inc, binary_schema.cpp,
node_fields.cpp, schema_<i>.cpp for i in 0..N-1, and roundtrip.cpp (test support only).
"""

import argparse
import os
import re
import sys

SCALARS = {
    "bool": ("bool", "byte"),
    "byte": ("uint8_t", "byte"),
    "int": ("int32_t", "int"),
    "uint": ("uint32_t", "uint"),
    "float": ("float", "float"),
    "int64": ("int64_t", "int64"),
    "uint64": ("uint64_t", "uint64"),
}
BUILTINS = set(SCALARS) | {"string"}

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern
false float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr
operator or or_eq private protected public register reinterpret_cast requires return short signed
sizeof static static_assert static_cast struct switch template this thread_local throw true try
typedef typeid typename union unsigned using virtual void volatile wchar_t while xor xor_eq
NULL EOF TRUE FALSE DELETE IN OUT ERROR OPTIONAL DOMAIN OVERFLOW UNDERFLOW
int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t size_t std
""".split())
MESSAGE_RESERVED = {"encode", "decode", "skip", "clearForDecode", "internReferences", "internFields", "intern", "detach", "kMessageIndex",
                    "poolHash", "poolEquals", "kPoolHashBytes", "kPoolVisitsFields", "poolImage",
                    "Block", "kDefaultBlock", "hasBit", "setBit", "bits", "owned", "cur", "refs"}
NODE_RESERVED = {"encode", "decode", "skip", "setField", "removeField", "clearFields", "flushCells",
                 "getAny", "setAny", "applyFields", "mergeMissingFields", "storeFieldValue",
                 "putRaw", "readFields", "uint32Cell", "int32Cell", "floatCell", "boolCell", "cellCache", "fields",
                 "field", "hasField", "fieldValue", "cachedValue", "writeBackCell", "setScalar"}
KNOWN_ANNOTATIONS = {"block", "inline", "placeholder", "handwritten", "skipfield", "dropped", "sharedbytes",
                     "norefs", "filewide", "members"}
# Annotations that `// @filewide` may put on every later struct and message of a file.
FILEWIDE_ANNOTATIONS = {"norefs"}


class SchemaError(Exception):
    pass


class Field:
    def __init__(self, name, type_, is_array, value, deprecated, line):
        self.name = name
        self.type = type_
        self.is_array = is_array
        self.value = value
        self.deprecated = deprecated
        self.line = line
        self.cpp = name  # C++ accessor name, adjusted later
        self.store = name + "_"  # C++ storage name
        self.shared = False  # a byte[] held by shared pointer (@sharedbytes)



class Definition:
    def __init__(self, kind, name, path, line, annotations):
        self.kind = kind  # "enum", "struct", "message"
        self.name = name
        self.path = path
        self.line = line
        self.annotations = annotations
        self.fields = []
        self.index = -1  # message index in the compiled list
        self.layout = None  # "block" or "inline" for messages
        self.has_refs = False

    def where(self, field=None):
        line = field.line if field else self.line
        text = "%s:%d: in %s '%s'" % (self.path, line, self.kind, self.name)
        if field:
            text += ", field '%s'" % field.name
        return text


TOKEN = re.compile(r"\s*(?:(//[^\n]*)|([A-Za-z_][A-Za-z0-9_]*)|(-?\d+)|(\[\]|[{};=\[\]])|(\S))")


def tokenize(text, path):
    tokens = []
    line = 1
    pos = 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m or m.end() == pos:
            break
        line += text.count("\n", pos, m.start(0) + len(m.group(0)) - len(m.group(0).lstrip()))
        start_line = line
        if m.group(1) is not None:
            tokens.append(("comment", m.group(1), start_line))
        elif m.group(2) is not None:
            tokens.append(("ident", m.group(2), start_line))
        elif m.group(3) is not None:
            tokens.append(("number", m.group(3), start_line))
        elif m.group(4) is not None:
            tokens.append(("punct", m.group(4), start_line))
        else:
            raise SchemaError("%s:%d: unexpected character %r" % (path, start_line, m.group(5)))
        line += m.group(0).lstrip().count("\n")
        pos = m.end()
    return tokens


def parse_file(path, first):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    tokens = tokenize(text, path)
    defs = []
    pending = {}
    filewide = {}
    i = 0

    def expect(kind, value=None):
        nonlocal i
        while i < len(tokens) and tokens[i][0] == "comment":
            i += 1
        if i >= len(tokens):
            raise SchemaError("%s: unexpected end of file" % path)
        tok = tokens[i]
        if tok[0] != kind or (value is not None and tok[1] != value):
            raise SchemaError("%s:%d: expected %s but found '%s'" % (path, tok[2], value or kind, tok[1]))
        i += 1
        return tok

    def peek():
        j = i
        while j < len(tokens) and tokens[j][0] == "comment":
            j += 1
        return tokens[j] if j < len(tokens) else None

    while i < len(tokens):
        tok = tokens[i]
        if tok[0] == "comment":
            m = re.match(r"//\s*@(\w+)\s*(.*)$", tok[1])
            if m:
                name = m.group(1)
                if name not in KNOWN_ANNOTATIONS:
                    raise SchemaError("%s:%d: unknown annotation '@%s'" % (path, tok[2], name))
                if name == "filewide":
                    arg = m.group(2).strip()
                    if arg not in FILEWIDE_ANNOTATIONS:
                        raise SchemaError("%s:%d: @filewide takes one of: %s"
                                          % (path, tok[2], ", ".join(sorted(FILEWIDE_ANNOTATIONS))))
                    filewide[arg] = ""
                else:
                    pending[name] = m.group(2).strip()
            i += 1
            continue
        if tok[0] == "ident" and tok[1] == "package":
            i += 1
            expect("ident")
            expect("punct", ";")
            if not first:
                raise SchemaError("%s:%d: 'package' belongs in the first schema file only" % (path, tok[2]))
            continue
        if tok[0] != "ident" or tok[1] not in ("enum", "struct", "message"):
            raise SchemaError("%s:%d: expected a definition but found '%s'" % (path, tok[2], tok[1]))
        kind = tok[1]
        i += 1
        name_tok = expect("ident")
        # File-wide settings reach structs and messages, but not the hand-written class.
        annotations = dict(filewide) if kind != "enum" and "handwritten" not in pending else {}
        annotations.update(pending)
        d = Definition(kind, name_tok[1], path, name_tok[2], annotations)
        pending = {}
        expect("punct", "{")
        while True:
            nxt = peek()
            if nxt is None:
                raise SchemaError("%s: definition '%s' is not closed" % (path, d.name))
            if nxt[0] == "punct" and nxt[1] == "}":
                expect("punct", "}")
                break
            if kind == "enum":
                member = expect("ident")
                expect("punct", "=")
                num = expect("number")
                expect("punct", ";")
                d.fields.append(Field(member[1], None, False, int(num[1]), False, member[2]))
                continue
            type_tok = expect("ident")
            is_array = False
            nxt = peek()
            if nxt and nxt[0] == "punct" and nxt[1] == "[]":
                expect("punct", "[]")
                is_array = True
            fname = expect("ident")
            value = None
            deprecated = False
            if kind == "message":
                expect("punct", "=")
                value = int(expect("number")[1])
            nxt = peek()
            if nxt and nxt[0] == "punct" and nxt[1] == "[":
                expect("punct", "[")
                flag = expect("ident")
                if flag[1] != "deprecated":
                    raise SchemaError("%s:%d: in %s '%s', field '%s': unknown flag '%s'"
                                      % (path, flag[2], kind, d.name, fname[1], flag[1]))
                expect("punct", "]")
                deprecated = True
            expect("punct", ";")
            d.fields.append(Field(fname[1], type_tok[1], is_array, value, deprecated, fname[2]))
        defs.append(d)
    return defs


def validate(defs):
    errors = []
    by_name = {}
    for d in defs:
        if d.name in by_name:
            errors.append("%s: defined twice (first at %s:%d)" % (d.where(), by_name[d.name].path, by_name[d.name].line))
        by_name[d.name] = d
        if d.name in BUILTINS or d.name in CPP_KEYWORDS:
            errors.append("%s: the name is reserved" % d.where())
    for d in defs:
        ann = d.annotations
        if d.kind != "message":
            for a in ("block", "inline", "handwritten", "skipfield", "dropped", "sharedbytes"):
                if a in ann:
                    errors.append("%s: @%s applies to messages only" % (d.where(), a))
        if "members" in ann:
            listed = ann["members"].split()
            if d.kind != "struct":
                errors.append("%s: @members applies to structs only" % d.where())
            elif sorted(listed) != sorted(f.name for f in d.fields):
                errors.append("%s: @members must name every field of the struct once" % d.where())
        if d.kind == "enum" and "norefs" in ann:
            errors.append("%s: @norefs applies to messages and structs only" % d.where())
        if "norefs" in ann and "handwritten" in ann:
            errors.append("%s: @norefs does not apply to a @handwritten message" % d.where())
        if "block" in ann and "inline" in ann:
            errors.append("%s: both @block and @inline" % d.where())
        if "placeholder" in ann and d.fields:
            errors.append("%s: a @placeholder must be empty" % d.where())
        if "dropped" in ann and "handwritten" not in ann:
            errors.append("%s: @dropped needs @handwritten" % d.where())
        names = set()
        values = {}
        last = 0
        for f in d.fields:
            if f.name in names:
                errors.append("%s: field name used twice" % d.where(f))
            names.add(f.name)
            if d.kind == "enum":
                if f.value < 0 or f.value > 0xFFFFFFFF:
                    errors.append("%s: value %d is outside uint" % (d.where(f), f.value))
                continue
            if f.type not in BUILTINS:
                target = by_name.get(f.type)
                if target is None:
                    errors.append("%s: unknown type '%s'" % (d.where(f), f.type))
            if d.kind == "message":
                if f.value <= 0:
                    errors.append("%s: id %d must be above 0" % (d.where(f), f.value))
                elif f.value in values:
                    errors.append("%s: id %d already used by field '%s'" % (d.where(f), f.value, values[f.value]))
                elif f.value < last:
                    errors.append("%s: id %d listed after id %d; list fields in ascending id order"
                                  % (d.where(f), f.value, last))
                if f.value > len(d.fields):
                    errors.append("%s: id %d is above the number of fields (%d); ids run from 1 without gaps"
                                  % (d.where(f), f.value, len(d.fields)))
                values[f.value] = f.name
                last = max(last, f.value)
        if "dropped" in ann:
            for tok in ann["dropped"].split():
                if not tok.isdigit() or int(tok) not in values:
                    errors.append("%s: @dropped names '%s', which is not a field id of the message" % (d.where(), tok))
        if "sharedbytes" in ann:
            if "handwritten" in ann:
                errors.append("%s: @sharedbytes does not apply to a @handwritten message" % d.where())
            for tok in ann["sharedbytes"].split():
                f = next((f for f in d.fields if tok.isdigit() and f.value == int(tok)), None)
                if f is None or f.type != "byte" or not f.is_array:
                    errors.append("%s: @sharedbytes names '%s', which is not a byte[] field id" % (d.where(), tok))
                else:
                    f.shared = True
    # Structs that contain themselves cannot be encoded.
    def visit(d, path):
        for f in d.fields:
            t = by_name.get(f.type)
            if t is not None and t.kind == "struct" and not f.is_array:
                if t.name in path:
                    errors.append("%s: struct contains itself through %s" % (d.where(f), " -> ".join(path + [t.name])))
                    return
                visit(t, path + [t.name])
    for d in defs:
        if d.kind == "struct":
            visit(d, [d.name])
    if errors:
        raise SchemaError("\n".join(errors))
    return by_name


class Model:
    def __init__(self, defs):
        self.defs = defs
        self.by_name = validate(defs)
        self.messages = [d for d in defs if d.kind == "message"]
        for i, m in enumerate(self.messages):
            m.index = i
        handwritten = [d for d in self.messages if "handwritten" in d.annotations]
        if len(handwritten) > 1:
            raise SchemaError("%s: only one @handwritten message is supported" % handwritten[1].where())
        self.node = handwritten[0] if handwritten else None
        self.pool_types = None
        for d in defs:
            reserved = NODE_RESERVED if d is self.node else MESSAGE_RESERVED
            for f in d.fields:
                if d.kind == "enum":
                    f.cpp = f.name + "_" if f.name in CPP_KEYWORDS else f.name
                    continue
                n = f.name
                if n in CPP_KEYWORDS or n in reserved or n == d.name or n.startswith("set_"):
                    n += "_"
                f.cpp = n
                f.store = f.name + "_" if n == f.name else f.name + "Value_"
            norefs = "norefs" in d.annotations
            if d.kind == "struct":
                d.has_refs = not norefs and any(self.is_ref(f) for f in d.fields)
            if d.kind == "message" and d is not self.node:
                refs = any(self.is_ref(f) for f in d.fields)
                if "block" in d.annotations:
                    d.layout = "block"
                elif "inline" in d.annotations:
                    d.layout = "inline"
                else:
                    d.layout = "block" if refs else "inline"
                d.has_refs = d.layout == "block" and refs and not norefs

    def kind_of(self, f):
        if f.type in SCALARS:
            return "scalar"
        if f.type == "string":
            return "string"
        return self.by_name[f.type].kind

    def is_ref(self, f):
        if f.shared:
            return True
        return not f.is_array and self.kind_of(f) in ("string", "struct", "message")

    def elem_cpp(self, f):
        k = self.kind_of(f)
        if k == "scalar":
            return SCALARS[f.type][0]
        if k == "string":
            return "std::string"
        if k == "enum":
            return "::Schema::" + f.type
        return "std::shared_ptr<::Schema::%s>" % f.type

    def cpp_type(self, f):
        if f.shared:
            return "std::shared_ptr<std::vector<uint8_t>>"
        e = self.elem_cpp(f)
        return "std::vector<%s>" % e if f.is_array else e

    def zero_width(self, name):
        """A struct whose values take no bytes on the wire."""
        d = self.by_name.get(name)
        if d is None or d.kind != "struct":
            return False
        return all(not f.is_array and self.zero_width(f.type) for f in d.fields)

    def type_has_refs(self, name):
        d = self.by_name.get(name)
        return d is not None and d is not self.node and d.has_refs

    def has_skip(self, name):
        d = self.by_name[name]
        return d.kind in ("struct", "message")


def cap(s):
    return s[0].upper() + s[1:]


# ---------------------------------------------------------------------------------------------
# Snippets shared by the message, struct and node-change generators.

def write_value(model, f, expr, out, ind, fail="return false;", element=False):
    """Writes one value (not an array) held in `expr`; `element` when it is an array element,
    whose pointer may be null (a null struct or message element fails the encoding)."""
    k = model.kind_of(f)
    if k == "scalar":
        w = {"bool": "bb.writeByte(%s ? 1 : 0);", "byte": "bb.writeByte(%s);", "int": "bb.writeVarInt(%s);",
             "uint": "bb.writeVarUint(%s);", "float": "bb.writeVarFloat(%s);", "int64": "bb.writeVarInt64(%s);",
             "uint64": "bb.writeVarUint64(%s);"}[f.type]
        out.append(ind + w % expr)
    elif k == "string":
        out.append(ind + "bb.writeString(%s);" % expr)
    elif k == "enum":
        out.append(ind + "bb.writeVarUint(uint32_t(%s));" % expr)
    elif element:
        out.append(ind + "if (!%s || !%s->encode(bb)) %s" % (expr, expr, fail))
    else:
        out.append(ind + "if (!%s->encode(bb)) %s" % (expr, fail))


def read_value(model, f, target, out, ind):
    """Reads one value into the lvalue `target` (a shared pointer for structs and messages, which
    the caller has already created)."""
    k = model.kind_of(f)
    if k == "scalar":
        r = {"bool": "readBool", "byte": "readByte", "int": "readVarInt", "uint": "readVarUint",
             "float": "readVarFloat", "int64": "readVarInt64", "uint64": "readVarUint64"}[f.type]
        out.append(ind + "if (!bb.%s(%s)) return false;" % (r, target))
    elif k == "string":
        out.append(ind + "if (!bb.readString(%s)) return false;" % target)
    elif k == "enum":
        out.append(ind + "{ uint32_t raw = 0; bool ok = bb.readVarUint(raw); %s = ::Schema::%s(raw); if (!ok) return false; }"
                   % (target, f.type))
    else:
        out.append(ind + "if (!%s->decode(bb, schema)) return false;" % target)


def skip_value(model, f, out, ind):
    k = model.kind_of(f)
    if k == "scalar":
        r = {"bool": ("uint8_t", "readByte"), "byte": ("uint8_t", "readByte"), "int": ("int32_t", "readVarInt"),
             "uint": ("uint32_t", "readVarUint"), "float": ("float", "readVarFloat"),
             "int64": ("int64_t", "readVarInt64"), "uint64": ("uint64_t", "readVarUint64")}[f.type]
        out.append(ind + "{ %s v; if (!bb.%s(v)) return false; }" % r)
    elif k == "string":
        out.append(ind + "{ std::string v; if (!bb.readString(v)) return false; }")
    elif k == "enum":
        out.append(ind + "{ uint32_t v; if (!bb.readVarUint(v)) return false; }")
    else:
        out.append(ind + "if (!::Schema::%s::skip(bb, schema)) return false;" % f.type)


def skip_field(model, f, out, ind):
    if f.is_array:
        out.append(ind + "{")
        out.append(ind + "  uint32_t count = 0;")
        out.append(ind + "  if (!bb.readVarUint(count)) return false;")
        if model.zero_width(f.type):
            out.append(ind + "  (void)count;")
        else:
            out.append(ind + "  for (uint32_t i = 0; i < count; ++i) {")
            skip_value(model, f, out, ind + "    ")
            out.append(ind + "  }")
        out.append(ind + "}")
    else:
        skip_value(model, f, out, ind)


def read_array(model, f, member, out, ind):
    """Reads a count and the elements into the vector `member`, appending each element before it is
    read so a failure leaves the elements read so far."""
    k = model.kind_of(f)
    out.append(ind + "uint32_t count = 0;")
    out.append(ind + "if (!bb.readVarUint(count)) return false;")
    out.append(ind + "%s.clear();" % member)
    if model.zero_width(f.type):
        out.append(ind + "if (count > kMaxEmptyElements) return false;")
    out.append(ind + "%s.reserve(count < 1024 ? count : 1024);" % member)
    out.append(ind + "for (uint32_t i = 0; i < count; ++i) {")
    if k in ("struct", "message"):
        out.append(ind + "  auto element = std::make_shared<::Schema::%s>();" % f.type)
        out.append(ind + "  %s.push_back(element);" % member)
        read_value(model, f, "element", out, ind + "  ")
    elif k == "scalar" and f.type == "bool":
        out.append(ind + "  bool element = false;")
        out.append(ind + "  bool ok = bb.readBool(element);")
        out.append(ind + "  %s.push_back(element);" % member)
        out.append(ind + "  if (!ok) return false;")
    else:
        out.append(ind + "  %s.emplace_back();" % member)
        read_value(model, f, "%s.back()" % member, out, ind + "  ")
    out.append(ind + "}")


def copy_member(model, f, out):
    """One line of a copy assignment from `other`: a deep copy of what the member points at (null
    stays null), a plain copy otherwise."""
    k = model.kind_of(f)
    src = "other." + f.store
    dst = f.store
    if f.shared:
        out.append("  %s = %s ? std::make_shared<std::vector<uint8_t>>(*%s) : nullptr;" % (dst, src, src))
    elif f.is_array and k in ("struct", "message"):
        out.append("  if (%s.empty()) {" % src)
        out.append("    %s.clear();" % dst)
        out.append("  } else {")
        out.append("    std::vector<std::shared_ptr<::Schema::%s>> copy;" % f.type)
        out.append("    copy.reserve(%s.size());" % src)
        out.append("    for (const auto& e : %s) copy.push_back(e ? std::make_shared<::Schema::%s>(*e) : nullptr);"
                   % (src, f.type))
        out.append("    %s = std::move(copy);" % dst)
        out.append("  }")
    elif k in ("struct", "message"):
        out.append("  %s = %s ? std::make_shared<::Schema::%s>(*%s) : nullptr;" % (dst, src, f.type, src))
    else:
        out.append("  %s = %s;" % (dst, src))


# ---------------------------------------------------------------------------------------------
# Header

def gen_fwd(model):
    out = ["// Generated by schema_gen.py. Do not edit.", "#pragma once", "", "#include <cstdint>", "",
           "namespace Schema {", ""]
    for d in model.defs:
        if d.kind == "enum":
            out.append("enum class %s : uint32_t {" % d.name)
            for f in d.fields:
                out.append("  %s = %du," % (f.cpp, f.value))
            out.append("};")
        else:
            out.append("class %s;" % d.name)
    out.append("class BinarySchema;")
    out += ["", "}  // namespace Schema", ""]
    return "\n".join(out)


def accessor_decls(model, d, out):
    for f in d.fields:
        t = model.cpp_type(f)
        k = model.kind_of(f)
        if f.shared:
            out.append("  %s %s() const;" % (t, f.cpp))
            out.append("  void set_%s(%s value);" % (f.cpp, t))
        elif f.is_array:
            out.append("  const %s* %s() const;" % (t, f.cpp))
            out.append("  void set_%s(const %s& value);" % (f.cpp, t))
        elif k in ("struct", "message"):
            out.append("  %s %s() const;" % (t, f.cpp))
            out.append("  void set_%s(%s value);" % (f.cpp, t))
        elif k == "string":
            out.append("  const std::string* %s() const;" % f.cpp)
            out.append("  void set_%s(const std::string& value);" % f.cpp)
        else:
            out.append("  const %s* %s() const;" % (t, f.cpp))
            out.append("  void set_%s(%s value);" % (f.cpp, t))


def scalar_size(model, f):
    if model.kind_of(f) == "enum":
        return 4
    return {"bool": 1, "byte": 1, "int": 4, "uint": 4, "float": 4, "int64": 8, "uint64": 8}[f.type]


def block_fields(model, d):
    """Scalar fields of a block, ordered so that the record has no inner padding."""
    scalars = [f for f in d.fields if not f.is_array and model.kind_of(f) in ("scalar", "enum")]
    return sorted(scalars, key=lambda f: -scalar_size(model, f))


def words(d):
    top = max([f.value for f in d.fields] + [1])
    return (top + 31) // 32


def gen_message_decl(model, d, out):
    out.append("class %s {" % d.name)
    out.append(" public:")
    out.append("  static constexpr uint32_t kMessageIndex = %d;" % d.index)
    out.append("  %s();" % d.name)
    out.append("  %s(const %s& other);" % (d.name, d.name))
    out.append("  %s& operator=(const %s& other);" % (d.name, d.name))
    out.append("  ~%s();" % d.name)
    accessor_decls(model, d, out)
    out.append("  bool encode(kiwi::ByteBuffer& bb) const;")
    out.append("  // Reads fields into this message without clearing it first; unknown ids are skipped")
    out.append("  // through the peer schema or fail without one.")
    out.append("  bool decode(kiwi::ByteBuffer& bb, const ::Schema::BinarySchema* schema);")
    out.append("  // Reads past one whole encoded message without building anything.")
    out.append("  static bool skip(kiwi::ByteBuffer& bb, const ::Schema::BinarySchema* schema);")
    if d.name in scratch_messages(model):
        out.append("  // Back to the state of a fresh message, keeping the memory already held, so that a")
        out.append("  // reused message decodes as a new one would.")
        out.append("  void clearForDecode();")
    if d.has_refs:
        out.append("  // Stores the pool id of every present string, struct and message field in its slot.")
        out.append("  void internFields(const ::Schema::InternFn& intern);")
        out.append("  void internReferences(const ::Schema::InternFn& fn) { internFields(fn); }")
        out.append("  void intern(const ::Schema::InternFn& fn) { internFields(fn); }")
    gen_pool_decl(model, d, out)
    out.append("")
    out.append(" private:")
    w = words(d)
    scalars = block_fields(model, d)
    refs = [f for f in d.fields if model.is_ref(f)] if d.has_refs else []
    if d.layout == "block":
        out.append("  // A plain record copied whole with memcpy, so every byte (padding included) is a")
        out.append("  // deterministic image of the message%s." % ("; the entity pools hash it" if d.has_refs else ""))
        out.append("  struct Block {")
        out.append("    uint32_t bits[%d];" % w)
        eight = [f for f in scalars if f.type in ("int64", "uint64")]
        rest = [f for f in scalars if f not in eight]
        # With an odd number of presence words the 64-bit fields leave a gap before them; a 32-bit
        # field declared ahead of every 64-bit field sits there, as in a record laid out in order.
        first8 = min(f.value for f in eight) if eight else 0
        four = [f for f in rest if scalar_size(model, f) == 4 and f.value < first8]
        if eight and w % 2 == 1 and four:
            out.append("    %s %s;" % (model.cpp_type(f=four[0]), four[0].store))
            rest.remove(four[0])
        for f in eight:
            out.append("    %s %s;" % (model.cpp_type(f), f.store))
        for f in refs:
            out.append("    uint32_t ref_%s;" % f.name)
        for f in rest:
            out.append("    %s %s;" % (model.cpp_type(f), f.store))
        out.append("  };")
        out.append("  static const Block kDefaultBlock;")
        out.append("  void detach();")
        out.append("  bool hasBit(uint32_t id) const { return (cur_->bits[(id - 1) >> 5] >> ((id - 1) & 31)) & 1; }")
        out.append("  void setBit(uint32_t id) { owned_->bits[(id - 1) >> 5] |= 1u << ((id - 1) & 31); }")
        out.append("  Block* owned_ = nullptr;")
        out.append("  const Block* cur_ = &kDefaultBlock;")
    else:
        out.append("  bool hasBit(uint32_t id) const { return (bits_[(id - 1) >> 5] >> ((id - 1) & 31)) & 1; }")
        out.append("  void setBit(uint32_t id) { bits_[(id - 1) >> 5] |= 1u << ((id - 1) & 31); }")
        out.append("  uint32_t bits_[%d] = {};" % w)
        for f in scalars:
            out.append("  %s %s = {};" % (model.cpp_type(f), f.store))
    for f in d.fields:
        if f in scalars:
            continue
        out.append("  %s %s;" % (model.cpp_type(f), f.store))
    out.append("};")
    out.append("")


def gen_struct_decl(model, d, out):
    out.append("class %s {" % d.name)
    out.append(" public:")
    plain = not any(model.kind_of(f) in ("struct", "message", "string") or f.is_array for f in d.fields)
    if not plain:
        out.append("  %s() = default;" % d.name)
        out.append("  %s(const %s& other);" % (d.name, d.name))
        out.append("  %s& operator=(const %s& other);" % (d.name, d.name))
    # Structs with pool-id slots remember whether they were ever changed, as a block would.
    mark = " owned_ = true;" if d.has_refs else ""
    for f in d.fields:
        t = model.cpp_type(f)
        k = model.kind_of(f)
        if f.is_array or k == "string":
            out.append("  const %s& %s() const { return %s; }" % (t, f.cpp, f.store))
            out.append("  void set_%s(const %s& value) {%s %s = value; }" % (f.cpp, t, mark, f.store))
        else:
            out.append("  %s %s() const { return %s; }" % (t, f.cpp, f.store))
            out.append("  void set_%s(%s value) {%s %s = value; }" % (f.cpp, t, mark, f.store))
    out.append("  bool encode(kiwi::ByteBuffer& bb) const;")
    out.append("  bool decode(kiwi::ByteBuffer& bb, const ::Schema::BinarySchema* schema);")
    out.append("  static bool skip(kiwi::ByteBuffer& bb, const ::Schema::BinarySchema* schema);")
    if d.has_refs:
        out.append("  void internFields(const ::Schema::InternFn& intern);")
        out.append("  void internReferences(const ::Schema::InternFn& fn) { internFields(fn); }")
        out.append("  void intern(const ::Schema::InternFn& fn) { internFields(fn); }")
    gen_pool_decl(model, d, out)
    out.append("")
    out.append(" private:")
    order = d.annotations.get("members", "").split()
    members = [next(f for f in d.fields if f.name == n) for n in order] if order else d.fields
    for f in members:
        init = " = {}" if (not f.is_array and model.kind_of(f) in ("scalar", "enum")) else ""
        out.append("  %s %s%s;" % (model.cpp_type(f), f.store, init))
    if d.has_refs:
        # A fresh struct holds what interning its defaults gives: no sub-value and empty strings
        # are both absent, so an unchanged struct and one set to its defaults hash alike.
        slots = sum(1 for f in d.fields if model.is_ref(f))
        out.append("  uint32_t refs_[%d] = {%s};" % (slots, ", ".join(["0xFFFFFFFFu"] * slots)))
        out.append("  bool owned_ = false;")
    out.append("};")
    out.append("")


def gen_header(model):
    out = ["// Generated by schema_gen.py. Do not edit.", "#pragma once", "",
           "#include <cstdint>", "#include <memory>", "#include <string>", "#include <vector>", "",
           '#include "kiwi/src/binary_schema.h"', '#include "kiwi/src/byte_buffer.h"',
           '#include "schema/src/intern.h"', '#include "schema_gen/schema_fwd.h"']
    if model.node:
        out.append('#include "schema/src/node_change.h"')
    out += ["", "namespace Schema {", ""]
    # Binary schema wrapper.
    out.append("// The peer's schema with the index of its definition for each message name of this schema")
    out.append("// (all ones when the peer lacks it). Immutable after parse().")
    out.append("class BinarySchema : public kiwi::BinarySchema {")
    out.append(" public:")
    out.append("  static constexpr uint32_t kMessageCount = %d;" % len(model.messages))
    out.append("  static const char* const kMessageNames[kMessageCount];")
    out.append("  // The generic parse, then one name lookup per message; no index changes on failure.")
    out.append("  bool parse(kiwi::ByteBuffer& bb);")
    out.append("  uint32_t definitionIndex(uint32_t message) const { return indexes_[message]; }")
    out.append("  // The unknown-id step of the decoders of one message.")
    out.append("  bool skipUnknownField(uint32_t message, kiwi::ByteBuffer& bb, uint32_t id) const;")
    for m in model.messages:
        if "skipfield" in m.annotations:
            out.append("  bool skip%sField(kiwi::ByteBuffer& bb, uint32_t id) const {" % m.name)
            out.append("    return skipUnknownField(%d, bb, id);" % m.index)
            out.append("  }")
    out.append("")
    out.append(" private:")
    out.append("  uint32_t indexes_[kMessageCount] = {};")
    out.append("};")
    out.append("")
    # Structs before messages: both only hold each other by shared pointer.
    for d in model.defs:
        if d.kind == "struct":
            gen_struct_decl(model, d, out)
    for d in model.messages:
        if d is not model.node:
            gen_message_decl(model, d, out)
    out += ["}  // namespace Schema", ""]
    return "\n".join(out)


# ---------------------------------------------------------------------------------------------
# Value pools: per-type hash, equality and intern shape
#
# Every struct and message that may enter the entity pools gets `poolHash()` (64 bits, computed
# before the pool's lock) and `poolEquals(other)` (confirms a candidate under one hash), and two
# constants: `kPoolHashBytes`, the number of bytes the hash reads when it is a byte hash (0 for a
# structural hash), and `kPoolVisitsFields`, whether interning runs `internFields` first.
# Three hash shapes follow from the definition:
#   block      a message whose block holds every field (no arrays): FNV-1a over the block; a
#              struct with pool-id slots and no arrays: FNV-1a over its slots, then its scalars
#   value      a struct or message of scalars only: FNV-1a over its bytes, padding zeroed
#   structural anything holding arrays: the block (or a constant when there is none), then each
#              array's count and a sample of its elements


def has_plain_arrays(d):
    return any(f.is_array and not f.shared for f in d.fields)


def pool_shape(model, d):
    if has_plain_arrays(d) or (d.kind == "message" and d.layout == "inline" and any(f.shared for f in d.fields)):
        return "structural"
    if d.kind == "message":
        return "block" if d.layout == "block" else "value"
    return "block" if d.has_refs else "value"


def pooled(model, d):
    """Types that may enter a pool: those with pool-id slots of their own, and every type that
    such a type holds (whose values then take part in its hash and equality)."""
    if model.pool_types is None:
        names = set()
        todo = [x for x in model.defs if x.kind in ("struct", "message") and "norefs" not in x.annotations]
        while todo:
            x = todo.pop()
            if x.name in names:
                continue
            names.add(x.name)
            for f in x.fields:
                t = model.by_name.get(f.type)
                if t is not None and t.kind in ("struct", "message"):
                    todo.append(t)
        model.pool_types = names
    return d.kind in ("struct", "message") and d is not model.node and d.name in model.pool_types


def struct_image_fields(model, d):
    """Scalar members of a struct with pool-id slots, in member order: its hashed image follows
    the slots."""
    order = d.annotations.get("members", "").split()
    members = [next(f for f in d.fields if f.name == n) for n in order] if order else d.fields
    return [f for f in members if not f.is_array and model.kind_of(f) in ("scalar", "enum")]


def pool_hash_bytes(model, d):
    shape = pool_shape(model, d)
    if shape == "structural":
        return "0"
    if d.kind == "struct" and d.has_refs:
        slots = sum(1 for f in d.fields if model.is_ref(f))
        return str(4 * slots + sum(scalar_size(model, f) for f in struct_image_fields(model, d)))
    if shape == "block":
        return "sizeof(Block)"
    return "sizeof(%s)" % d.name


def gen_pool_decl(model, d, out):
    if not pooled(model, d):
        return
    shape = pool_shape(model, d)
    out.append("  // Entity pool support: the hash of the pool's index, the equality that confirms a")
    out.append("  // candidate, the bytes a byte hash reads (0: structural) and whether interning")
    out.append("  // interns the pooled fields first.")
    out.append("  static const uint32_t kPoolHashBytes;")
    out.append("  static constexpr bool kPoolVisitsFields = %s;" % ("true" if d.has_refs else "false"))
    out.append("  uint64_t poolHash() const;")
    out.append("  bool poolEquals(const %s& other) const;" % d.name)
    if shape != "structural":
        out.append("  // The bytes a byte hash reads, written to `out` (kPoolHashBytes of them).")
        out.append("  void poolImage(unsigned char* out) const;")


def pool_present(model, d, f, who):
    """An expression that is true when the by-reference field `f` of `who` is present."""
    k = model.kind_of(f)
    if d.kind == "struct":
        if f.is_array or k == "string":
            return "true"
        return "bool(%s%s)" % (who, f.store)
    if f.shared or (not f.is_array and k in ("struct", "message")):
        return "(%shasBit(%d) && %s%s)" % (who, f.value, who, f.store)
    return "%shasBit(%d)" % (who, f.value)


def elem_hash(model, f, e):
    """The hash of one array element `e` (a value, or a shared pointer already tested)."""
    k = model.kind_of(f)
    if k == "string":
        return "::Schema::pool::fnv(%s.data(), %s.size())" % (e, e)
    if k == "enum":
        return "::Schema::pool::fnvValue(uint32_t(%s))" % e
    if k == "scalar":
        if f.type == "float":
            return "::Schema::pool::floatHash(%s)" % e
        if f.type == "bool":
            return "::Schema::pool::fnvValue(uint8_t(%s ? 1 : 0))" % e
        return "::Schema::pool::fnvValue(%s)" % e
    return "::Schema::poolHashOf(*%s)" % e


def gen_array_hash(model, f, arr, out, ind):
    k = model.kind_of(f)
    out.append(ind + "{")
    out.append(ind + "  const auto& v = %s;" % arr)
    out.append(ind + "  h = ::Schema::pool::combine(h, ::Schema::pool::countHash(v.size()));")
    out.append(ind + "  const size_t step = ::Schema::pool::sampleStep(v.size());")
    out.append(ind + "  for (size_t i = 0; i < v.size(); i += step) {")
    if k in ("struct", "message"):
        out.append(ind + "    if (v[i]) h = ::Schema::pool::combine(h, %s);" % elem_hash(model, f, "v[i]"))
    elif f.type == "bool":
        out.append(ind + "    h = ::Schema::pool::combine(h, ::Schema::pool::fnvValue(uint8_t(v[i] ? 1 : 0)));")
    else:
        out.append(ind + "    h = ::Schema::pool::combine(h, %s);" % elem_hash(model, f, "v[i]"))
    out.append(ind + "  }")
    out.append(ind + "}")


def gen_scalar_fold(model, f, expr, out, ind):
    k = model.kind_of(f)
    if k == "enum":
        v = "::Schema::pool::fnvValue(uint32_t(%s))" % expr
    elif f.type == "float":
        v = "::Schema::pool::floatHash(%s)" % expr
    elif f.type == "bool":
        v = "::Schema::pool::fnvValue(uint8_t(%s ? 1 : 0))" % expr
    else:
        v = "::Schema::pool::fnvValue(%s)" % expr
    out.append(ind + "h = ::Schema::pool::fold(h, %s);" % v)


def value_equal(model, f, a, b):
    """An expression comparing two present values of field `f` (not arrays)."""
    k = model.kind_of(f)
    if f.shared:
        return "(*%s == *%s)" % (a, b)
    if k == "scalar" and f.type == "float":
        return "::Schema::pool::floatsEqual(%s, %s)" % (a, b)
    if k in ("struct", "message"):
        return "::Schema::poolEqualsOf(*%s, *%s)" % (a, b)
    return "(%s == %s)" % (a, b)


def gen_array_equal(model, f, a, b, out, ind):
    k = model.kind_of(f)
    out.append(ind + "{")
    out.append(ind + "  const auto& x = %s;" % a)
    out.append(ind + "  const auto& y = %s;" % b)
    out.append(ind + "  if (x.size() != y.size()) return false;")
    if k in ("struct", "message"):
        out.append(ind + "  for (size_t i = 0; i < x.size(); ++i) {")
        out.append(ind + "    if (!x[i] != !y[i]) return false;")
        out.append(ind + "    if (x[i] && !::Schema::poolEqualsOf(*x[i], *y[i])) return false;")
        out.append(ind + "  }")
    elif k == "scalar" and f.type == "float":
        out.append(ind + "  for (size_t i = 0; i < x.size(); ++i)")
        out.append(ind + "    if (!::Schema::pool::floatsEqual(x[i], y[i])) return false;")
    else:
        out.append(ind + "  if (x != y) return false;")
    out.append(ind + "}")


def gen_pool_impl(model, d, out):
    if not pooled(model, d):
        return
    n = d.name
    shape = pool_shape(model, d)
    out.append("const uint32_t %s::kPoolHashBytes = %s;" % (n, pool_hash_bytes(model, d)))
    block = d.kind == "message" and d.layout == "block"
    scalars = block_fields(model, d) if d.kind == "message" else \
        [f for f in d.fields if not f.is_array and model.kind_of(f) in ("scalar", "enum")]
    others = [f for f in d.fields if f not in scalars]
    cur = (lambda who, f: "%scur_->%s" % (who, f.store)) if block else (lambda who, f: "%s%s" % (who, f.store))

    # Image and hash.
    if shape != "structural":
        out.append("void %s::poolImage(unsigned char* out) const {" % n)
        if block:
            out.append("  std::memcpy(out, cur_, sizeof(Block));")
        elif d.kind == "struct" and d.has_refs:
            out.append("  std::memcpy(out, refs_, sizeof refs_);")
            out.append("  size_t at = sizeof refs_;")
            for f in struct_image_fields(model, d):
                out.append("  std::memcpy(out + at, &%s, sizeof %s);" % (f.store, f.store))
                out.append("  at += sizeof %s;" % f.store)
            out.append("  (void)at;")
        else:
            out.append("  std::memset(out, 0, sizeof(%s));" % n)
            members = ["bits_"] if d.kind == "message" else []
            members += [f.store for f in scalars]
            for m in members:
                out.append("  std::memcpy(out + offsetof(%s, %s), &%s, sizeof %s);" % (n, m, m, m))
        out.append("}")
        out.append("uint64_t %s::poolHash() const {" % n)
        if block:
            out.append("  return ::Schema::pool::fnv(cur_, sizeof(Block));")
        else:
            out.append("  unsigned char image[%s];" % pool_hash_bytes(model, d))
            out.append("  poolImage(image);")
            out.append("  return ::Schema::pool::fnv(image, sizeof image);")
        out.append("}")
    else:
        out.append("uint64_t %s::poolHash() const {" % n)
        if block:
            out.append("  uint64_t h = ::Schema::pool::fnv(cur_, sizeof(Block));")
            fields = [f for f in d.fields if f.is_array and not f.shared]
        else:
            out.append("  uint64_t h = ::Schema::pool::kAbsentHash;")
            fields = d.fields
        for f in fields:
            k = model.kind_of(f)
            present = pool_present(model, d, f, "")
            if f.is_array and not f.shared:
                out.append("  if (%s)" % present)
                gen_array_hash(model, f, f.store, out, "  ")
            elif f.shared:
                out.append("  if (%s)" % present)
                gen_array_hash(model, f, "(*%s)" % f.store, out, "  ")
            elif k in ("scalar", "enum"):
                out.append("  if (%s) {" % ("true" if d.kind == "struct" else "hasBit(%d)" % f.value))
                gen_scalar_fold(model, f, f.store, out, "    ")
                out.append("  }")
            elif k == "string":
                out.append("  if (%s) h = ::Schema::pool::combine(h, ::Schema::pool::fnv(%s.data(), %s.size()));"
                           % (present, f.store, f.store))
            else:
                out.append("  if (%s) h = ::Schema::pool::combine(h, ::Schema::poolHashOf(*%s));" % (present, f.store))
        out.append("  return h;")
        out.append("}")

    # Equality.
    out.append("bool %s::poolEquals(const %s& other) const {" % (n, n))
    if shape == "value":
        out.append("  unsigned char a[%s], b[%s];" % (pool_hash_bytes(model, d), pool_hash_bytes(model, d)))
        out.append("  poolImage(a);")
        out.append("  other.poolImage(b);")
        out.append("  return std::memcmp(a, b, sizeof a) == 0;")
        out.append("}")
        return
    if d.kind == "message":
        bits = "cur_->bits" if block else "bits_"
        out.append("  if (std::memcmp(%s, other.%s, sizeof %s) != 0) return false;" % (bits, bits, bits))
    for f in scalars:
        out.append("  if (!%s) return false;" % value_equal(model, f, cur("", f), cur("other.", f)))
    for f in others:
        k = model.kind_of(f)
        pa = pool_present(model, d, f, "")
        pb = pool_present(model, d, f, "other.")
        out.append("  {")
        out.append("    const bool pa = %s, pb = %s;" % (pa, pb))
        out.append("    if (pa != pb) return false;")
        out.append("    if (pa) {")
        if f.is_array and not f.shared:
            gen_array_equal(model, f, f.store, "other." + f.store, out, "      ")
        else:
            out.append("      if (!%s) return false;" % value_equal(model, f, f.store, "other." + f.store))
        out.append("    }")
        out.append("  }")
    out.append("  return true;")
    out.append("}")


def gen_pool_lists(model, pool_file):
    """X-macro lists for the entity registry: the pooled types, the intern functions without a
    pool, and every node field with its value kind and C++ value type."""
    pooled_names, unpooled = [], []
    if pool_file:
        with open(pool_file, encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].split()
                if not line:
                    continue
                d = model.by_name.get(line[0])
                if d is None or not (pooled(model, d) or d is model.node):
                    raise SchemaError("%s: '%s' is not a struct or message that may be pooled" % (pool_file, line[0]))
                (unpooled if line[1:] == ["nopool"] else pooled_names).append(line[0])
    out = ["// Generated by schema_gen.py. Do not edit.",
           "// TOVRA_POOLED_TYPE(Name): a schema type with a value pool.",
           "// TOVRA_UNPOOLED_TYPE(Name): a schema type interned by name whose pool the registry never makes.",
           "// TOVRA_NODE_FIELD(number, Kind, ValueType): a node field, its value kind and its C++ value type",
           "// (the element type for arrays).",
           "#ifndef TOVRA_POOLED_TYPE", "#define TOVRA_POOLED_TYPE(Name)", "#endif",
           "#ifndef TOVRA_UNPOOLED_TYPE", "#define TOVRA_UNPOOLED_TYPE(Name)", "#endif",
           "#ifndef TOVRA_NODE_FIELD", "#define TOVRA_NODE_FIELD(number, Kind, ValueType)", "#endif"]
    for name in pooled_names:
        out.append("TOVRA_POOLED_TYPE(%s)" % name)
    for name in unpooled:
        out.append("TOVRA_UNPOOLED_TYPE(%s)" % name)
    node = model.node
    dropped = set(int(x) for x in node.annotations.get("dropped", "").split()) if node else set()
    for f in (node.fields if node else []):
        if f.value in dropped:
            continue
        k = model.kind_of(f)
        if f.is_array:
            if f.type == node.name:
                kind, t = "NodeChangeArray", "::Schema::NodeChange"
            elif k in ("struct", "message"):
                kind, t = "ObjectArray", "::Schema::" + f.type
            else:
                kind, t = "BasicArray", model.elem_cpp(f)
        elif k == "enum":
            kind, t = "Enum", "::Schema::" + f.type
        elif k == "string":
            kind, t = "String", "std::string"
        elif k in ("struct", "message"):
            kind, t = "Object", "::Schema::" + f.type
        else:
            kind = {"bool": "Bool", "float": "Float", "int": "Int", "uint": "UInt", "byte": "UInt",
                    "int64": "LargeScalar", "uint64": "LargeScalar"}[f.type]
            t = SCALARS[f.type][0]
        out.append("TOVRA_NODE_FIELD(%d, %s, %s)" % (f.value, kind, t))
    out += ["#undef TOVRA_POOLED_TYPE", "#undef TOVRA_UNPOOLED_TYPE", "#undef TOVRA_NODE_FIELD", ""]
    return "\n".join(out)


# ---------------------------------------------------------------------------------------------
# Message implementation

def gen_message_impl(model, d, out):
    n = d.name
    block = d.layout == "block"
    scalars = block_fields(model, d)
    cur = (lambda f: "cur_->%s" % f.store) if block else (lambda f: f.store)
    mut = (lambda f: "owned_->%s" % f.store) if block else (lambda f: f.store)
    detach = "detach();" if block else ""

    def member(f):
        return cur(f) if f in scalars else f.store

    def mmember(f):
        return mut(f) if f in scalars else f.store

    if block:
        out.append("const %s::Block %s::kDefaultBlock{};" % (n, n))
        out.append("void %s::detach() {" % n)
        out.append("  if (owned_) return;")
        out.append("  owned_ = new Block;")
        out.append("  std::memcpy(static_cast<void*>(owned_), cur_, sizeof(Block));")
        out.append("  cur_ = owned_;")
        out.append("}")
    out.append("%s::%s() = default;" % (n, n))
    out.append("%s::%s(const %s& other) { *this = other; }" % (n, n, n))
    out.append("%s::~%s() { %s }" % (n, n, "delete owned_;" if block else ""))
    out.append("%s& %s::operator=(const %s& other) {" % (n, n, n))
    if block:
        out.append("  Block* copy = new Block;")
        out.append("  std::memcpy(static_cast<void*>(copy), other.cur_, sizeof(Block));")
        out.append("  delete owned_;")
        out.append("  owned_ = copy;")
        out.append("  cur_ = copy;")
        out.append("  if (this == &other) return *this;")
    else:
        out.append("  if (this == &other) return *this;")
        out.append("  std::memcpy(bits_, other.bits_, sizeof bits_);")
        for f in scalars:
            out.append("  %s = other.%s;" % (f.store, f.store))
    for f in d.fields:
        if f not in scalars:
            copy_member(model, f, out)
    out.append("  return *this;")
    out.append("}")

    if n in scratch_messages(model):
        out.append("void %s::clearForDecode() {" % n)
        if block:
            out.append("  if (owned_) std::memcpy(static_cast<void*>(owned_), &kDefaultBlock, sizeof(Block));")
        else:
            out.append("  std::memset(bits_, 0, sizeof bits_);")
            for f in scalars:
                out.append("  %s = {};" % f.store)
        for f in d.fields:
            if f in scalars:
                continue
            k = model.kind_of(f)
            if f.shared or (not f.is_array and k in ("struct", "message")):
                out.append("  %s.reset();" % f.store)
            else:
                out.append("  %s.clear();" % f.store)
        out.append("}")

    # Accessors.
    for f in d.fields:
        t = model.cpp_type(f)
        k = model.kind_of(f)
        if f.shared:
            out.append("%s %s::%s() const { return hasBit(%d) ? %s : nullptr; }" % (t, n, f.cpp, f.value, f.store))
            out.append("void %s::set_%s(%s value) { %s setBit(%d); %s = std::move(value); }"
                       % (n, f.cpp, t, detach, f.value, f.store))
        elif f.is_array:
            out.append("const %s* %s::%s() const { return hasBit(%d) ? &%s : nullptr; }" % (t, n, f.cpp, f.value, f.store))
            out.append("void %s::set_%s(const %s& value) {" % (n, f.cpp, t))
            out.append("  %s setBit(%d);" % (detach, f.value))
            out.append("  if (%s == value) return;" % f.store)
            out.append("  %s = value;" % f.store)
            out.append("}")
        elif k in ("struct", "message"):
            out.append("%s %s::%s() const { return hasBit(%d) ? %s : nullptr; }" % (t, n, f.cpp, f.value, f.store))
            out.append("void %s::set_%s(%s value) { %s setBit(%d); %s = std::move(value); }"
                       % (n, f.cpp, t, detach, f.value, f.store))
        elif k == "string":
            out.append("const std::string* %s::%s() const { return hasBit(%d) ? &%s : nullptr; }" % (n, f.cpp, f.value, f.store))
            out.append("void %s::set_%s(const std::string& value) { %s setBit(%d); %s = value; }"
                       % (n, f.cpp, detach, f.value, f.store))
        else:
            out.append("const %s* %s::%s() const { return hasBit(%d) ? &%s : nullptr; }" % (t, n, f.cpp, f.value, cur(f)))
            out.append("void %s::set_%s(%s value) { %s setBit(%d); %s = value; }"
                       % (n, f.cpp, t, detach, f.value, mut(f)))

    # Encode.
    out.append("bool %s::encode(kiwi::ByteBuffer& bb) const {" % n)
    encode_start = len(out)
    for f in d.fields:
        k = model.kind_of(f)
        m = member(f)
        if f.shared:
            out.append("  if (hasBit(%d) && %s) {" % (f.value, m))
            out.append("    bb.writeVarUint(%du);" % f.value)
            out.append("    bb.writeVarUint(uint32_t(%s->size()));" % m)
            out.append("    for (uint8_t e : *%s) bb.writeByte(e);" % m)
            out.append("  }")
        elif f.is_array:
            out.append("  if (hasBit(%d)) {" % f.value)
            out.append("    bb.writeVarUint(%du);" % f.value)
            out.append("    bb.writeVarUint(uint32_t(%s.size()));" % m)
            out.append("    for (const auto& e : %s) {" % m)
            write_value(model, f, "e", out, "      ", element=True)
            out.append("    }")
            out.append("  }")
        elif k in ("struct", "message"):
            out.append("  if (hasBit(%d) && %s) {" % (f.value, m))
            out.append("    bb.writeVarUint(%du);" % f.value)
            write_value(model, f, m, out, "    ")
            out.append("  }")
        else:
            out.append("  if (hasBit(%d)) {" % f.value)
            out.append("    bb.writeVarUint(%du);" % f.value)
            write_value(model, f, m, out, "    ")
            out.append("  }")
    out.append("  bb.writeVarUint(0);")
    out.append("  return true;")
    undo_failed_encode(out, encode_start)
    out.append("}")

    # Decode.
    out.append("bool %s::decode(kiwi::ByteBuffer& bb, const ::Schema::BinarySchema* schema) {" % n)
    open_field_loop(out, "  detach();" if block else None)
    for f in d.fields:
        k = model.kind_of(f)
        mm = mmember(f)
        out.append("      case %d: {" % f.value)
        if f.shared:
            out.append("        auto value = std::make_shared<std::vector<uint8_t>>();")
            out.append("        %s = value;" % mm)
            read_array(model, f, "(*value)", out, "        ")
        elif f.is_array:
            read_array(model, f, mm, out, "        ")
        elif k in ("struct", "message"):
            out.append("        auto value = std::make_shared<::Schema::%s>();" % f.type)
            out.append("        %s = value;" % mm)
            read_value(model, f, "value", out, "        ")
        else:
            read_value(model, f, mm, out, "        ")
        out.append("        setBit(%d);" % f.value)
        out.append("        break;")
        out.append("      }")
    close_field_loop(out)

    gen_message_skip(model, d, out)

    if d.has_refs:
        out.append("void %s::internFields(const ::Schema::InternFn& intern) {" % n)
        out.append("  if (!owned_) return;")
        for f in d.fields:
            if not model.is_ref(f):
                continue
            k = model.kind_of(f)
            # An absent value leaves the slot as a fresh block has it (0), so that a value
            # removed after an earlier intern cannot leave its old id in the hashed block.
            if f.shared:
                out.append("  owned_->ref_%s = hasBit(%d) && %s ? intern(\"Blob\", %s.get()) : 0;"
                           % (f.name, f.value, f.store, f.store))
            elif k == "string":
                out.append('  owned_->ref_%s = hasBit(%d) ? intern("string", &%s) : 0;' % (f.name, f.value, f.store))
            else:
                out.append("  if (hasBit(%d) && %s) {" % (f.value, f.store))
                if model.type_has_refs(f.type):
                    out.append("    %s->internFields(intern);" % f.store)
                out.append('    owned_->ref_%s = intern("%s", %s.get());' % (f.name, f.type, f.store))
                out.append("  } else {")
                out.append("    owned_->ref_%s = 0;" % f.name)
                out.append("  }")
        out.append("}")
    out.append("")


def open_field_loop(out, first=None):
    """The start of a message reader: the nesting guard, `first` (a line run before any byte is
    read), and a switch over field ids in which id 0 ends the message."""
    out.append("  kiwi::NestingGuard guard;")
    out.append("  if (!guard.ok()) return false;")
    if first:
        out.append(first)
    out.append("  for (;;) {")
    out.append("    uint32_t id = 0;")
    out.append("    if (!bb.readVarUint(id)) return false;")
    out.append("    switch (id) {")
    out.append("      case 0:")
    out.append("        return true;")


def close_field_loop(out):
    """The end of a message reader: unknown ids go through the peer's definition of the message."""
    out.append("      default:")
    out.append("        if (!schema || !schema->skipUnknownField(kMessageIndex, bb, id)) return false;")
    out.append("    }")
    out.append("  }")
    out.append("}")


def gen_message_skip(model, d, out):
    out.append("bool %s::skip(kiwi::ByteBuffer& bb, const ::Schema::BinarySchema* schema) {" % d.name)
    open_field_loop(out)
    for f in d.fields:
        out.append("      case %d:" % f.value)
        skip_field(model, f, out, "        ")
        out.append("        break;")
    close_field_loop(out)


def gen_struct_impl(model, d, out):
    n = d.name
    plain = not any(model.kind_of(f) in ("struct", "message", "string") or f.is_array for f in d.fields)
    if not plain:
        out.append("%s::%s(const %s& other) { *this = other; }" % (n, n, n))
        out.append("%s& %s::operator=(const %s& other) {" % (n, n, n))
        if d.has_refs:
            # Like a block copy, assignment leaves the target changed, also onto itself.
            out.append("  owned_ = true;")
        out.append("  if (this == &other) return *this;")
        for f in d.fields:
            copy_member(model, f, out)
        if d.has_refs:
            out.append("  std::memcpy(refs_, other.refs_, sizeof refs_);")
        out.append("  return *this;")
        out.append("}")
    out.append("bool %s::encode(kiwi::ByteBuffer& bb) const {" % n)
    encode_start = len(out)
    for f in d.fields:
        k = model.kind_of(f)
        if f.is_array:
            out.append("  bb.writeVarUint(uint32_t(%s.size()));" % f.store)
            out.append("  for (const auto& e : %s) {" % f.store)
            write_value(model, f, "e", out, "    ", element=True)
            out.append("  }")
        elif k in ("struct", "message"):
            # A struct always carries every field; a missing sub-value goes out as its default.
            out.append("  if (%s) {" % f.store)
            write_value(model, f, f.store, out, "    ")
            out.append("  } else {")
            out.append("    ::Schema::%s fallback;" % f.type)
            out.append("    if (!fallback.encode(bb)) return false;")
            out.append("  }")
        else:
            write_value(model, f, f.store, out, "  ")
    out.append("  return true;")
    undo_failed_encode(out, encode_start)
    out.append("}")
    out.append("bool %s::decode(kiwi::ByteBuffer& bb, const ::Schema::BinarySchema* schema) {" % n)
    out.append("  (void)schema;" if not any(model.kind_of(f) in ("struct", "message") for f in d.fields) else "")
    if d.has_refs:
        out.append("  owned_ = true;")
    for f in d.fields:
        k = model.kind_of(f)
        out.append("  {")
        if f.is_array:
            read_array(model, f, f.store, out, "    ")
        elif scratch_decodable(model, f) and k == "struct":
            # A struct decode writes every member, so a sub-struct nobody else holds is decoded
            # over in place (a reused value decodes without allocating it again).
            out.append("    if (!%s || %s.use_count() != 1) %s = std::make_shared<::Schema::%s>();"
                       % (f.store, f.store, f.store, f.type))
            read_value(model, f, f.store, out, "    ")
        elif k in ("struct", "message"):
            out.append("    auto value = std::make_shared<::Schema::%s>();" % f.type)
            out.append("    %s = value;" % f.store)
            read_value(model, f, "value", out, "    ")
        else:
            read_value(model, f, f.store, out, "    ")
        out.append("  }")
    out.append("  return true;")
    out.append("}")
    out.append("bool %s::skip(kiwi::ByteBuffer& bb, const ::Schema::BinarySchema* schema) {" % n)
    out.append("  (void)schema;")
    for f in d.fields:
        skip_field(model, f, out, "  ")
    out.append("  return true;")
    out.append("}")
    if d.has_refs:
        out.append("void %s::internFields(const ::Schema::InternFn& intern) {" % n)
        out.append("  if (!owned_) return;")
        slot = 0
        for f in d.fields:
            if not model.is_ref(f):
                continue
            k = model.kind_of(f)
            if k == "string":
                out.append('  refs_[%d] = intern("string", &%s);' % (slot, f.store))
            else:
                # An absent value takes the slot value of a fresh struct, whatever an earlier
                # intern left there.
                out.append("  if (%s) {" % f.store)
                if model.type_has_refs(f.type):
                    out.append("    %s->internFields(intern);" % f.store)
                out.append('    refs_[%d] = intern("%s", %s.get());' % (slot, f.type, f.store))
                out.append("  } else {")
                out.append("    refs_[%d] = 0xFFFFFFFFu;" % slot)
                out.append("  }")
            slot += 1
        out.append("}")
    out.append("")


# ---------------------------------------------------------------------------------------------
# Node change: field table, per-field value codecs and typed accessors

NODE_SCALAR_KIND = {"bool": "Bool", "byte": "Byte", "uint": "Uint", "int": "Int", "float": "Float"}


def node_kind(model, f):
    if f is None:
        return "None"
    if not f.is_array:
        if f.type in NODE_SCALAR_KIND:
            return NODE_SCALAR_KIND[f.type]
        if model.kind_of(f) == "enum":
            return "Enum"
    return "Pooled"


def pooled_decoded_type(model, f):
    """The std::any content that decoding a pooled node field produces."""
    k = model.kind_of(f)
    if f.is_array:
        return model.cpp_type(f)
    if k == "string":
        return "std::shared_ptr<const std::string>"
    if k in ("struct", "message"):
        return "std::shared_ptr<const ::Schema::%s>" % f.type
    return SCALARS[f.type][0]


def scratch_messages(model):
    """The message types of the node's message-array fields, whose values a reused per-thread
    array decodes into."""
    if getattr(model, "scratch_message_names", None) is None:
        node = model.node
        model.scratch_message_names = set(
            f.type for f in (node.fields if node else [])
            if f.is_array and model.kind_of(f) == "message" and f.type != node.name)
    return model.scratch_message_names


def scratch_decodable(model, f):
    """Whether a pooled node field's value may be decoded into one reused per-thread value: a
    string, or a struct without arrays (a struct decode writes every member, so nothing of the
    previous value survives; arrays would be appended to)."""
    k = model.kind_of(f)
    if f.is_array:
        return f.type in scratch_messages(model)
    if k == "string":
        return True
    if k != "struct":
        return False
    d = model.by_name[f.type]
    return not any(x.is_array or x.shared for x in d.fields)


def gen_node_fields(model):
    node = model.node
    top = max([f.value for f in node.fields] + [0])
    by_id = {f.value: f for f in node.fields}
    dropped = set(int(x) for x in node.annotations.get("dropped", "").split())
    out = ["// Generated by schema_gen.py. Do not edit.",
           "// The field table of the node change and the codecs of its pooled values.",
           "#include <any>", "#include <cstring>", "#include <memory>", "#include <string>", "#include <vector>", "",
           '#include "schema_gen/schema.h"', "", "namespace Schema {", "namespace {", ""]
    # Codecs per distinct (type, array) of pooled fields.
    seen = {}
    for f in node.fields:
        if node_kind(model, f) != "Pooled":
            continue
        key = (f.type, f.is_array)
        if key in seen:
            continue
        tag = "%s%s" % (f.type, "Array" if f.is_array else "")
        seen[key] = tag
        k = model.kind_of(f)
        elem = model.elem_cpp(f)
        # encode
        out.append("int encode%s(kiwi::ByteBuffer& bb, uint32_t id, const std::any& value) {" % tag)
        if f.is_array:
            alts = ["std::vector<%s>" % elem]
            if k in ("struct", "message"):
                alts.append("std::vector<std::shared_ptr<const ::Schema::%s>>" % f.type)
            for alt in alts:
                out.append("  if (const auto* v = std::any_cast<%s>(&value)) {" % alt)
                out.append("    bb.writeVarUint(id);")
                out.append("    bb.writeVarUint(uint32_t(v->size()));")
                out.append("    for (const auto& e : *v) {")
                write_value(model, f, "e", out, "      ", fail="return -1;", element=True)
                out.append("    }")
                out.append("    return 1;")
                out.append("  }")
        elif k == "string":
            out.append("  const std::string* s = std::any_cast<std::string>(&value);")
            out.append("  if (!s) {")
            out.append("    if (const auto* p = std::any_cast<std::shared_ptr<const std::string>>(&value)) s = p->get();")
            out.append("    else if (const auto* q = std::any_cast<std::shared_ptr<std::string>>(&value)) s = q->get();")
            out.append("  }")
            out.append("  if (!s) return 0;")
            out.append("  bb.writeVarUint(id);")
            out.append("  bb.writeString(*s);")
            out.append("  return 1;")
        elif k in ("struct", "message"):
            out.append("  const ::Schema::%s* p = nullptr;" % f.type)
            out.append("  if (const auto* c = std::any_cast<std::shared_ptr<const ::Schema::%s>>(&value)) p = c->get();" % f.type)
            out.append("  else if (const auto* m = std::any_cast<std::shared_ptr<::Schema::%s>>(&value)) p = m->get();" % f.type)
            out.append("  if (!p) return 0;")
            out.append("  bb.writeVarUint(id);")
            out.append("  return p->encode(bb) ? 1 : -1;")
        else:
            ct = SCALARS[f.type][0]
            out.append("  const %s* v = std::any_cast<%s>(&value);" % (ct, ct))
            out.append("  if (!v) return 0;")
            out.append("  bb.writeVarUint(id);")
            write_value(model, f, "*v", out, "  ")
            out.append("  return 1;")
        if f.is_array:
            out.append("  return 0;")
        out.append("}")
        # decode
        out.append("bool decode%s(kiwi::ByteBuffer& bb, const BinarySchema* schema, std::any& out) {" % tag)
        if f.is_array:
            out.append("  %s array;" % model.cpp_type(f))
            out.append("  {")
            read_array(model, f, "array", out, "    ")
            out.append("  }")
            out.append("  out = std::move(array);")
        elif k == "string":
            out.append("  auto value = std::make_shared<std::string>();")
            out.append("  if (!bb.readString(*value)) return false;")
            out.append("  out = std::shared_ptr<const std::string>(std::move(value));")
        elif k in ("struct", "message"):
            out.append("  auto value = std::make_shared<::Schema::%s>();" % f.type)
            out.append("  if (!value->decode(bb, schema)) return false;")
            out.append("  out = std::shared_ptr<const ::Schema::%s>(std::move(value));" % f.type)
        else:
            out.append("  %s value = 0;" % SCALARS[f.type][0])
            read_value(model, f, "value", out, "  ")
            out.append("  out = value;")
        out.append("  (void)schema;")
        out.append("  return true;")
        out.append("}")
        # decode into a per-thread value reused by every call (see scratch_decodable)
        if scratch_decodable(model, f):
            ct = "std::string" if k == "string" else "::Schema::%s" % f.type
            out.append("const void* decodeScratch%s(kiwi::ByteBuffer& bb, const BinarySchema* schema) {" % tag)
            if f.is_array:
                ct = model.cpp_type(f)
            out.append("  thread_local %s scratch;" % ct)
            if f.is_array:
                # Elements nobody else holds are cleared and decoded over; each takes at least
                # its end byte, so the count cannot outgrow the input.
                out.append("  uint32_t count = 0;")
                out.append("  if (!bb.readVarUint(count)) return nullptr;")
                out.append("  if (scratch.size() > count) scratch.resize(count);")
                out.append("  for (uint32_t i = 0; i < count; ++i) {")
                out.append("    if (i == scratch.size()) {")
                out.append("      scratch.push_back(std::make_shared<::Schema::%s>());" % f.type)
                out.append("    } else if (scratch[i].use_count() != 1) {")
                out.append("      scratch[i] = std::make_shared<::Schema::%s>();" % f.type)
                out.append("    } else {")
                out.append("      scratch[i]->clearForDecode();")
                out.append("    }")
                out.append("    if (!scratch[i]->decode(bb, schema)) return nullptr;")
                out.append("  }")
            elif k == "string":
                out.append("  if (!bb.readString(scratch)) return nullptr;")
            else:
                out.append("  if (!scratch.decode(bb, schema)) return nullptr;")
            out.append("  (void)schema;")
            out.append("  return &scratch;")
            out.append("}")
        out.append("bool skip%s(kiwi::ByteBuffer& bb, const BinarySchema* schema) {" % tag)
        skip_field(model, f, out, "  ")
        out.append("  (void)schema;")
        out.append("  return true;")
        out.append("}")
        out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const NodeFieldInfo kNodeFields[kNodeFieldCount + 1] = {")
    for i in range(top + 1):
        f = by_id.get(i)
        if f is None:
            out.append('    {NodeFieldKind::None, "", "", false, false, nullptr, nullptr, nullptr, nullptr},')
            continue
        kind = node_kind(model, f)
        tag = seen.get((f.type, f.is_array))
        fns = "encode%s, decode%s, skip%s" % (tag, tag, tag) if kind == "Pooled" else "nullptr, nullptr, nullptr"
        fns += ", decodeScratch%s" % tag if kind == "Pooled" and scratch_decodable(model, f) else ", nullptr"
        out.append('    {NodeFieldKind::%s, "%s", "%s", %s, %s, %s},'
                   % (kind, f.type, f.name, "true" if f.is_array else "false",
                      "true" if i in dropped else "false", fns))
    out.append("};")
    out.append("")
    out.append("}  // namespace Schema")
    out.append("")
    return "\n".join(out)


def gen_node_accessors(model):
    node = model.node
    top = max([f.value for f in node.fields] + [0])
    out = ["// Generated by schema_gen.py. Do not edit.",
           "// Included inside class Schema::NodeChange: one getter and one setter per field number.", ""]
    out.append("public:")
    out.append("static constexpr uint32_t kMessageIndex = %d;" % node.index)
    for f in node.fields:
        kind = node_kind(model, f)
        k = model.kind_of(f)
        i = f.value
        if kind == "Bool":
            out.append("bool* %s() const { return boolCell(%d); }" % (f.cpp, i))
            out.append("void set_%s(bool value) { setBool(%d, value); }" % (f.cpp, i))
        elif kind == "Float":
            out.append("float* %s() const { return floatCell(%d); }" % (f.cpp, i))
            out.append("void set_%s(float value) { setFloat(%d, value); }" % (f.cpp, i))
        elif kind == "Int":
            out.append("int32_t* %s() const { return int32Cell(%d); }" % (f.cpp, i))
            out.append("void set_%s(int32_t value) { setUint32(%d, uint32_t(value)); }" % (f.cpp, i))
        elif kind in ("Uint", "Enum", "Byte"):
            arg = {"Uint": "uint32_t", "Byte": "uint8_t"}.get(kind, "::Schema::%s" % f.type)
            out.append("uint32_t* %s() const { return uint32Cell(%d); }" % (f.cpp, i))
            out.append("void set_%s(%s value) { setUint32(%d, uint32_t(value)); }" % (f.cpp, arg, i))
        elif f.is_array:
            t = model.cpp_type(f)
            out.append("const %s* %s() const { return cachedValue<%s>(%d); }" % (t, f.cpp, t, i))
            out.append("void set_%s(const %s& value) { setAny(%d, std::any(value)); }" % (f.cpp, t, i))
        elif k == "string":
            out.append("const std::string* %s() const { return cachedValue<std::string>(%d); }" % (f.cpp, i))
            out.append("void set_%s(const std::string& value) { setAny(%d, std::any(std::make_shared<const std::string>(value))); }"
                       % (f.cpp, i))
        elif k in ("struct", "message"):
            t = "std::shared_ptr<const ::Schema::%s>" % f.type
            out.append("%s %s() const { return pooledObject<::Schema::%s>(%d); }" % (t, f.cpp, f.type, i))
            out.append("void set_%s(%s value) { if (!value) removeField(%d); else setAny(%d, std::any(std::move(value))); }"
                       % (f.cpp, t, i, i))
        else:
            ct = SCALARS[f.type][0]
            out.append("std::optional<%s> %s() const { return pooledScalar<%s>(%d); }" % (ct, f.cpp, ct, i))
            out.append("void set_%s(%s value) { setAny(%d, std::any(value)); }" % (f.cpp, ct, i))
    out.append("")
    return "\n".join(out)


def undo_failed_encode(out, start):
    """An encode body that can fail takes back its bytes: a rollback guard opens it and the final
    `return true` becomes `return rollback.keep()`."""
    if not any("return false" in line for line in out[start:]):
        return
    out.insert(start, "  kiwi::WriteRollback rollback(bb);")
    out[-1] = "  return rollback.keep();"


def gen_node_fwd_extra(model):
    node = model.node
    top = max([f.value for f in node.fields] + [0])
    return "\nnamespace Schema {\ninline constexpr uint32_t kNodeFieldCount = %d;\n}  // namespace Schema\n" % top


# ---------------------------------------------------------------------------------------------
# Binary schema wrapper and test support

def gen_binary_schema(model):
    out = ["// Generated by schema_gen.py. Do not edit.", '#include "schema_gen/schema.h"', "",
           "namespace Schema {", "",
           "const char* const BinarySchema::kMessageNames[BinarySchema::kMessageCount] = {"]
    for m in model.messages:
        out.append('    "%s",' % m.name)
    out.append("};")
    out.append("")
    out.append("bool BinarySchema::parse(kiwi::ByteBuffer& bb) {")
    out.append("  if (!kiwi::BinarySchema::parse(bb)) return false;")
    out.append("  for (uint32_t i = 0; i < kMessageCount; ++i) findDefinition(kMessageNames[i], indexes_[i]);")
    out.append("  return true;")
    out.append("}")
    out.append("")
    out.append("bool BinarySchema::skipUnknownField(uint32_t message, kiwi::ByteBuffer& bb, uint32_t id) const {")
    out.append("  uint32_t index = indexes_[message];")
    out.append("  if (index >= definitions().size()) return false;")
    out.append("  return skipFieldById(bb, index, id);")
    out.append("}")
    out.append("")
    out.append("}  // namespace Schema")
    out.append("")
    return "\n".join(out)


def gen_roundtrip(model):
    out = ["// Generated by schema_gen.py. Do not edit.",
           "// Test support: decode, re-encode, copy and skip any definition by name.",
           "#include <cstring>", "#include <string>", "", '#include "schema_gen/schema.h"',
           '#include "schema_gen/roundtrip.h"', "", "namespace Schema {", "",
           "namespace {",
           "template <class T>",
           "RoundTrip run(kiwi::ByteBuffer& in, const BinarySchema* schema) {",
           "  RoundTrip r;",
           "  uint64_t start = in.readIndex();",
           "  T value;",
           "  r.decoded = value.decode(in, schema);",
           "  r.decodeEnd = in.readIndex();",
           "  if (!r.decoded) return r;",
           "  kiwi::ByteBuffer out;",
           "  r.encoded = value.encode(out);",
           "  r.bytes.assign(out.data(), out.data() + out.size());",
           "  T copy(value);",
           "  kiwi::ByteBuffer again;",
           "  copy.encode(again);",
           "  r.copyBytes.assign(again.data(), again.data() + again.size());",
           "  in.setIndex(start);",
           "  r.skipped = T::skip(in, schema);",
           "  r.skipEnd = in.readIndex();",
           "  return r;",
           "}",
           "}  // namespace", "",
           "bool roundTrip(const std::string& name, kiwi::ByteBuffer& in, const BinarySchema* schema, RoundTrip& result) {"]
    for d in model.defs:
        if d.kind == "enum":
            continue
        out.append('  if (name == "%s") { result = run<%s>(in, schema); return true; }' % (d.name, d.name))
    out.append("  return false;")
    out.append("}")
    out.append("")
    out.append("}  // namespace Schema")
    out.append("")
    return "\n".join(out)


def gen_random_decls(model):
    """Test support: random values of every pooled type, drawn from small domains so that equal
    values recur (floats include -0.0 and a NaN)."""
    out = ["", '#include "schema_gen/schema_fwd.h"', "", "namespace Schema {", "",
           "// The source of the random choices: next(n) returns a number below n.",
           "class RandomChoices {",
           " public:",
           "  explicit RandomChoices(uint64_t seed) : state_(seed * 2 + 1) {}",
           "  uint32_t next(uint32_t n) {",
           "    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;",
           "    return uint32_t((state_ >> 33) % n);",
           "  }",
           "",
           " private:",
           "  uint64_t state_;",
           "};", ""]
    for d in model.defs:
        if pooled(model, d):
            out.append("void fillRandom(%s& value, RandomChoices& rng, int depth);" % d.name)
    out.append("void fillRandom(NodeChange& value, RandomChoices& rng, int depth);")
    out += ["", "}  // namespace Schema", ""]
    return "\n".join(out)


def random_scalar(model, f):
    k = model.kind_of(f)
    if k == "enum":
        d = model.by_name[f.type]
        if d.fields:
            vals = ", ".join("%du" % x.value for x in d.fields[:3])
            return "::Schema::%s(pick(rng, {%s}))" % (f.type, vals)
        return "::Schema::%s(rng.next(3))" % f.type
    if f.type == "string":
        return 'std::string(pick(rng, {"", "a", "bc"}))'
    if f.type == "float":
        return "pick(rng, {0.0f, -0.0f, 1.5f, std::numeric_limits<float>::quiet_NaN()})"
    if f.type == "bool":
        return "rng.next(2) == 1"
    return "%s(rng.next(3))" % SCALARS[f.type][0]


def gen_random_impl(model):
    out = ["", "#include <initializer_list>", "#include <limits>", "", "namespace Schema {", "",
           "namespace {",
           "template <class T>",
           "T pick(RandomChoices& rng, std::initializer_list<T> values) {",
           "  return values.begin()[rng.next(uint32_t(values.size()))];",
           "}",
           "}  // namespace", ""]
    for d in model.defs:
        if not pooled(model, d):
            continue
        out.append("void fillRandom(%s& value, RandomChoices& rng, int depth) {" % d.name)
        out.append("  (void)depth;")
        for f in d.fields:
            k = model.kind_of(f)
            chance = "rng.next(2) == 0" if d.kind == "message" else "true"
            out.append("  if (%s) {" % chance)
            if f.shared:
                out.append("    auto bytes = std::make_shared<std::vector<uint8_t>>();")
                out.append("    for (uint32_t n = rng.next(4), i = 0; i < n; ++i) bytes->push_back(uint8_t(rng.next(3)));")
                out.append("    value.set_%s(bytes);" % f.cpp)
            elif f.is_array:
                out.append("    %s list;" % model.cpp_type(f))
                if k in ("struct", "message"):
                    out.append("    for (uint32_t n = depth > 0 ? rng.next(3) : 0, i = 0; i < n; ++i) {")
                    out.append("      auto e = std::make_shared<::Schema::%s>();" % f.type)
                    out.append("      fillRandom(*e, rng, depth - 1);")
                    out.append("      list.push_back(e);")
                    out.append("    }")
                else:
                    out.append("    for (uint32_t n = rng.next(3), i = 0; i < n; ++i) list.push_back(%s);"
                               % random_scalar(model, f))
                out.append("    value.set_%s(list);" % f.cpp)
            elif k in ("struct", "message"):
                out.append("    if (depth > 0) {")
                out.append("      auto e = std::make_shared<::Schema::%s>();" % f.type)
                out.append("      fillRandom(*e, rng, depth - 1);")
                out.append("      value.set_%s(e);" % f.cpp)
                out.append("    }")
            else:
                out.append("    value.set_%s(%s);" % (f.cpp, random_scalar(model, f)))
            out.append("  }")
        out.append("}")
    node = model.node
    if node:
        out.append("void fillRandom(NodeChange& value, RandomChoices& rng, int depth) {")
        out.append("  (void)depth;")
        dropped = node.annotations.get("dropped", "").split()
        scal = [f for f in node.fields if not f.is_array and model.kind_of(f) in ("scalar", "enum")
                and f.type not in ("int64", "uint64") and str(f.value) not in dropped]
        ids = ", ".join(str(f.value) for f in scal[:8])
        out.append("  static const uint32_t kFields[] = {%s};" % ids)
        out.append("  for (uint32_t n = rng.next(4), i = 0; i < n; ++i) value.setRaw(kFields[rng.next(%d)], rng.next(3));"
                   % len(scal[:8]))
        out.append("}")
    out += ["", "}  // namespace Schema", ""]
    return "\n".join(out)


ROUNDTRIP_H = """// Generated by schema_gen.py. Do not edit.
// Test support: decode, re-encode, copy and skip any definition by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kiwi/src/byte_buffer.h"

namespace Schema {

class BinarySchema;

struct RoundTrip {
  bool decoded = false;
  bool encoded = false;
  bool skipped = false;
  uint64_t decodeEnd = 0;
  uint64_t skipEnd = 0;
  std::vector<uint8_t> bytes;      // the decoded value encoded again
  std::vector<uint8_t> copyBytes;  // a copy of the decoded value encoded
};

// False when no struct or message bears the name.
bool roundTrip(const std::string& name, kiwi::ByteBuffer& in, const BinarySchema* schema, RoundTrip& result);

}  // namespace Schema
"""


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    ap = argparse.ArgumentParser(description="Generate the Schema C++ codec from Kiwi schema files.")
    ap.add_argument("--out", help="output directory (schema_gen/ is created in it)")
    ap.add_argument("--parts", type=int, default=4, help="number of implementation files")
    ap.add_argument("--check", action="store_true", help="validate only")
    ap.add_argument("--pools", help="file naming the schema types that have a value pool")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args(argv)
    try:
        defs = []
        for i, path in enumerate(args.files):
            defs += parse_file(path, i == 0)
        model = Model(defs)
        if model.node is None:
            raise SchemaError("the schema needs one @handwritten message (NodeChange)")
    except SchemaError as e:
        sys.stderr.write("schema_gen: error:\n%s\n" % e)
        return 1
    if args.check:
        print("schema_gen: %d definitions, %d messages: ok" % (len(defs), len(model.messages)))
        return 0
    if not args.out:
        sys.stderr.write("schema_gen: --out is required\n")
        return 2
    outdir = os.path.join(args.out, "schema_gen")
    os.makedirs(outdir, exist_ok=True)
    write_if_changed(os.path.join(outdir, "schema_fwd.h"), gen_fwd(model) + gen_node_fwd_extra(model))
    write_if_changed(os.path.join(outdir, "schema.h"), gen_header(model))
    write_if_changed(os.path.join(outdir, "node_change_accessors.inc"), gen_node_accessors(model))
    write_if_changed(os.path.join(outdir, "node_fields.cpp"), gen_node_fields(model))
    write_if_changed(os.path.join(outdir, "binary_schema.cpp"), gen_binary_schema(model))
    write_if_changed(os.path.join(outdir, "roundtrip.cpp"), gen_roundtrip(model) + gen_random_impl(model))
    write_if_changed(os.path.join(outdir, "roundtrip.h"), ROUNDTRIP_H + gen_random_decls(model))
    try:
        lists = gen_pool_lists(model, args.pools)
    except (SchemaError, OSError) as e:
        sys.stderr.write("schema_gen: error:\n%s\n" % e)
        return 1
    write_if_changed(os.path.join(outdir, "pool_lists.inc"), lists)
    parts = [[] for _ in range(max(1, args.parts))]
    items = [d for d in defs if d.kind == "struct" or (d.kind == "message" and d is not model.node)]
    # Spread by size so the files take similar time to compile.
    weights = [0] * len(parts)
    for d in sorted(items, key=lambda d: -len(d.fields)):
        i = weights.index(min(weights))
        parts[i].append(d)
        weights[i] += len(d.fields) + 4
    for i, group in enumerate(parts):
        out = ["// Generated by schema_gen.py. Do not edit.", "#include <cstddef>", "#include <cstring>", "#include <memory>",
               "#include <string>", "#include <vector>", "", '#include "schema/src/value_hash.h"',
               '#include "schema_gen/schema.h"', "",
               "namespace Schema {", "",
               "// Elements of a field-less struct take no input bytes, so their count is not bounded by",
               "// the input; refuse absurd counts rather than allocate them.",
               "[[maybe_unused]] static constexpr uint32_t kMaxEmptyElements = 1u << 16;", ""]
        for d in sorted(group, key=lambda d: defs.index(d)):
            if d.kind == "struct":
                gen_struct_impl(model, d, out)
            else:
                gen_message_impl(model, d, out)
            gen_pool_impl(model, d, out)
        out += ["}  // namespace Schema", ""]
        write_if_changed(os.path.join(outdir, "schema_%d.cpp" % i), "\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
