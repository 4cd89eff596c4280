#!/usr/bin/env python3
"""Turns the interface definition (Tessaravine.idl) into C++.

Writes <out>/Tessaravine.h (identifiers, enumerations, interface declarations in slot
order) and <out>/TessaravineTypeInfo.cpp (type description tables and one invoke thunk per
callable interface, through which the generic IDispatch reaches the typed slots).

Usage: generate.py <definition.idl> <output dir>
Standard library only; run by the build.
"""

import os
import re
import sys

# ---- Types ---------------------------------------------------------------------------------

# Automation types: definition spelling -> (C++ type, VARTYPE, VARIANT field, by-ref field).
AUTOMATION_TYPES = {
    "BSTR": ("BSTR", "VT_BSTR", "bstrVal", "pbstrVal"),
    "long": ("LONG", "VT_I4", "lVal", "plVal"),
    "short": ("SHORT", "VT_I2", "iVal", "piVal"),
    "double": ("double", "VT_R8", "dblVal", "pdblVal"),
    "DATE": ("DATE", "VT_DATE", "date", "pdate"),
    "VARIANT_BOOL": ("VARIANT_BOOL", "VT_BOOL", "boolVal", "pboolVal"),
    "VARIANT": ("VARIANT", "VT_VARIANT", None, "pvarVal"),
    "IDispatch*": ("IDispatch*", "VT_DISPATCH", "pdispVal", "ppdispVal"),
    "IUnknown*": ("IUnknown*", "VT_UNKNOWN", "punkVal", "ppunkVal"),
}
NUMERIC_VTS = {"VT_I4", "VT_I2", "VT_R8", "VT_DATE", "VT_BOOL"}
BOOL_WORDS = {"VARIANT_TRUE": -1, "TRUE": -1, "true": -1, "VARIANT_FALSE": 0, "FALSE": 0, "false": 0}


class DefinitionError(Exception):
    pass


# ---- Tokens --------------------------------------------------------------------------------

