"""Runs the shell blocks of the README and the guides that are marked runnable, so that the
documentation cannot drift from the commands.

A block is runnable when its opening fence reads ```` ```sh runnable ````. Each runs in bash
(`-eu -o pipefail`: any failing command fails the block) in an empty temporary folder of its
own, with this interpreter's scripts folder first on PATH, so `corvane` and `python` are the
ones installed with it. A runnable block followed directly (blank lines aside) by a block
opening with ```` ```output ```` must print exactly that text.

It also checks that every repository path the contributors' guides name in backticks
(CONTRIBUTING.md, docs/checks.md) exists, so that the instructions they give stay true when files
move: a backticked word with a slash or a file ending, other than a placeholder (`<name>`),
a pattern or what the set-up makes (`.venv`, `build/`, `out/`).

Usage: python tools/check_docs.py [FILE.md ...]   (default: README.md and docs/*.md)
"""

import difflib
import os
import re
import subprocess
import sys
import sysconfig
import tempfile
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
RUNNABLE = ("sh", "runnable")
OUTPUT = ("output",)
FENCE = re.compile(r"^(`{3,})(.*)$")
# A block that runs longer than this is cut and counts as failed.
TIMEOUT_SECONDS = 120
# How much of a failed block's output the report repeats.
SHOWN_LINES = 15


@dataclass
class Block:
    path: Path
    line: int  # of the opening fence, counted from 1
    info: tuple[str, ...]
    text: str
    adjoins_previous: bool  # only blank lines between it and the block before it


def blocks_of(path: Path) -> list[Block]:
    """The fenced blocks of a Markdown file, in order."""
    found: list[Block] = []
    lines = path.read_text(encoding="utf-8").splitlines()
    index = 0
    last_end = None  # line index of the previous block's closing fence
    while index < len(lines):
        opening = FENCE.match(lines[index])
        if not opening:
            index += 1
            continue
        fence, info = opening.groups()
        body_start = index + 1
        end = body_start
        while end < len(lines) and not lines[end].startswith(fence):
            end += 1
        adjoins = last_end is not None and not any(line.strip() for line in lines[last_end + 1 : index])
        text = "".join(line + "\n" for line in lines[body_start:end])
        found.append(Block(path, index + 1, tuple(info.split()), text, adjoins))
        last_end = end
        index = end + 1
    return found


def runnable_blocks(paths: list[Path]) -> list[tuple[Block, Block | None]]:
    """Each runnable block with the output block that follows it, if any."""
    pairs = []
    for path in paths:
        blocks = blocks_of(path)
        for position, block in enumerate(blocks):
            if block.info != RUNNABLE:
                continue
            following = blocks[position + 1] if position + 1 < len(blocks) else None
            expected = following if following and following.adjoins_previous and following.info == OUTPUT else None
            pairs.append((block, expected))
    return pairs


GUIDES_WITH_PATHS = ("CONTRIBUTING.md", "docs/checks.md")
PATH_LIKE = re.compile(r"`([^`\s]+)`")
FILE_ENDING = re.compile(r"\.(py|cpp|h|md|toml|txt|yml|yaml|cmake|json|sh|png|html|js)$")
MADE_BY_SET_UP = (".venv", "build/", "out/")


def missing_paths(guide: Path) -> list[str]:
    """The repository paths a guide names that do not exist, as ``file:line: path``."""
    missing = []
    for number, line in enumerate(guide.read_text(encoding="utf-8").splitlines(), 1):
        for word in PATH_LIKE.findall(line):
            word = word.rstrip(".,:;")
            if not ("/" in word or FILE_ENDING.search(word)) or any(c in word for c in "<>*?$(){}=") or "..." in word:
                continue
            if word.startswith(MADE_BY_SET_UP) or "://" in word:
                continue
            if not (ROOT / word).exists():
                missing.append(f"{name_of(guide)}:{number}: names {word}, which does not exist")
    return missing


LAYOUT_ROW = re.compile(r"^\| `([^`]+)`(?:, `[^`]+`)* \| (.*) \|$")


def missing_layout_files(readme: Path) -> list[str]:
    """The files and folders the README's layout table names that do not exist: each row
    names them relative to its first folder (``casino/`` in the row of
    ``corvane_tools/host/``), or from the repository's root."""
    missing = []
    for number, line in enumerate(readme.read_text(encoding="utf-8").splitlines(), 1):
        row = LAYOUT_ROW.match(line)
        if not row:
            continue
        folder, text = row.groups()
        for word in PATH_LIKE.findall(text):
            if not (word.endswith("/") or FILE_ENDING.search(word)) or any(c in word for c in '<>*"#'):
                continue
            if not ((ROOT / folder / word).exists() or (ROOT / word).exists()):
                missing.append(f"{name_of(readme)}:{number}: the layout names {word} in {folder}, which does not exist")
    return missing


def environment() -> dict[str, str]:
    scripts = sysconfig.get_path("scripts")
    return dict(os.environ, PATH=scripts + os.pathsep + os.environ.get("PATH", ""))


def failure_of(block: Block, expected: Block | None) -> str | None:
    """Why the block fails, or None when it runs as documented."""
    with tempfile.TemporaryDirectory(prefix="corvane-docs-") as folder:
        try:
            result = subprocess.run(
                ["bash", "-eu", "-o", "pipefail", "-c", block.text],
                cwd=folder,
                env=environment(),
                capture_output=True,
                text=True,
                timeout=TIMEOUT_SECONDS,
            )
        except subprocess.TimeoutExpired:
            return f"still running after {TIMEOUT_SECONDS} s"
    if result.returncode != 0:
        printed = (result.stdout + result.stderr).splitlines()
        return "\n".join([f"exit status {result.returncode}; the last lines it printed:", *printed[-SHOWN_LINES:]])
    if expected is not None and result.stdout != expected.text:
        diff = difflib.unified_diff(
            expected.text.splitlines(keepends=True), result.stdout.splitlines(keepends=True), "documented", "printed"
        )
        return "printed other output than the block below it:\n" + "".join(diff)
    return None


def name_of(path: Path) -> str:
    try:
        return str(path.resolve().relative_to(ROOT))
    except ValueError:
        return str(path)


def main(argv: list[str]) -> int:
    paths = [Path(arg) for arg in argv] or [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
    pairs = runnable_blocks(paths)
    if not pairs:
        print("no runnable shell blocks (```sh runnable) in " + ", ".join(map(name_of, paths)))
        return 1
    named_wrongly = []
    if not argv:
        named_wrongly = [problem for guide in GUIDES_WITH_PATHS for problem in missing_paths(ROOT / guide)]
        named_wrongly += missing_layout_files(ROOT / "README.md")
        print("\n".join(named_wrongly), end="\n" if named_wrongly else "")
    failed = 0
    for block, expected in pairs:
        reason = failure_of(block, expected)
        if reason is not None:
            failed += 1
            print(f"{name_of(block.path)}:{block.line}: {reason}".rstrip())
    print(f"{len(pairs) - failed} of {len(pairs)} runnable blocks ran as documented")
    return 1 if failed or named_wrongly else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
