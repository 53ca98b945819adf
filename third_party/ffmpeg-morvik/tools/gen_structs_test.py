"""Tests of gen_structs: the naming rule, the kind rules, and a run over the installed
headers extended with what newer FFmpeg releases declare (structures and fields that
the installed release lacks must appear once the headers have them)."""

from __future__ import annotations

import copy
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ffmpeg_ast  # noqa: E402
import gen_structs  # noqa: E402
from ffmpeg_ast import Enum, Field, Record, Type  # noqa: E402

_MODEL = None


def installed_model() -> ffmpeg_ast.Model:
    global _MODEL
    if _MODEL is None:
        _MODEL = ffmpeg_ast.load()
    return _MODEL


def field(name: str, spelling: str, desugared: str | None = None, deprecated: bool = False,
          union: bool = False) -> Field:
    return Field(name, Type(spelling, desugared or spelling), deprecated, union)


def class_body(text: str, name: str) -> str:
    m = re.search(rf"^class {name} {{\n(.*?)^}};", text, re.S | re.M)
    if not m:
        raise AssertionError(f"no class {name}")
    return m.group(1)


class NamingTest(unittest.TestCase):
    def test_upper_camel_case(self):
        cases = {
            "av_class": "AvClass", "ch_layout": "ChLayout", "pkt_timebase": "PktTimebase",
            "codec_id": "CodecId", "hw_frames_ctx": "HwFramesCtx", "flags2": "Flags2",
            "mv0_threshold": "Mv0Threshold", "seek2any": "Seek2Any", "b_quant_factor": "BQuantFactor",
            "url": "Url", "r_frame_rate": "RFrameRate", "w": "W", "nb_channels": "NbChannels",
        }
        for fieldname, want in cases.items():
            self.assertEqual(gen_structs.accessor_name(fieldname), want, fieldname)


