"""Reads the installed FFmpeg headers into a small model for the binding's generators.

clang parses one translation unit that includes FFmpeg's public headers and dumps
its AST as JSON; this module keeps only the declarations that come from FFmpeg's
own headers and turns them into plain records: functions with their parameters,
structures with their fields in order, enumerations with their values, and typedefs.

Types are kept as clang spells them (`qual`, e.g. "const AVCodec *") beside the
fully desugared form (`desugared`, e.g. "const struct AVCodec *"); `parse_type`
splits a spelling into base name, pointer depth, array size and qualifiers.
"""

from __future__ import annotations

import dataclasses
import json
import os
import re
import shutil
import subprocess
import tempfile

# The public headers that the binding covers, by library. A header that the
# installed FFmpeg lacks is skipped, so the same list serves older and newer releases.
HEADERS = [
    "libavutil/avutil.h", "libavutil/buffer.h", "libavutil/bprint.h", "libavutil/channel_layout.h",
    "libavutil/dict.h", "libavutil/error.h", "libavutil/frame.h", "libavutil/log.h", "libavutil/mem.h",
    "libavutil/opt.h", "libavutil/pixfmt.h", "libavutil/rational.h", "libavutil/samplefmt.h",
    "libavutil/mathematics.h",
    "libavcodec/avcodec.h", "libavcodec/codec.h", "libavcodec/codec_desc.h", "libavcodec/codec_id.h",
    "libavcodec/codec_par.h", "libavcodec/defs.h", "libavcodec/packet.h",
    "libavformat/avformat.h", "libavformat/avio.h",
    "libavfilter/avfilter.h", "libavfilter/buffersink.h", "libavfilter/buffersrc.h",
    "libswresample/swresample.h",
]

FFMPEG_DIR_PATTERN = re.compile(r"/(libavutil|libavcodec|libavformat|libavfilter|libavdevice|libswresample|libswscale)/[^/]+\.h$")


@dataclasses.dataclass
class Type:
    qual: str  # as written, e.g. "const AVCodec *"
    desugared: str  # typedefs resolved, e.g. "const struct AVCodec *"


@dataclasses.dataclass
class Param:
    name: str
    type: Type


@dataclasses.dataclass
class Function:
    name: str
    result: Type
    params: list[Param]
    variadic: bool
    inline: bool
    deprecated: bool
    header: str


@dataclasses.dataclass
class Field:
    name: str  # empty for an unnamed member (an anonymous union)
    type: Type
    deprecated: bool
    is_union: bool  # the member is a union, named or not


@dataclasses.dataclass
class Record:
    name: str
    fields: list[Field]
    is_union: bool
    header: str


@dataclasses.dataclass
class Enum:
    name: str  # the tag name, or the typedef name of an unnamed enumeration
    values: list[tuple[str, int]]
    header: str


@dataclasses.dataclass
class Model:
    version: dict[str, str]  # library -> "major.minor.micro"
    functions: dict[str, Function]
    records: dict[str, Record]  # complete definitions only, by tag name
    enums: dict[str, Enum]
    typedefs: dict[str, Type]  # typedef name -> what it stands for


@dataclasses.dataclass
class ParsedType:
    base: str  # "AVCodec", "int", "uint8_t", "char", "void"
    tag: str  # "struct", "enum", "union" or "" as written
    pointers: int  # number of '*'
    const_base: bool  # the pointee (or the value) is const
    array: int | None  # size of a fixed array, None when not an array
    function_pointer: bool


_ARRAY = re.compile(r"^(.*?)\s*\[(\d+)\]$")


def parse_type(spelling: str) -> ParsedType:
    s = spelling.strip()
    function_pointer = "(*" in s
    array = None
    m = _ARRAY.match(s)
    if m and not function_pointer:
        s, array = m.group(1), int(m.group(2))
    pointers = s.count("*") if not function_pointer else 0
    head = s.split("*")[0] if not function_pointer else s.split("(")[0]
    words = head.replace("const", " const ").split()
    const_base = "const" in words
    words = [w for w in words if w not in ("const", "volatile", "restrict", "__restrict")]
    tag = ""
    if words and words[0] in ("struct", "enum", "union"):
        tag = words.pop(0)
    base = " ".join(words)
    return ParsedType(base, tag, pointers, const_base, array, function_pointer)


def _include_dirs() -> list[str]:
    flags = subprocess.run(
        ["pkg-config", "--cflags-only-I", "libavformat", "libavcodec", "libavfilter", "libavutil", "libswresample"],
        check=True, capture_output=True, text=True).stdout.split()
    dirs = [f[2:] for f in flags if f.startswith("-I")]
    return dirs or ["/usr/include"]


def _header_exists(include_dirs: list[str], header: str) -> bool:
    return any(os.path.exists(os.path.join(d, header)) for d in include_dirs + ["/usr/include"])


def library_versions() -> dict[str, str]:
    out = {}
    for lib in ("libavutil", "libavcodec", "libavformat", "libavfilter", "libswresample"):
        out[lib] = subprocess.run(["pkg-config", "--modversion", lib], check=True, capture_output=True,
                                  text=True).stdout.strip()
    return out


