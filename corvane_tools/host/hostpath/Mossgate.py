# The stand-in host's main module under the name the strategy imports.
import sys

from corvane_tools.host import mossgate

sys.modules[__name__] = mossgate
