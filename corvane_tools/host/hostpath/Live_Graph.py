# The stand-in host's live-statistics module under the name the strategy imports.
import sys

from corvane_tools.host import live_graph

sys.modules[__name__] = live_graph
