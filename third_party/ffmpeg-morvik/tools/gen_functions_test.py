"""Tests of gen_functions: the naming rule, the conversion of each kind of parameter
and result, and the declarations that the generator refuses."""

from __future__ import annotations

import copy
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ffmpeg_ast  # noqa: E402
import gen_functions  # noqa: E402
from ffmpeg_ast import Function, Param, Type  # noqa: E402

_MODEL = None


def installed_model() -> ffmpeg_ast.Model:
    global _MODEL
    if _MODEL is None:
        _MODEL = ffmpeg_ast.load()
    return _MODEL


def with_function(name: str, result: str, params: list[tuple[str, str]], variadic: bool = False,
                  deprecated: bool = False) -> ffmpeg_ast.Model:
    """The installed model plus one made-up declaration."""
    model = copy.copy(installed_model())
    model.functions = dict(model.functions)
    model.functions[name] = Function(name, Type(result, result), [Param(n, Type(t, t)) for n, t in params],
                                     variadic, False, deprecated, "libavutil/made_up.h")
    return model


def source_of(model: ffmpeg_ast.Model, name: str) -> tuple[str, str]:
    files = gen_functions.generate(model, [name])
    return files["functions.gen.h"], files["functions.gen.cpp"]


class Naming(unittest.TestCase):
    def test_prefixes_and_words(self) -> None:
        cases = {
            "avformat_open_input": "AVFormatOpenInput",
            "avcodec_alloc_context3": "AVCodecAllocContext3",
            "av_packet_rescale_ts": "AVPacketRescaleTs",
            "avfilter_inout_free": "AVFilterInoutFree",
            "av_buffersink_get_frame": "AVBuffersinkGetFrame",
            "avio_open": "AVIOOpen",
            "avformat_alloc_output_context2": "AVFormatAllocOutputContext2",
            "swr_alloc_set_opts2": "SwrAllocSetOpts2",
        }
        for c_name, want in cases.items():
            self.assertEqual(gen_functions.wrapper_name(c_name), want, c_name)

    def test_parameter_names(self) -> None:
        self.assertEqual(gen_functions.param_name("wanted_stream_nb", 0), "wantedStreamNb")
        self.assertEqual(gen_functions.param_name("", 2), "arg2")
        self.assertEqual(gen_functions.param_name("new", 0), "newArg")


class Conversions(unittest.TestCase):
    def test_every_parameter_kind(self) -> None:
        model = with_function("av_made_up", "int", [
            ("ctx", "AVCodecContext *"), ("codec_ret", "const AVCodec **"), ("name", "const char *"),
            ("tb", "AVRational"), ("n", "int"), ("size", "unsigned int"), ("bytes", "size_t"),
            ("ts", "int64_t"), ("fmt", "enum AVSampleFormat"), ("opaque", "void *"),
        ])
        header, source = source_of(model, "av_made_up")
        self.assertIn("Status AVMadeUp(AVCodecContext ctx, AVCodec* codecRetVar, CStr name, AVRational tb, "
                      "std::int64_t n, std::uint32_t size, std::uint64_t bytes, std::int64_t ts, "
                      "AVSampleFormat fmt, void* opaque);", header)
        self.assertIn("Cell<AVCodec, const ::AVCodec> codecRetCell(codecRetVar);", source)
        self.assertIn("::av_made_up(ctx.ptr, codecRetCell.Arg(), name.ptr, tb.value, static_cast<int>(n), "
                      "static_cast<unsigned>(size), static_cast<std::size_t>(bytes), "
                      "static_cast<std::int64_t>(ts), static_cast<::AVSampleFormat>(fmt), opaque)", source)
        # Written back right after the call, before the status is made.
        self.assertLess(source.index("codecRetCell.WriteBack();"), source.index("return Status{"))

    def test_results(self) -> None:
        cases = [
            ("const AVCodec *", "AVCodec AVMadeUp()", "return wrapHandle<AVCodec>(nativeResult);"),
            ("const char *", "CStr AVMadeUp()", "return wrapCStr(nativeResult);"),
            ("int64_t", "std::int64_t AVMadeUp()", "return static_cast<std::int64_t>(nativeResult);"),
            ("AVRational", "AVRational AVMadeUp()", "return AVRational(nativeResult);"),
            ("void", "void AVMadeUp()", "  ::av_made_up();\n}"),
        ]
        for result, signature, body in cases:
            with self.subTest(result=result):
                header, source = source_of(with_function("av_made_up", result, []), "av_made_up")
                self.assertIn(signature + ";", header)
                self.assertIn(body, source)

    def test_caller_owned_text(self) -> None:
        _, source = source_of(installed_model(), "av_strdup")
        self.assertIn("return wrapAVCStr(nativeResult);", source)

    def test_release_writes_back_after_a_void_call(self) -> None:
        _, source = source_of(installed_model(), "avcodec_free_context")
        self.assertIn("::avcodec_free_context(avctxCell.Arg());\n  avctxCell.WriteBack();", source)

    def test_deprecated_call_is_fenced(self) -> None:
        _, source = source_of(with_function("av_made_up", "void", [], deprecated=True), "av_made_up")
        self.assertIn('#pragma GCC diagnostic ignored "-Wdeprecated-declarations"\n  ::av_made_up();\n'
                      "#pragma GCC diagnostic pop", source)

    def test_per_stream_dictionaries(self) -> None:
        _, source = source_of(installed_model(), "avformat_find_stream_info")
        self.assertIn("std::vector<::AVDictionary*> cells(", source)
        self.assertIn("::avformat_find_stream_info(ic.ptr, cells.data())", source)


class Refusals(unittest.TestCase):
    def test_unwrappable_declarations(self) -> None:
        cases = {
            "variadic": with_function("av_made_up", "void", [("fmt", "const char *")], variadic=True),
            "function pointer": with_function("av_made_up", "void", [("cb", "int (*)(void *)")]),
            "pointer to int": with_function("av_made_up", "void", [("out", "int *")]),
            "unknown structure": with_function("av_made_up", "void", [("s", "struct NoSuchThing *")]),
        }
        for what, model in cases.items():
            with self.subTest(what):
                with self.assertRaises(SystemExit):
                    gen_functions.generate(model, ["av_made_up"])

    def test_listed_functions_all_exist(self) -> None:
        model = installed_model()
        missing = [n for n in gen_functions.read_function_list() if n not in model.functions]
        self.assertEqual(missing, [])


if __name__ == "__main__":
    unittest.main()
