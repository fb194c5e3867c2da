"""The refused casino: a message box, then the process ends at once with status 0."""

import os
import subprocess
import sys
import textwrap

from corvane_tools.host.hostenv import HOSTPATH

# Tk needs a display; the stand-ins print what the strategy asks of them (flushed, since
# os._exit skips the interpreter's clean-up).
HARMLESS_TK = """
    import tkinter, tkinter.messagebox

    def say(*words):
        print(*words, flush=True)

    class Tk:
        def withdraw(self): say("withdraw")
        def attributes(self, *args): say("attributes", *args)
        def destroy(self): say("destroy")

    tkinter.Tk = Tk
    tkinter.messagebox.showerror = lambda title, text, parent=None: say(
        "showerror", title, "|", text, "| parent given:", isinstance(parent, Tk))
"""


def test_stake_us_is_refused_and_the_options_file_left_alone(tmp_path):
    options = tmp_path / "Ostrel_Roulette" / "form_data.txt"
    options.parent.mkdir()
    options.write_text('{"corvane_prog": "1,2"}')
    code = textwrap.dedent(HARMLESS_TK) + textwrap.dedent("""
        import Corvane
        Corvane.Corvane_Strategy("Stake_us", "T1", "USD", 0.1, 100, 10, 20, 0, "me@example.org",
                                 1, True)
        say("returned")
        """)
    env = dict(
        os.environ, APPDATA=str(tmp_path), PYTHONPATH=os.pathsep.join([str(HOSTPATH), os.environ.get("PYTHONPATH", "")])
    )
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=60)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[:2] == ["withdraw", "attributes -topmost True"]
    assert lines[2].startswith("showerror Corvane | ") and "Stake_us" in lines[2]
    assert lines[2].endswith("parent given: True")
    assert lines[3:] == ["destroy"]
    assert options.read_text() == '{"corvane_prog": "1,2"}'