class KindTest(unittest.TestCase):
    def classify(self, f: Field):
        model = installed_model()
        return gen_structs.Classifier(model, set(gen_structs.present_structures(model))).classify(f)

    def assertKind(self, f: Field, kind: str):
        got = self.classify(f)
        self.assertIsInstance(got, gen_structs.Accessor, f"{f.name}: {getattr(got, 'why', '')}")
        self.assertEqual(got.kind, kind, f.name)
        return got

    def assertNone(self, f: Field, why: str):
        got = self.classify(f)
        self.assertIsInstance(got, gen_structs.NoAccessor, f.name)
        self.assertIn(why, got.why, f.name)

    def test_the_first_matching_rule_decides(self):
        self.assertNone(field("get_format", "enum AVPixelFormat (*)(struct AVCodecContext *, const enum "
                                            "AVPixelFormat *)"), "function pointer")
        self.assertNone(field("execute", "avfilter_execute_func *"), "function pointer")  # through a typedef
        self.assertNone(field("control_message_cb", "av_format_control_message",
                              "int (*)(struct AVFormatContext *, int, void *, size_t)"), "function pointer")
        self.assertNone(field("u", "union (unnamed)", "union AVChannelLayout::(unnamed)", union=True), "union")
        self.assertKind(field("name", "const char *"), "string")
        self.assertKind(field("url", "char *"), "string")
        self.assertKind(field("opaque", "void *"), "opaque")
        self.assertKind(field("key", "const uint8_t *"), "opaque")
        self.assertNone(field("buffer", "unsigned char *"), "unsigned char")
        self.assertEqual(self.assertKind(field("codec", "const struct AVCodec *"), "handle").info["target"],
                         "AVCodec")
        self.assertKind(field("pb", "AVIOContext *"), "handle")
        self.assertKind(field("srcpad", "AVFilterPad *"), "handle")  # a field-less handle type
        self.assertEqual(self.assertKind(field("streams", "AVStream **"), "handle_array").info["element"],
                         "AVStream")
        self.assertKind(field("codec_tag", "const struct AVCodecTag *const *"), "handle_array")
        self.assertEqual(self.assertKind(field("pix_fmts", "const enum AVPixelFormat *"), "enum_array")
                         .info["element"], "AVPixelFormat")
        self.assertEqual(self.assertKind(field("error", "uint64_t[8]"), "fixed_array").info["conversion"],
                         "ToUint64Array")
        self.assertEqual(self.assertKind(field("data", "uint8_t *[8]"), "fixed_array").info["conversion"],
                         "ToUint8PtrArray")
        self.assertEqual(self.assertKind(field("linesize", "int[8]"), "fixed_array").info["conversion"],
                         "ToIntArray")
        self.assertEqual(self.assertKind(field("buf", "AVBufferRef *[8]"), "fixed_array").info["conversion"],
                         "ToAVBufferRefArray")
        self.assertNone(field("reserved", "char[61440]"), "fixed char array")
        self.assertKind(field("time_base", "AVRational", "struct AVRational"), "rational")
        self.assertKind(field("ch_layout", "AVChannelLayout", "struct AVChannelLayout"), "embedded")
        self.assertKind(field("incfg", "AVFilterFormatsConfig", "struct AVFilterFormatsConfig"), "embedded")
        self.assertKind(field("sample_fmt", "enum AVSampleFormat"), "enum")
        self.assertKind(field("category", "AVClassCategory"), "enum")  # typedef of an unnamed enumeration
        self.assertNone(field("init_state", "enum (unnamed enum at avfilter.h:1:1)",
                              "enum AVFilterLink::(unnamed at avfilter.h:1:1)"), "unnamed enumeration")
        for spelling in ("int", "unsigned int", "uint32_t", "int64_t", "size_t", "unsigned long", "uint64_t",
                         "uint8_t", "float", "double"):
            self.assertKind(field("x", spelling), "value")
        self.assertNone(field("internal", "struct AVCodecInternal *"), "no handle type")
        self.assertNone(field("supported_framerates", "const AVRational *"), "run of AVRational")
        self.assertNone(field("supported_samplerates", "const int *"), "run of int")
        self.assertNone(field("mime_types", "const char *const *"), "run of texts")
        self.assertNone(field("intra_matrix", "uint16_t *"), "run of uint16_t")
        self.assertNone(field("extended_data", "uint8_t **"), "run of uint8_t")

    def test_value_conversions_by_declared_type(self):
        text = gen_structs.gen_structs(installed_model())
        ctx, par = class_body(text, "AVCodecContext"), class_body(text, "AVCodecParameters")
        self.assertIn("std::uint64_t CodecTag() const { return ptr->codec_tag; }", ctx)
        self.assertIn("void SetCodecTag(std::uint64_t v) const { ptr->codec_tag = static_cast<unsigned int>(v); }",
                      ctx)
        self.assertIn("std::uint32_t CodecTag() const { return ptr->codec_tag; }", par)
        self.assertIn("void SetSampleRate(std::int64_t v) const { ptr->sample_rate = static_cast<int>(v); }", ctx)


