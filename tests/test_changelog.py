"""The changelog's newest release is the package's version, so the two cannot drift."""

import re
from pathlib import Path

from corvane_tools.version import __version__

CHANGELOG = Path(__file__).resolve().parents[1] / "CHANGELOG.md"


def test_the_newest_release_in_the_changelog_is_the_version():
    releases = re.findall(r"^## \[(\d+\.\d+\.\d+)\] - \d{4}-\d{2}-\d{2}$", CHANGELOG.read_text(encoding="utf-8"), re.M)
    assert releases and releases[0] == __version__
