"""Running the command line in the test process and reading its refusals."""

import pytest

from corvane_tools.cli import main

PROG = "corvane"


def refusal(capsys, argv):
    """Runs ``argv`` expecting the parser's refusal (usage, "error: ...", exit status 2);
    returns (what it printed on standard output, the error message)."""
    with pytest.raises(SystemExit) as exit_:
        main(argv)
    assert exit_.value.code == 2
    captured = capsys.readouterr()
    assert captured.err.startswith(f"usage: {PROG} {argv[0]} ")
    last = captured.err.splitlines()[-1]
    prefix = f"{PROG} {argv[0]}: error: "
    assert last.startswith(prefix) and "Traceback" not in captured.err
    return captured.out, last.removeprefix(prefix)
