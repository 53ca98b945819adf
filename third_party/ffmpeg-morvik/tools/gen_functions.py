"""Writes the binding's call wrappers (functions.gen.h, functions.gen.cpp) from the
installed FFmpeg headers, for the functions listed in tools/functions.txt.

Every wrapper follows the same rules, taken from the function's declaration:
- name: the C name split at underscores; the library prefix becomes AV, AVCodec,
  AVFormat, AVFilter or AVIO, every other word gets its first letter in upper case;
- arguments in FFmpeg's order: a pointer to a wrapped structure is its handle, a
  char pointer a CStr, AVRational the binding's AVRational, integers widen to the
  host types (int -> int64_t, unsigned -> uint32_t, size_t -> uint64_t), FFmpeg's
  enumerations are the binding's scoped enumerations, void* stays void*;
- a pointer to a pointer to a wrapped structure is a pointer to the caller's handle
  variable (or nullptr): a native cell is filled from it, and the variable is
  replaced after the call, also after a failure, when FFmpeg changed the pointer;
- results: an int is a status (Status: the code and WrapErr of it), a pointer to a
  wrapped structure a handle (absent for NULL), a char pointer a CStr that borrows
  FFmpeg's text, or that the caller owns for the functions in CALLER_OWNED_TEXT.

`generate(model)` returns {filename: text}; tools/generate.py writes the files.
"""

from __future__ import annotations

import dataclasses
import os
import sys

import ffmpeg_ast
import gen_structs

FUNCTION_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "functions.txt")

# What the headers do not say: char* results that the caller owns and releases
# with av_free. Every other char* result stays FFmpeg's.
CALLER_OWNED_TEXT = {"av_strdup"}

# AVDictionary** parameters that FFmpeg reads as one dictionary per stream of the
# format context given as the first argument.
PER_STREAM_DICTIONARIES = {"avformat_find_stream_info": "options"}

PREFIXES = {
    "av": "AV", "avcodec": "AVCodec", "avformat": "AVFormat", "avfilter": "AVFilter", "avio": "AVIO",
    "avdevice": "AVDevice", "swr": "Swr", "sws": "Sws", "avutil": "AVUtil",
}

# C integer and floating types: (host type of the wrapper, native type to convert to).
NUMBERS = {
    "int": ("std::int64_t", "int"),
    "unsigned int": ("std::uint32_t", "unsigned"),
    "unsigned": ("std::uint32_t", "unsigned"),
    "size_t": ("std::uint64_t", "std::size_t"),
    "unsigned long": ("std::uint64_t", "unsigned long"),
    "int64_t": ("std::int64_t", "std::int64_t"),
    "uint64_t": ("std::uint64_t", "std::uint64_t"),
    "int32_t": ("std::int32_t", "std::int32_t"),
    "uint32_t": ("std::uint32_t", "std::uint32_t"),
    "int16_t": ("std::int16_t", "std::int16_t"),
    "uint16_t": ("std::uint16_t", "std::uint16_t"),
    "int8_t": ("std::int8_t", "std::int8_t"),
    "uint8_t": ("std::uint8_t", "std::uint8_t"),
    "double": ("double", "double"),
    "float": ("float", "float"),
}

CPP_KEYWORDS = {
    "auto", "bool", "break", "case", "catch", "char", "class", "const", "default", "delete", "do",
    "double", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "operator", "private", "protected",
    "public", "register", "return", "short", "signed", "sizeof", "static", "struct", "switch",
    "template", "this", "throw", "true", "try", "typedef", "typename", "union", "unsigned", "using",
    "virtual", "void", "volatile", "while",
}


def read_function_list(path: str = FUNCTION_LIST) -> list[str]:
    names = []
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                names.append(line)
    return names


def wrapper_name(c_name: str) -> str:
    words = [w for w in c_name.split("_") if w]
    head = PREFIXES.get(words[0], words[0][:1].upper() + words[0][1:])
    return head + "".join(w[:1].upper() + w[1:] for w in words[1:])