TOKEN_RE = re.compile(
    r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<guid>[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})
  | (?P<string>"(?:[^"\\\n]|\\.)*")
  | (?P<number>-?(?:0[xX][0-9A-Fa-f]+|\d+(?:\.\d+)?))
  | (?P<name>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>[\[\](){};,:=*])
    """,
    re.VERBOSE | re.DOTALL,
)


class Token:
    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line

    def __repr__(self):
        return f"{self.kind}:{self.text}@{self.line}"


def tokenize(text):
    tokens, pos, line = [], 0, 1
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m:
            raise DefinitionError(f"line {line}: unexpected character {text[pos]!r}")
        kind, value = m.lastgroup, m.group()
        if kind not in ("space", "comment"):
            tokens.append(Token(kind, value, line))
        line += value.count("\n")
        pos = m.end()
    tokens.append(Token("end", "", line))
    return tokens


def unquote(s):
    return re.sub(r"\\(.)", r"\1", s[1:-1])


# ---- Model ---------------------------------------------------------------------------------


class Param:
    def __init__(self, attrs, type_name, name, line):
        self.attrs, self.type, self.name, self.line = attrs, type_name, name, line
        self.is_out = "out" in attrs
        self.is_retval = "retval" in attrs
        self.is_optional = "optional" in attrs or "defaultvalue" in attrs
        self.default = attrs.get("defaultvalue")


class Member:
    def __init__(self, attrs, result, name, params, line):
        self.attrs, self.result, self.name, self.params, self.line = attrs, result, name, params, line
        self.dispid = int(attrs["id"], 0) if "id" in attrs else None
        self.help = attrs.get("helpstring")
        if "propget" in attrs:
            self.kind, self.prefix = "INVOKE_PROPERTYGET", "get_"
        elif "propput" in attrs:
            self.kind, self.prefix = "INVOKE_PROPERTYPUT", "put_"
        elif "propputref" in attrs:
            self.kind, self.prefix = "INVOKE_PROPERTYPUTREF", "putref_"
        else:
            self.kind, self.prefix = "INVOKE_FUNC", ""


class TypeDef:
    """enum, interface, dispinterface, coclass, struct or const."""

    def __init__(self, kind, name, attrs, line):
        self.kind, self.name, self.attrs, self.line = kind, name, attrs, line
        self.guid = attrs.get("uuid")
        self.help = attrs.get("helpstring")
        self.parent = None
        self.members = []  # Member, or (name, value, help) for enums, (type, name) for structs
        self.impls = []  # coclass: (attrs, kind, name)
        self.value = None  # const
        self.library = None

    @property
    def automation(self):
        return self.kind == "dispinterface" or (self.kind == "interface" and "dual" in self.attrs)


class Definition:
    def __init__(self):
        self.library = None  # TypeDef of kind "library"
        self.types = []  # in definition order, library members flagged by .library


# ---- Parser --------------------------------------------------------------------------------


class Parser:
    def __init__(self, tokens):
        self.tokens, self.i = tokens, 0

    def peek(self, offset=0):
        return self.tokens[self.i + offset]

    def take(self, kind=None, text=None):
        t = self.peek()
        if (kind and t.kind != kind) or (text is not None and t.text != text):
            want = text if text is not None else kind
            raise DefinitionError(f"line {t.line}: expected {want}, found {t.text or 'end'!r}")
        self.i += 1
        return t

    def accept(self, text):
        if self.peek().text == text and self.peek().kind in ("punct", "name"):
            self.i += 1
            return True
        return False

    def attrs(self):
        result = {}
        if not self.accept("["):
            return result
        while True:
            name = self.take("name").text
            value = True
            if self.accept("("):
                t = self.take()
                value = unquote(t.text) if t.kind == "string" else t.text
                self.take("punct", ")")
            result[name] = value
            if self.accept("]"):
                return result
            self.take("punct", ",")

    def type_name(self):
        name = self.take("name").text
        while self.accept("*"):
            name += "*"
        return name

    def parse(self):
        d = Definition()
        while self.peek().kind != "end":
            attrs = self.attrs()
            if self.peek().text == "library":
                self.library(d, attrs)
            else:
                d.types.append(self.type_def(attrs))
        return d

    def library(self, d, attrs):
        line = self.take("name", "library").line
        lib = TypeDef("library", self.take("name").text, attrs, line)
        d.library = lib
        self.take("punct", "{")
        while not self.accept("}"):
            t = self.type_def(self.attrs())
            t.library = lib
            d.types.append(t)
        self.accept(";")

    def type_def(self, attrs):
        t = self.take("name")
        handlers = {
            "enum": self.enum,
            "interface": self.interface,
            "dispinterface": self.dispinterface,
            "coclass": self.coclass,
            "struct": self.struct,
            "const": self.const,
        }
        if t.text not in handlers:
            raise DefinitionError(f"line {t.line}: unknown declaration {t.text!r}")
        result = handlers[t.text](attrs, t.line)
        self.accept(";")
        return result

    def enum(self, attrs, line):
        e = TypeDef("enum", self.take("name").text, attrs, line)
        self.take("punct", "{")
        while not self.accept("}"):
            a = self.attrs()
            name = self.take("name").text
            self.take("punct", "=")
            value = int(self.take("number").text, 0)
            e.members.append((name, value, a.get("helpstring")))
            if not self.accept(","):
                self.take("punct", "}")
                break
        return e

    def interface(self, attrs, line):
        itf = TypeDef("interface", self.take("name").text, attrs, line)
        self.take("punct", ":")
        itf.parent = self.take("name").text
        self.take("punct", "{")
        while not self.accept("}"):
            itf.members.append(self.member())
        return itf

    def dispinterface(self, attrs, line):
        itf = TypeDef("dispinterface", self.take("name").text, attrs, line)
        itf.parent = "IDispatch"
        self.take("punct", "{")
        self.take("name", "methods")
        self.take("punct", ":")
        while not self.accept("}"):
            itf.members.append(self.member())
        return itf

    def member(self):
        attrs = self.attrs()
        line = self.peek().line
        result = self.type_name()
        name = self.take("name").text
        self.take("punct", "(")
        params = []
        if not self.accept(")"):
            while True:
                pattrs = self.attrs()
                pline = self.peek().line
                ptype = self.type_name()
                params.append(Param(pattrs, ptype, self.take("name").text, pline))
                if self.accept(")"):
                    break
                self.take("punct", ",")
        self.take("punct", ";")
        return Member(attrs, result, name, params, line)

    def coclass(self, attrs, line):
        c = TypeDef("coclass", self.take("name").text, attrs, line)
        self.take("punct", "{")
        while not self.accept("}"):
            a = self.attrs()
            kind = self.take("name").text
            if kind not in ("interface", "dispinterface"):
                raise DefinitionError(f"line {line}: coclass {c.name} lists {kind!r}")
            c.impls.append((a, kind, self.take("name").text))
            self.take("punct", ";")
        return c

    def struct(self, attrs, line):
        s = TypeDef("struct", self.take("name").text, attrs, line)
        self.take("punct", "{")
        while not self.accept("}"):
            ftype = self.type_name()
            s.members.append((ftype, self.take("name").text))
            self.take("punct", ";")
        return s

    def const(self, attrs, line):
        ctype = self.type_name()
        c = TypeDef("const", self.take("name").text, attrs, line)
        c.parent = ctype
        self.take("punct", "=")
        c.value = self.take("number").text
        self.take("punct", ";")
        return c


# ---- Checks --------------------------------------------------------------------------------


def automation_type(param_or_type, line, out):
    """(C++ type, VARTYPE, field) of a parameter: an [out] one is a pointer to its type."""
    spelled = param_or_type
    if out:
        if not spelled.endswith("*"):
            raise DefinitionError(f"line {line}: [out] parameter of type {spelled} is no pointer")
        spelled = spelled[:-1]
    if spelled not in AUTOMATION_TYPES:
        raise DefinitionError(f"line {line}: {param_or_type} is no automation type")
    cpp, vt, in_field, ref_field = AUTOMATION_TYPES[spelled]
    return cpp, vt, (ref_field if out else in_field)


def default_number(p, vt):
    text = p.default
    if text in BOOL_WORDS:
        return BOOL_WORDS[text]
    try:
        value = int(text, 0)
    except ValueError:
        raise DefinitionError(f"line {p.line}: default {text!r} of {p.name} is no number")
    if vt == "VT_BOOL":
        return -1 if value else 0
    return value


def check(d):
    if not d.library or not d.library.guid:
        raise DefinitionError("the definition has no library with a uuid")
    names, guids = set(), {d.library.guid.upper()}
    for t in d.types:
        if t.name in names:
            raise DefinitionError(f"line {t.line}: {t.name} declared twice")
        names.add(t.name)
        if t.kind in ("interface", "dispinterface", "coclass"):
            if not t.guid:
                raise DefinitionError(f"line {t.line}: {t.name} has no uuid")
            if t.guid.upper() in guids:
                raise DefinitionError(f"line {t.line}: the uuid of {t.name} is not unique")
            guids.add(t.guid.upper())
        if t.kind in ("interface", "dispinterface"):
            check_interface(t)
    by_name = {t.name: t for t in d.types}
    for t in d.types:
        if t.kind == "interface" and t.parent not in ("IUnknown", "IDispatch"):
            raise DefinitionError(f"line {t.line}: {t.name} derives from {t.parent}")
        for _, kind, name in t.impls:
            if name not in by_name or by_name[name].kind != kind:
                raise DefinitionError(f"line {t.line}: coclass {t.name} lists unknown {kind} {name}")


def check_interface(t):
    if t.kind == "interface" and t.automation and t.parent != "IDispatch":
        raise DefinitionError(f"line {t.line}: dual interface {t.name} must derive from IDispatch")
    seen_slots, dispid_of = set(), {}
    for m in t.members:
        if not t.automation:
            if m.result != "HRESULT":
                raise DefinitionError(f"line {m.line}: {t.name}.{m.name} must return HRESULT")
            continue
        if m.dispid is None:
            raise DefinitionError(f"line {m.line}: {t.name}.{m.name} has no id")
        want_result = "void" if t.kind == "dispinterface" else "HRESULT"
        if m.result != want_result:
            raise DefinitionError(f"line {m.line}: {t.name}.{m.name} must return {want_result}")
        slot = (m.kind, m.dispid)
        if slot in seen_slots:
            raise DefinitionError(f"line {m.line}: {t.name} has two {m.kind} members with id {m.dispid}")
        seen_slots.add(slot)
        if dispid_of.setdefault(m.name, m.dispid) != m.dispid:
            raise DefinitionError(f"line {m.line}: {t.name}.{m.name} has two ids")
        others = [n for n, i in dispid_of.items() if i == m.dispid and n != m.name]
        if others:
            raise DefinitionError(f"line {m.line}: {t.name}.{m.name} shares id {m.dispid} with {others[0]}")
        for n, p in enumerate(m.params):
            automation_type(p.type, p.line, p.is_out)
            if p.is_retval and (n != len(m.params) - 1 or not p.is_out):
                raise DefinitionError(f"line {p.line}: retval {p.name} must be the last [out] parameter")
            if p.default is not None and p.is_out:
                raise DefinitionError(f"line {p.line}: [out] {p.name} cannot have a default")
            if p.default is not None and AUTOMATION_TYPES[p.type][1] in NUMERIC_VTS:
                default_number(p, AUTOMATION_TYPES[p.type][1])
        if m.kind in ("INVOKE_PROPERTYPUT", "INVOKE_PROPERTYPUTREF"):
            if not m.params or m.params[-1].is_out:
                raise DefinitionError(f"line {m.line}: put {t.name}.{m.name} needs a value parameter")


# ---- Output helpers ------------------------------------------------------------------------


def guid_expr(text):
    h = text.replace("-", "")
    d4 = ", ".join(f"0x{h[16 + 2 * i:18 + 2 * i]}" for i in range(8))
    return f"TV_GUID(0x{h[0:8]}, 0x{h[8:12]}, 0x{h[12:16]}, {d4})"


def u16(text):
    if text is None:
        return "nullptr"
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    return f'u"{escaped}"'


def identifier_name(t):
    if t.kind == "coclass":
        return f"CLSID_{t.name}"
    if t.kind == "dispinterface":
        return f"DIID_{t.name}"
    return f"IID_{t.name}"


def described(t):
    """Types that get a description table: everything but structs, consts and local
    interfaces (a platform interface with no automation face)."""
    return t.kind in ("enum", "coclass", "dispinterface") or (t.kind == "interface" and t.automation)


def cpp_param_type(p, automation):
    if automation:
        cpp, _, _ = automation_type(p.type, p.line, p.is_out)
        return cpp + "*" if p.is_out else cpp
    return "LONG" + p.type[4:] if p.type.rstrip("*") == "long" else p.type


def slot_name(m):
    return m.prefix + m.name


HEADER_TOP = """\
// The component's automation face as C++: identifiers, enumerations and interfaces in slot
// order, generated from interface/Tessaravine.idl by interface/generate.py. Edit those, not
// this file. The enumeration constants are common words, so they live in namespace
// {lib}; each enumeration type is also visible at global scope (MajorMimeTypes::Text).
#pragma once

