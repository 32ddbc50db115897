#!/usr/bin/env python3
"""Writes a benchmark tree and makes it a git working copy (files added; committed for "many" and "js").

  gen_tree.py small DIR   20,000 text files of 1-8 KB and a few large binary-like files
  gen_tree.py big DIR     a mixed tree of about 300 MB (text, and binary-like files)
  gen_tree.py many DIR    100,000 text files of 64-512 bytes in 500 folders, committed
  gen_tree.py js DIR      about 106 MB of real JavaScript: well-known npm packages, committed
Content is pseudo-random but fixed by a seed, so every run packs the same bytes. The js tree holds
pinned packages, though what they depend on may move to newer releases between installs, and its
files bear the time of the install."""
import os
import random
import subprocess
import sys
from pathlib import Path

# Pure JavaScript packages (no optional native parts), with what they depend on.
JS_PACKAGES = ("typescript@5.6.3 date-fns@3.6.0 webpack@5.95.0 eslint@8.57.1 @babel/core@7.25.8 "
               "react@18.3.1 react-dom@18.3.1 vue@3.5.12 lodash@4.17.21 rxjs@7.8.1 moment@2.30.1").split()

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


def npm_tree(root):
    subprocess.run(["npm", "install", "--prefix", str(root), "--no-package-lock", "--no-save", "--ignore-scripts",
                    "--no-bin-links", "--omit=optional", "--no-audit", "--no-fund", "--loglevel=error",
                    *JS_PACKAGES], check=True)
    (root / "node_modules/.package-lock.json").unlink()
    # A deploy never packs node_modules, so every such folder gets another name.
    for folder, dirs, _ in os.walk(root, topdown=False):
        for name in dirs:
            if name == "node_modules":
                os.rename(os.path.join(folder, name), os.path.join(folder, "modules"))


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
    elif kind == "js":
        npm_tree(root)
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
    # Forced, so no ignore file among the packages drops any of their files.
    subprocess.run(["git", "-C", str(root), "add", "-A", "--force"], check=True)
    if kind in ("many", "js"):
        subprocess.run(["git", "-C", str(root), "-c", "user.name=bench", "-c", "user.email=bench@localhost",
                        "commit", "-q", "-m", kind], check=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