def param_name(c_name: str, index: int) -> str:
    if not c_name:
        return f"arg{index}"
    words = [w for w in c_name.split("_") if w]
    name = words[0] + "".join(w[:1].upper() + w[1:] for w in words[1:])
    return name + "Arg" if name in CPP_KEYWORDS else name


@dataclasses.dataclass
class Conv:
    """How one C type crosses the boundary."""
    kind: str  # handle, cell, cstr, rational, number, enum, opaque, void
    host: str  # the wrapper's type ("" for void)
    native: str = ""  # handle: native struct; cell: pointee type; number/enum: native type


def classify(model: ffmpeg_ast.Model, handles: set[str], spelling: str, where: str) -> Conv:
    pt = ffmpeg_ast.parse_type(spelling)
    if pt.function_pointer or pt.array is not None:
        raise SystemExit(f"{where}: cannot wrap a parameter of type {spelling!r}")
    const = "const " if pt.const_base else ""
    if pt.base == "void":
        if pt.pointers == 0:
            return Conv("void", "void")
        if pt.pointers == 1:
            return Conv("opaque", "void*")
    elif pt.base == "char" and pt.pointers == 1:
        return Conv("cstr", "CStr")
    elif pt.base == "AVRational" and pt.pointers == 0:
        return Conv("rational", "AVRational")
    elif pt.base in handles and pt.pointers == 1:
        return Conv("handle", pt.base, f"::{pt.base}")
    elif pt.base in handles and pt.pointers == 2:
        return Conv("cell", f"{pt.base}*", f"{const}::{pt.base}")
    elif (pt.tag == "enum" or pt.base in model.enums) and pt.pointers == 0:
        return Conv("enum", pt.base, f"::{pt.base}")
    elif pt.base in NUMBERS and pt.pointers == 0:
        host, native = NUMBERS[pt.base]
        return Conv("number", host, native)
    raise SystemExit(f"{where}: no conversion for type {spelling!r}")


@dataclasses.dataclass
class Param:
    c_name: str
    name: str  # the wrapper's parameter name
    conv: Conv

    def declaration(self) -> str:
        suffix = "Var" if self.conv.kind == "cell" else ""
        return f"{self.conv.host} {self.name}{suffix}"

    def argument(self) -> str:
        k = self.conv.kind
        if k in ("handle", "cstr"):
            return f"{self.name}.ptr"
        if k == "rational":
            return f"{self.name}.value"
        if k in ("number", "enum"):
            return f"static_cast<{self.conv.native}>({self.name})"
        if k == "cell":
            return f"{self.name}Cell.Arg()"
        return self.name


@dataclasses.dataclass
class Wrapper:
    function: ffmpeg_ast.Function
    name: str
    params: list[Param]
    result: Conv

    def result_type(self) -> str:
        if self.result.kind == "number" and self.result.native == "int":
            return "Status"
        return self.result.host

    def signature(self) -> str:
        return f"{self.result_type()} {self.name}({', '.join(p.declaration() for p in self.params)})"


def build_wrapper(model: ffmpeg_ast.Model, handles: set[str], c_name: str) -> Wrapper:
    f = model.functions[c_name]
    if f.variadic:
        raise SystemExit(f"{c_name}: functions with a variable argument list are not wrapped")
    params = [Param(p.name, param_name(p.name, i), classify(model, handles, p.type.qual, f"{c_name}({p.name})"))
              for i, p in enumerate(f.params)]
    if len({p.name for p in params}) != len(params):
        raise SystemExit(f"{c_name}: parameter names collide")
    result = classify(model, handles, f.result.qual, f"{c_name} result")
    if result.kind == "cell":
        raise SystemExit(f"{c_name}: cannot wrap a result of type {f.result.qual!r}")
    return Wrapper(f, wrapper_name(c_name), params, result)


