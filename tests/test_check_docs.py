"""The documentation check: which blocks it runs, where, and what makes it fail."""

import re
import subprocess
import sys
from pathlib import Path

import pytest

CHECK = Path(__file__).resolve().parents[1] / "tools" / "check_docs.py"
EXACT = "corvane exact --base-unit 1 --balance 100 --goal 20 --max-loss 50"


def check(tmp_path, markdown):
    page = tmp_path / "page.md"
    page.write_text(markdown, encoding="utf-8")
    return subprocess.run([sys.executable, str(CHECK), str(page)], capture_output=True, text=True, timeout=120)


def fenced(info, body):
    return f"```{info}\n{body}\n```\n"


@pytest.mark.parametrize(
    "markdown",
    [
        # In an empty folder of its own, with this interpreter first on PATH.
        fenced("sh runnable", f'test "$(python -c "import sys; print(sys.prefix)")" = "{sys.prefix}"'),
        fenced("sh runnable", 'test -z "$(ls -A)"; touch left-behind') + fenced("sh runnable", 'test -z "$(ls -A)"'),
        # Output compared when an output block follows directly.
        fenced("sh runnable", "echo one; echo two") + "\n" + fenced("output", "one\ntwo"),
        # An output block after other text is just text; blocks not marked runnable never run.
        fenced("sh runnable", "echo one") + "\nprose\n\n" + fenced("output", "else") + fenced("sh", "exit 1"),
    ],
    ids=["own-folder", "fresh-folder-each", "output", "unmarked"],
)
def test_blocks_that_run_as_documented_pass(tmp_path, markdown):
    result = check(tmp_path, markdown)
    assert result.returncode == 0, result.stdout


@pytest.mark.parametrize(
    ("markdown", "reported"),
    [
        (fenced("sh runnable", EXACT.replace("--base-unit", "--chip-unit")), "exit status 2"),
        (fenced("sh runnable", "false\ntrue"), "exit status 1"),
        (fenced("sh runnable", "false | cat"), "exit status 1"),
        (fenced("sh runnable", "echo $undefined_name"), "unbound variable"),
        (
            fenced("sh runnable", EXACT) + fenced("output", "chance of reaching the target 99 %"),
            "+  chance of reaching the target  51.705646103 %",
        ),
    ],
    ids=["renamed-flag", "failed-command", "failed-pipe", "unset-variable", "other-output"],
)
def test_a_block_that_does_not_run_as_documented_fails_naming_its_line(tmp_path, markdown, reported):
    result = check(tmp_path, "# Title\n\n" + markdown)
    assert result.returncode == 1
    assert f"{tmp_path / 'page.md'}:3: " in result.stdout and reported in result.stdout, result.stdout
    assert result.stdout.endswith("0 of 1 runnable blocks ran as documented\n")


def test_a_page_without_runnable_blocks_fails(tmp_path):
    result = check(tmp_path, fenced("sh", "true") + fenced("sh runable", "true"))
    assert result.returncode == 1 and result.stdout.startswith("no runnable shell blocks")


def test_the_command_line_guide_lists_and_runs_every_command():
    from corvane_tools.cli import COMMANDS

    guide = (CHECK.parents[1] / "docs" / "command-line.md").read_text(encoding="utf-8")
    (looped,) = re.findall(r"^for command in (.+); do$", guide, flags=re.MULTILINE)
    assert sorted(looped.split()) == sorted(COMMANDS)
    # Each described where the guide lists them: its name opens an inline code span.
    assert all(re.search(rf"`{command}[` ]", guide) for command in COMMANDS)


def check_module():
    sys.path.insert(0, str(CHECK.parent))
    try:
        import check_docs
    finally:
        sys.path.remove(str(CHECK.parent))
    return check_docs


@pytest.mark.parametrize(
    "line, missing",
    [
        ("Run `tools/check_docs.py` after `make install` in `.venv`.", []),
        ("See `tools/no_such_check.py` and `docs/none.md`.", ["tools/no_such_check.py", "docs/none.md"]),
        # Placeholders, patterns, commands and what the set-up makes are not paths.
        ("`corvane_tools/commands/<name>.py`, `tests/test_*.py`, `make lint`, `build/clang/site`", []),
    ],
    ids=["present", "missing", "not-paths"],
)
def test_the_guides_name_only_paths_that_exist(tmp_path, line, missing):
    guide = tmp_path / "CONTRIBUTING.md"
    guide.write_text(line + "\n", encoding="utf-8")
    problems = check_module().missing_paths(guide)
    assert [problem.split(" names ")[1].split(",")[0] for problem in problems] == missing


def test_the_layout_table_names_files_relative_to_their_row(tmp_path):
    readme = tmp_path / "README.md"
    readme.write_text(
        "| folder | what |\n|---|---|\n"
        "| `corvane_tools/host/` | the casino (`casino/`), `page_lock.py`, `gone.py`, the root's `tools/ci_stage` |\n",
        encoding="utf-8",
    )
    problems = check_module().missing_layout_files(readme)
    assert len(problems) == 1 and "gone.py in corvane_tools/host/" in problems[0]
