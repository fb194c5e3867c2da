"""Tools around the Corvane modules: a stand-in host for development and a command line."""
