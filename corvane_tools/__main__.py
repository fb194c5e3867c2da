"""``python -m corvane_tools``: the command line, quiet when its output pipe closes early."""

import os
import sys

from corvane_tools.cli import main

try:
    raise SystemExit(main())
except BrokenPipeError:
    # The reader went away (``... | head``): stop quietly; pointing stdout at devnull keeps
    # the interpreter's final flush from failing a second time.
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    raise SystemExit(1) from None
except KeyboardInterrupt:
    # Ctrl-C outside a live run (which ends itself with a summary): no traceback.
    print("interrupted", file=sys.stderr)
    raise SystemExit(130) from None