#include "platform/Dispatch.h"
#include "platform/TypeInfo.h"
"""

SOURCE_TOP = """\
// Type description tables and invoke thunks of the component's interfaces, generated from
// interface/Tessaravine.idl by interface/generate.py. Edit those, not this file.
#include "interface/Tessaravine.h"
"""


def emit_header(d):
    lib = d.library
    out = [HEADER_TOP.format(lib=lib.name), ""]
    out.append("// ---- Identifiers\n")
    out.append(f"inline constexpr GUID LIBID_{lib.name} = {guid_expr(lib.guid)};")
    for t in d.types:
        if t.guid:
            kind = "CLSID" if t.kind == "coclass" else "IID"
            out.append(f"inline constexpr {kind} {identifier_name(t)} = {guid_expr(t.guid)};")
    out.append("")

    out.append("// ---- Enumerations\n")
    out.append(f"namespace {lib.name} {{")
    for t in d.types:
        if t.kind != "enum":
            continue
        out.append(f"enum {t.name} : LONG {{")
        for name, value, help_text in t.members:
            comment = f"  // {help_text}" if help_text else ""
            out.append(f"  {name} = {value},{comment}")
        out.append("};")
    out.append(f"}}  // namespace {lib.name}")
    for t in d.types:
        if t.kind == "enum":
            out.append(f"using {lib.name}::{t.name};")
    out.append("")

    for t in d.types:
        if t.kind == "struct":
            out.append(f"struct {t.name} {{")
            for ftype, fname in t.members:
                out.append(f"  {ftype} {fname};")
            out.append("};\n")
        elif t.kind == "const":
            out.append(f"constexpr {t.parent} {t.name} = {t.value};")
    out.append("")

    out.append("// ---- Type descriptions (TessaravineTypeInfo.cpp)\n")
    for t in d.types:
        if described(t):
            out.append(f"extern const TvTypeDesc TvTypeDesc_{t.name};")
    out.append(f"extern const TvLibraryDesc TvTypeLib_{lib.name};")
    out.append("// The described types that stand outside the library, in definition order.")
    out.append("extern const TvTypeDesc* const TvOtherTypes[];")
    out.append("extern const UINT TvOtherTypeCount;")
    out.append("")

    out.append("// ---- Interfaces\n")
    for t in d.types:
        if t.kind not in ("interface", "dispinterface"):
            continue
        if t.help:
            out.append(f"// {t.help}")
        out.append(f"struct {t.name} : {t.parent} {{")
        out.append(f"  static constexpr const IID& kIid = {identifier_name(t)};")
        if described(t):
            out.append(f"  static constexpr const TvTypeDesc& kTypeDesc = TvTypeDesc_{t.name};")
        if t.kind == "interface":
            for m in t.members:
                params = ", ".join(f"{cpp_param_type(p, t.automation)} {p.name}" for p in m.params)
                out.append(f"  virtual HRESULT {slot_name(m)}({params}) = 0;")
        out.append("")
        out.append(" protected:")
        out.append(f"  ~{t.name}() = default;")
        out.append("};\n")
    return "\n".join(out)


def emit_member_tables(t, out):
    rows = []
    for n, m in enumerate(t.members):
        params_name = "nullptr"
        if m.params:
            params_name = f"kParams_{t.name}_{n}"
            entries = []
            for p in m.params:
                _, vt, _ = automation_type(p.type, p.line, p.is_out)
                flags = ["PARAMFLAG_FOUT" if p.is_out else "PARAMFLAG_FIN"]
                if p.is_retval:
                    flags.append("PARAMFLAG_FRETVAL")
                if p.is_optional:
                    flags.append("PARAMFLAG_FOPT")
                number = 0
                if p.default is not None:
                    flags.append("PARAMFLAG_FHASDEFAULT")
                    if vt in NUMERIC_VTS:
                        number = default_number(p, vt)
                text = u16(p.default) if p.default is not None else "nullptr"
                entries.append(f"    {{{u16(p.name)}, {vt}, {' | '.join(flags)}, {text}, {number}}},")
            out.append(f"const TvParamDesc {params_name}[] = {{")
            out.extend(entries)
            out.append("};")
        rows.append(f"    {{{u16(m.name)}, {m.dispid}, {m.kind}, {params_name}, {len(m.params)}, {u16(m.help)}}},")
    out.append(f"const TvMemberDesc kMembers_{t.name}[] = {{")
    out.extend(rows)
    out.append("};")


def emit_thunk(t, out):
    out.append(f"HRESULT Invoke_{t.name}(void* self, UINT member, VARIANT* a) {{")
    out.append(f"  auto* p = static_cast<{t.name}*>(self);")
    out.append("  switch (member) {")
    for n, m in enumerate(t.members):
        args = []
        for i, p in enumerate(m.params):
            _, _, field = automation_type(p.type, p.line, p.is_out)
            args.append(f"a[{i}].{field}" if field else f"a[{i}]")
        out.append(f"    case {n}: return p->{slot_name(m)}({', '.join(args)});")
    out.append("    default: return DISP_E_MEMBERNOTFOUND;")
    out.append("  }")
    out.append("}")


def emit_source(d):
    lib = d.library
    out = [SOURCE_TOP, "namespace {", ""]
    for t in d.types:
        if not described(t):
            continue
        if t.kind == "enum":
            out.append(f"const TvEnumValueDesc kValues_{t.name}[] = {{")
            for name, value, help_text in t.members:
                out.append(f"    {{{u16(name)}, {value}, {u16(help_text)}}},")
            out.append("};")
        elif t.kind == "coclass":
            out.append(f"const TvImplTypeDesc kImpl_{t.name}[] = {{")
            for attrs, _, name in t.impls:
                flags = []
                if "default" in attrs:
                    flags.append("IMPLTYPEFLAG_FDEFAULT")
                if "source" in attrs:
                    flags.append("IMPLTYPEFLAG_FSOURCE")
                out.append(f"    {{&TvTypeDesc_{name}, {' | '.join(flags) or '0'}}},")
            out.append("};")
        else:
            out.append(f"const TvImplTypeDesc kImpl_{t.name}[] = {{{{&TvTypeDesc_{t.parent}, 0}}}};")
            if t.members:
                emit_member_tables(t, out)
            if t.kind == "interface":
                emit_thunk(t, out)
        out.append("")
    out.append("}  // namespace\n")

    for t in d.types:
        if not described(t):
            continue
        members = values = impls = ("nullptr", 0)
        invoke, inherited, flags = "nullptr", 0, "0"
        if t.kind == "enum":
            kind, values = "TKIND_ENUM", (f"kValues_{t.name}", len(t.members))
        elif t.kind == "coclass":
            kind, impls, flags = "TKIND_COCLASS", (f"kImpl_{t.name}", len(t.impls)), "TYPEFLAG_FCANCREATE"
        else:
            kind = "TKIND_DISPATCH"
            impls = (f"kImpl_{t.name}", 1)
            if t.members:
                members = (f"kMembers_{t.name}", len(t.members))
            inherited = 7
            flags = "TYPEFLAG_FDISPATCHABLE"
            if t.kind == "interface":
                invoke = f"&Invoke_{t.name}"
                flags = "TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE"
        ident = identifier_name(t) if t.guid else "GUID_NULL"
        library = f"&TvTypeLib_{lib.name}" if t.library else "nullptr"
        out.append(f"const TvTypeDesc TvTypeDesc_{t.name} = {{")
        out.append(f"    {kind}, {u16(t.name)}, {ident}, {u16(t.help)}, {flags},")
        out.append(f"    {impls[0]}, {impls[1]}, {members[0]}, {members[1]}, {values[0]}, {values[1]},")
        out.append(f"    {invoke}, {inherited}, {library}}};\n")

    inside = [t for t in d.types if described(t) and t.library]
    outside = [t for t in d.types if described(t) and not t.library]
    out.append("namespace {")
    out.append("const TvTypeDesc* const kLibraryTypes[] = {")
    out.extend(f"    &TvTypeDesc_{t.name}," for t in inside)
    out.append("};")
    out.append("}  // namespace\n")
    major, _, minor = lib.attrs.get("version", "1.0").partition(".")
    out.append(f"const TvLibraryDesc TvTypeLib_{lib.name} = {{")
    out.append(f"    {u16(lib.name)}, LIBID_{lib.name}, {int(major)}, {int(minor or 0)}, {u16(lib.help)},")
    out.append(f"    kLibraryTypes, {len(inside)}}};\n")
    out.append("const TvTypeDesc* const TvOtherTypes[] = {")
    out.extend(f"    &TvTypeDesc_{t.name}," for t in outside)
    out.append("};")
    out.append(f"const UINT TvOtherTypeCount = {len(outside)};")
    return "\n".join(out) + "\n"


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    source, out_dir = argv[1], argv[2]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    try:
        d = Parser(tokenize(text)).parse()
        check(d)
        header, body = emit_header(d), emit_source(d)
    except DefinitionError as e:
        sys.stderr.write(f"{source}: {e}\n")
        return 1
    os.makedirs(out_dir, exist_ok=True)
    write(os.path.join(out_dir, "Tessaravine.h"), header + "\n")
    write(os.path.join(out_dir, "TessaravineTypeInfo.cpp"), body)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
