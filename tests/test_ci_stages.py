"""The public workflow runs the same stages as the local CI run: both go through
tools/ci_stage, and the workflow's list of stages is the script's own."""

import os
import re
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]
WORKFLOW = ROOT / ".github" / "workflows" / "ci.yml"

pytestmark = pytest.mark.skipif(os.name == "nt", reason="tools/ci_stage and .ci/run are bash scripts")


def script_stages():
    listed = subprocess.run([str(ROOT / "tools" / "ci_stage"), "--list"], capture_output=True, text=True, check=True)
    return listed.stdout.split()


def workflow_stages():
    """The stage names of the workflow's matrix, in their order."""
    text = WORKFLOW.read_text(encoding="utf-8")
    matrix = re.search(r"^        stage:\n((?:          - .*\n)+)", text, re.MULTILINE)
    assert matrix, "the workflow has no matrix of stages"
    return re.findall(r"- (\S+)", matrix.group(1))


def test_the_workflow_runs_every_stage_of_the_script_in_its_order():
    assert workflow_stages() == script_stages()


def test_the_workflow_and_the_ci_run_reach_the_stages_only_through_the_script():
    workflow = WORKFLOW.read_text(encoding="utf-8")
    assert re.findall(r"run: (tools/ci_stage .*)", workflow) == ["tools/ci_stage ${{ matrix.stage }}"]
    ci_run = (ROOT / ".ci" / "run").read_text(encoding="utf-8")
    commands = [line.strip() for line in ci_run.splitlines() if line.strip() and not line.lstrip().startswith("#")]
    assert 'tools/ci_stage "$stage"' in commands and "for stage in $(tools/ci_stage --list); do" in commands
    # Nothing beside the loop runs a check of its own.
    assert not [command for command in commands if command.startswith(("make", ".venv", "python"))]


@pytest.mark.parametrize("name", ["", "no-such-stage", "--bogus"])
def test_an_unknown_stage_is_refused_with_the_list(name):
    done = subprocess.run([str(ROOT / "tools" / "ci_stage"), name], capture_output=True, text=True)
    assert done.returncode == 2 and "test docs-check lint" in done.stderr