def clang_binary() -> str:
    for name in ("clang-16", "clang-14", "clang"):
        path = shutil.which(name)
        if path:
            return path
    raise SystemExit("clang is needed to read the FFmpeg headers")


def load(clang: str | None = None) -> Model:
    include_dirs = _include_dirs()
    headers = [h for h in HEADERS if _header_exists(include_dirs, h)]
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "ffmpeg_headers.c")
        with open(source, "w") as f:
            for h in headers:
                f.write(f"#include <{h}>\n")
        cmd = [clang or clang_binary(), "-fsyntax-only", "-Wno-deprecated-declarations",
               "-Xclang", "-ast-dump=json"] + [f"-I{d}" for d in include_dirs] + [source]
        dump = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    return _build_model(json.loads(dump), library_versions())


def _is_deprecated(node: dict) -> bool:
    return any(c.get("kind") == "DeprecatedAttr" for c in node.get("inner", []))


def _type(node: dict) -> Type:
    t = node.get("type", {})
    return Type(t.get("qualType", ""), t.get("desugaredQualType", t.get("qualType", "")))


class _FileTracker:
    """clang's JSON names a location's file only when it changes; follow it in order."""

    def __init__(self) -> None:
        self.current = ""

    def see(self, node: dict) -> str:
        for key in ("range", "loc"):
            loc = node.get(key, {})
            for part in (loc, loc.get("begin", {}), loc.get("spellingLoc", {}), loc.get("expansionLoc", {})):
                if isinstance(part, dict) and "file" in part:
                    self.current = part["file"]
        return self.current

    def walk(self, node: dict) -> None:
        self.see(node)
        for child in node.get("inner", []):
            self.walk(child)


def _header_of(path: str) -> str:
    m = FFMPEG_DIR_PATTERN.search(path)
    return f"{m.group(1)}/{os.path.basename(path)}" if m else ""


def _enum_values(node: dict) -> list[tuple[str, int]]:
    values, nxt = [], 0
    for c in node.get("inner", []):
        if c.get("kind") != "EnumConstantDecl":
            continue
        explicit = [e for e in c.get("inner", []) if e.get("kind") == "ConstantExpr" and "value" in e]
        if explicit:
            nxt = int(explicit[0]["value"])
        values.append((c["name"], nxt))
        nxt += 1
    return values


def _record_fields(node: dict, by_id: dict[str, dict]) -> list[Field]:
    fields = []
    for c in node.get("inner", []):
        if c.get("kind") != "FieldDecl":
            continue
        t = _type(c)
        is_union = parse_type(t.desugared).tag == "union" and parse_type(t.desugared).pointers == 0
        fields.append(Field(c.get("name", ""), t, _is_deprecated(c), is_union))
    return fields


def _build_model(ast: dict, version: dict[str, str]) -> Model:
    tracker = _FileTracker()
    functions: dict[str, Function] = {}
    records: dict[str, Record] = {}
    enums: dict[str, Enum] = {}
    typedefs: dict[str, Type] = {}
    unnamed_enums: dict[str, tuple[dict, str]] = {}
    by_id: dict[str, dict] = {}

    for node in ast.get("inner", []):
        path = tracker.see(node)
        header = _header_of(path)
        # Walk the whole node so that the file tracker sees every location in order.
        for child in node.get("inner", []):
            tracker.walk(child)
        if not header:
            continue
        kind = node.get("kind")
        by_id[node.get("id", "")] = node
        if kind == "FunctionDecl":
            params = [Param(p.get("name", ""), _type(p)) for p in node.get("inner", [])
                      if p.get("kind") == "ParmVarDecl"]
            result = node["type"]["qualType"].split("(")[0].strip()
            functions[node["name"]] = Function(
                node["name"], Type(result, result), params, bool(node.get("variadic")),
                bool(node.get("inline")), _is_deprecated(node), header)
        elif kind == "RecordDecl" and node.get("completeDefinition") and node.get("name"):
            records[node["name"]] = Record(node["name"], _record_fields(node, by_id),
                                           node.get("tagUsed") == "union", header)
        elif kind == "EnumDecl":
            if node.get("name"):
                enums[node["name"]] = Enum(node["name"], _enum_values(node), header)
            else:
                unnamed_enums[node["id"]] = (node, header)
        elif kind == "TypedefDecl":
            typedefs[node["name"]] = _type(node)
            for c in node.get("inner", []):
                owned = c.get("ownedTagDecl", {})
                if owned.get("kind") == "EnumDecl" and owned.get("id") in unnamed_enums:
                    enum_node, enum_header = unnamed_enums[owned["id"]]
                    enums[node["name"]] = Enum(node["name"], _enum_values(enum_node), enum_header)
    return Model(version, functions, records, enums, typedefs)


def resolve_typedef(model: Model, name: str) -> str:
    """The desugared spelling behind a typedef name (itself when not a typedef)."""
    t = model.typedefs.get(name)
    return t.desugared if t else name


if __name__ == "__main__":
    m = load()
    print(f"{len(m.functions)} functions, {len(m.records)} records, {len(m.enums)} enums, "
          f"{len(m.typedefs)} typedefs; {m.version}")