def result_expression(w: Wrapper, call: str) -> list[str]:
    """The lines that turn the native result of `call` into the wrapper's result."""
    r = w.result
    if r.kind == "void":
        return [f"  {call};\n"]
    lines = [f"  const auto nativeResult = {call};\n"]
    lines += [f"  {p.name}Cell.WriteBack();\n" for p in w.params if p.conv.kind == "cell"]
    if w.result_type() == "Status":
        lines.append("  return Status{nativeResult, WrapErr(nativeResult)};\n")
    elif r.kind == "handle":
        lines.append(f"  return wrapHandle<{r.host}>(nativeResult);\n")
    elif r.kind == "cstr":
        wrap = "wrapAVCStr" if w.function.name in CALLER_OWNED_TEXT else "wrapCStr"
        lines.append(f"  return {wrap}(nativeResult);\n")
    elif r.kind == "rational":
        lines.append("  return AVRational(nativeResult);\n")
    elif r.kind in ("number", "enum"):
        lines.append(f"  return static_cast<{r.host}>(nativeResult);\n")
    else:
        lines.append("  return nativeResult;\n")
    return lines


def plain_body(w: Wrapper) -> list[str]:
    lines = []
    for p in w.params:
        if p.conv.kind == "cell":
            lines.append(f"  Cell<{p.conv.host[:-1]}, {p.conv.native}> {p.name}Cell({p.name}Var);\n")
    call = f"::{w.function.name}({', '.join(p.argument() for p in w.params)})"
    if w.function.deprecated:
        lines.append("#pragma GCC diagnostic push\n#pragma GCC diagnostic ignored \"-Wdeprecated-declarations\"\n")
    body = result_expression(w, call)
    if w.result.kind == "void":
        body += [f"  {p.name}Cell.WriteBack();\n" for p in w.params if p.conv.kind == "cell"]
    if w.function.deprecated:
        # The pragmas enclose only the call, which is the first line of the body.
        lines += body[:1] + ["#pragma GCC diagnostic pop\n"] + body[1:]
    else:
        lines += body
    return lines


def per_stream_body(w: Wrapper, dict_param: str) -> list[str]:
    """A wrapper whose AVDictionary** argument FFmpeg reads as one dictionary per stream."""
    ctx = w.params[0]
    dp = next(p for p in w.params if p.c_name == dict_param)
    if ctx.conv.host != "AVFormatContext" or dp.conv.host != "AVDictionary*" or w.result_type() != "Status":
        raise SystemExit(f"{w.function.name}: unexpected declaration for a per-stream dictionary array")
    args_null = ", ".join("nullptr" if p is dp else p.argument() for p in w.params)
    args_cells = ", ".join("cells.data()" if p is dp else p.argument() for p in w.params)
    var = f"{dp.name}Var"
    return [
        f"  if ({var} == nullptr) {{\n",
        f"    const int nativeResult = ::{w.function.name}({args_null});\n",
        "    return Status{nativeResult, WrapErr(nativeResult)};\n",
        "  }\n",
        "  // FFmpeg reads one dictionary per stream and may replace each one. The\n",
        "  // variable's dictionary serves the first stream and is written back; every\n",
        "  // other stream gets a copy of its own, released after the call.\n",
        f"  ::AVDictionary* const start = {var}->ptr;\n",
        f"  std::vector<::AVDictionary*> cells(std::max({ctx.name}.ptr->nb_streams, 1u), nullptr);\n",
        "  cells[0] = start;\n",
        "  scope::ScopeExit releaseCopies([&] {\n",
        "    for (std::size_t i = 1; i < cells.size(); ++i) ::av_dict_free(&cells[i]);\n",
        "  });\n",
        "  for (std::size_t i = 1; i < cells.size(); ++i) {\n",
        "    if (const int copied = ::av_dict_copy(&cells[i], start, 0); copied < 0) {\n",
        "      return Status{copied, WrapErr(copied)};\n",
        "    }\n",
        "  }\n",
        f"  const int nativeResult = ::{w.function.name}({args_cells});\n",
        f"  if (cells[0] != start) *{var} = wrapHandle<AVDictionary>(cells[0]);\n",
        "  return Status{nativeResult, WrapErr(nativeResult)};\n",
    ]


