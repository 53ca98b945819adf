#!/usr/bin/env python3
"""Writes every generated unit of the binding from the installed FFmpeg headers.

    python3 tools/generate.py [OUTDIR]   write the units into OUTDIR (default: the binding directory)
    python3 tools/generate.py --check    regenerate into a temporary directory and exit 1 when any
                                         unit differs from the committed one; exit 77 (skip) when the
                                         installed FFmpeg is not the one the committed units came from
"""

from __future__ import annotations

import argparse
import difflib
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ffmpeg_ast  # noqa: E402
import gen_functions  # noqa: E402
import gen_structs  # noqa: E402

BINDING_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP = 77


def generate(model: ffmpeg_ast.Model) -> dict[str, str]:
    files: dict[str, str] = {}
    for gen in (gen_structs, gen_functions):
        for name, text in gen.generate(model).items():
            if name in files:
                raise SystemExit(f"two generators write {name}")
            files[name] = text
    return files


def write(files: dict[str, str], outdir: str) -> None:
    os.makedirs(outdir, exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(outdir, name), "w") as f:
            f.write(text)


def read(path: str) -> str | None:
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return None


def check(model: ffmpeg_ast.Model) -> int:
    files = generate(model)
    with tempfile.TemporaryDirectory() as tmp:
        write(files, tmp)
        fresh = {name: read(os.path.join(tmp, name)) for name in files}
    committed = {name: read(os.path.join(BINDING_DIR, name)) for name in files}

    banner = gen_structs.banner(model)
    recorded = next((t.splitlines(True)[0] for t in committed.values() if t), None)
    if recorded is not None and recorded != banner:
        print(f"the committed units come from another FFmpeg:\n  {recorded.strip()}\n"
              f"installed:\n  {banner.strip()}\nthe build regenerates them; not comparing", file=sys.stderr)
        return SKIP

    stale = 0
    for name, text in fresh.items():
        old = committed[name]
        if old == text:
            continue
        stale += 1
        if old is None:
            print(f"{name}: not committed", file=sys.stderr)
            continue
        diff = list(difflib.unified_diff(old.splitlines(True), text.splitlines(True),
                                         f"committed/{name}", f"regenerated/{name}"))
        sys.stderr.writelines(diff[:80])
        if len(diff) > 80:
            print(f"... {len(diff) - 80} more diff lines", file=sys.stderr)
    if stale:
        print(f"{stale} generated unit(s) out of date: run python3 third_party/ffmpeg-morvik/tools/generate.py",
              file=sys.stderr)
        return 1
    print(f"{len(fresh)} generated units up to date")
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("outdir", nargs="?", default=BINDING_DIR)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    model = ffmpeg_ast.load()
    if args.check:
        return check(model)
    write(generate(model), args.outdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
