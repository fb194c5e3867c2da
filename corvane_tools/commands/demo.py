"""The main job on its embedded defaults."""

from corvane_tools.hostenv import load_strategy


def register(subparsers):
    parser = subparsers.add_parser("demo", help="run the main job on its defaults")
    parser.set_defaults(run=run)


def run(args):
    corvane = load_strategy()
    names = [name for name in vars(corvane) if not name.startswith("__")]
    print("Corvane loaded against the stand-in host:", ", ".join(names))