HEADER_INTRO = """\
// Call wrappers: one free function per FFmpeg function, named after it. Handles go
// in by value; a pointer to a handle variable stands for FFmpeg's pointer-to-pointer
// parameter and is written back after the call (also after a failure) when FFmpeg
// changed the pointer; nullptr passes NULL. An int status comes back as Status.
"""

SOURCE_HELPERS = """\
namespace {

// The handle for a native pointer: absent for NULL.
template <class Handle, class Native>
Handle wrapHandle(Native* p) {
  return p ? Handle(const_cast<std::remove_const_t<Native>*>(p)) : Handle();
}

// The native cell of a pointer-to-pointer parameter. It starts with the pointer of
// the caller's handle variable (NULL for the absent handle); FFmpeg gets its
// address, or NULL when the caller gave no variable. WriteBack replaces the
// variable when FFmpeg changed the pointer; other copies of the old handle keep it.
template <class Handle, class Native>
class Cell {
 public:
  explicit Cell(Handle* var) : var_(var), value_(var ? var->ptr : nullptr), start_(value_) {}
  Native** Arg() { return var_ ? &value_ : nullptr; }
  void WriteBack() const {
    if (var_ != nullptr && value_ != start_) *var_ = wrapHandle<Handle>(value_);
  }

 private:
  Handle* var_;
  Native* value_;
  Native* start_;
};

}  // namespace
"""


def generate(model: ffmpeg_ast.Model, names: list[str] | None = None) -> dict[str, str]:
    handles = set(gen_structs.present_structures(model))
    names = read_function_list() if names is None else names
    missing = [n for n in names if n not in model.functions]
    if missing:
        # Another FFmpeg release may lack a listed function: it gets no wrapper.
        print(f"gen_functions: not declared by the installed FFmpeg: {', '.join(missing)}", file=sys.stderr)
    wrappers = [build_wrapper(model, handles, n) for n in names if n in model.functions]
    banner = gen_structs.banner(model)

    header = [banner, "#pragma once\n\n#include <cstdint>\n\n",
              '#include "third_party/ffmpeg-morvik/ffmpeg.h"\n',
              '#include "third_party/ffmpeg-morvik/structs.gen.h"\n\n',
              HEADER_INTRO, "\nnamespace morvik {\n"]
    for w in wrappers:
        header.append(f"\n// {w.function.name} ({w.function.header})\n{w.signature()};\n")
    header.append("\n}  // namespace morvik\n")

    ffmpeg_headers = sorted({w.function.header for w in wrappers} | {"libavutil/dict.h"})
    source = [banner, '#include "third_party/ffmpeg-morvik/functions.gen.h"\n\n',
              "#include <algorithm>\n#include <cstddef>\n#include <type_traits>\n#include <vector>\n\n",
              'extern "C" {\n'] + [f"#include <{h}>\n" for h in ffmpeg_headers] + ["}\n\n",
              '#include "platform/scope/scope_exit.h"\n\n',
              "namespace morvik {\n\n", SOURCE_HELPERS]
    for w in wrappers:
        source.append(f"\n{w.signature()} {{\n")
        if w.function.name in PER_STREAM_DICTIONARIES:
            source += per_stream_body(w, PER_STREAM_DICTIONARIES[w.function.name])
        else:
            source += plain_body(w)
        source.append("}\n")
    source.append("\n}  // namespace morvik\n")
    return {"functions.gen.h": "".join(header), "functions.gen.cpp": "".join(source)}
