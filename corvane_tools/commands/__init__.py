"""The command line's commands, one module each (see ``corvane_tools.cli``)."""
