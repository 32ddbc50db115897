#!/usr/bin/env python3
"""Writes a benchmark tree and makes it a git working copy (files added; committed for "many" only).

  gen_tree.py small DIR   20,000 text files of 1-8 KB and a few large binary-like files
  gen_tree.py big DIR     a mixed tree of about 300 MB (text, and binary-like files)
  gen_tree.py many DIR    100,000 text files of 64-512 bytes in 500 folders, committed
Content is pseudo-random but fixed by a seed, so every run packs the same bytes."""
import random
import subprocess
import sys
from pathlib import Path

WORDS = ("const let return function import export from await async value state props render "
         "style color margin padding width height div span class id data error true false null").split()


def text(rng, size):
    out, n = [], 0
    while n < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 12))) + ";\n"
        out.append(line)
        n += len(line)
    return "".join(out)[:size].encode()


def binary_like(rng, size, noise=0.5):
    # Random blocks among repeated runs: compresses a little, like images and fonts.
    chunk = bytearray()
    while len(chunk) < size:
        chunk += rng.randbytes(4096) if rng.random() < noise else bytes([rng.randrange(256)]) * 4096
    return bytes(chunk[:size])


def main(kind, root):
    rng = random.Random(1234)
    root = Path(root)
    root.mkdir(parents=True, exist_ok=True)
    if kind == "small":
        for i in range(20000):
            path = root / f"src/m{i % 40:02}/p{i % 7}/f{i:05}.js"
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(text(rng, rng.randint(1024, 8192)))
        for i in range(4):
            (root / f"assets/big{i}.bin").parent.mkdir(parents=True, exist_ok=True)
            (root / f"assets/big{i}.bin").write_bytes(binary_like(rng, 4 * 1048576))
    elif kind == "many":
        for i in range(100000):
            path = root / f"src/d{i % 500:03}/f{i:06}.js"
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(text(rng, rng.randint(64, 512)))
    else:
        total = 0
        i = 0
        while total < 300 * 1048576:
            if i % 200 == 0:
                size = rng.randint(1, 4) * 1048576
                data = binary_like(rng, size, noise=0.25)
                path = root / f"media/b{i:05}.bin"
            else:
                size = rng.randint(1024, 65536)
                data = text(rng, size)
                path = root / f"app/d{i % 100:02}/f{i:05}.ts"
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
            total += len(data)
            i += 1
    subprocess.run(["git", "init", "-q", str(root)], check=True)
    subprocess.run(["git", "-C", str(root), "add", "-A"], check=True)
    if kind == "many":
        subprocess.run(["git", "-C", str(root), "-c", "user.name=bench", "-c", "user.email=bench@localhost",
                        "commit", "-q", "-m", "100,000 files"], check=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