class NewerHeadersTest(unittest.TestCase):
    """The installed model, extended with declarations of a newer FFmpeg."""

    def assertIn(self, member, container, msg=None):  # keep failure messages short
        self.assertTrue(member in container, msg or f"missing: {member}")

    @classmethod
    def setUpClass(cls):
        m = copy.deepcopy(installed_model())
        m.enums["AVAlphaMode"] = Enum("AVAlphaMode", [("AVALPHA_MODE_UNSPECIFIED", 0), ("AVALPHA_MODE_PREMULTIPLIED", 1),
                                                      ("AVALPHA_MODE_STRAIGHT", 2), ("AVALPHA_MODE_NB", 3)],
                                      "libavutil/pixfmt.h")
        m.enums["AVStreamGroupParamsType"] = Enum("AVStreamGroupParamsType",
                                                  [("AV_STREAM_GROUP_PARAMS_NONE", 0),
                                                   ("AV_STREAM_GROUP_PARAMS_IAMF_AUDIO_ELEMENT", 1)],
                                                  "libavformat/avformat.h")
        m.records["AVStreamGroup"] = Record("AVStreamGroup", [
            field("av_class", "const AVClass *"),
            field("priv_data", "void *"),
            field("index", "unsigned int"),
            field("id", "int64_t", "long"),
            field("type", "enum AVStreamGroupParamsType"),
            field("params", "union (unnamed)", "union AVStreamGroup::(unnamed)", union=True),
            field("metadata", "AVDictionary *"),
            field("nb_streams", "unsigned int"),
            field("streams", "AVStream **"),
            field("disposition", "int"),
        ], False, "libavformat/avformat.h")
        m.typedefs["AVStreamGroup"] = Type("struct AVStreamGroup", "struct AVStreamGroup")
        fmt = m.records["AVFormatContext"].fields
        fmt.append(field("nb_stream_groups", "unsigned int"))
        fmt.append(field("stream_groups", "AVStreamGroup **"))
        fmt.append(field("duration_probesize", "int64_t", "long"))
        par = m.records["AVCodecParameters"].fields
        par.append(field("framerate", "AVRational", "struct AVRational"))
        par.append(field("alpha_mode", "enum AVAlphaMode"))
        m.records["AVCodecContext"].fields.append(field("decoded_side_data", "AVFrameSideData **"))
        m.records["AVFilterLink"].fields.append(field("side_data", "AVFrameSideData **"))
        m.records["AVFrame"].fields.append(field("alpha_mode", "enum AVAlphaMode"))
        m.records["AVFrame"].fields.append(field("gone_soon", "int", deprecated=True))
        m.version = dict(m.version, libavformat="62.3.100")
        cls.files = gen_structs.generate(m)
        cls.text = cls.files["structs.gen.h"]

    def test_new_structure_gets_its_handle_and_accessors(self):
        body = class_body(self.text, "AVStreamGroup")
        for decl in ("morvik::AVClass AvClass() const;", "std::uint64_t Index() const",
                     "std::int64_t Id() const", "morvik::AVStreamGroupParamsType Type() const",
                     "morvik::Array<morvik::AVStream> Streams() const;",
                     "void SetStreams(morvik::Array<morvik::AVStream> v) const;", "// params: none (union)"):
            self.assertIn(decl, body)
        self.assertIn("inline Array<morvik::AVStreamGroup> ToAVStreamGroupArray(const void* p)", self.text)
        self.assertLess(self.text.index("class AVStream {"), self.text.index("class AVStreamGroup {"))

    def test_new_fields_appear_in_field_order(self):
        fmt = class_body(self.text, "AVFormatContext")
        self.assertIn("morvik::Array<morvik::AVStreamGroup> StreamGroups() const;", fmt)
        self.assertLess(fmt.index("NbStreamGroups()"), fmt.index("StreamGroups() const;"))
        self.assertIn("morvik::AVRational Framerate() const;", class_body(self.text, "AVCodecParameters"))
        self.assertIn("morvik::AVAlphaMode AlphaMode() const", class_body(self.text, "AVFrame"))
        self.assertIn("morvik::Array<morvik::AVFrameSideData> DecodedSideData() const;",
                      class_body(self.text, "AVCodecContext"))
        self.assertIn("morvik::Array<morvik::AVFrameSideData> SideData() const;", class_body(self.text, "AVFilterLink"))
        self.assertIn("enum class AVAlphaMode : std::uint32_t {", self.files["enums.gen.h"])

    def test_deprecated_fields_are_skipped(self):
        body = class_body(self.text, "AVFrame")
        self.assertNotIn("GoneSoon", body)
        self.assertIn("// gone_soon: none (deprecated in the installed headers)", body)

    def test_banner_records_the_headers_versions(self):
        for text in self.files.values():
            self.assertTrue(text.startswith("// Code generated by third_party/ffmpeg-morvik/tools/generate.py from "
                                            "FFmpeg libavutil "), text[:120])
            self.assertIn("libavformat 62.3.100", text.splitlines()[0])

    def test_output_is_deterministic(self):
        self.assertEqual(gen_structs.generate(installed_model()), gen_structs.generate(installed_model()))


if __name__ == "__main__":
    unittest.main()
