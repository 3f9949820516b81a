// The load floor: a shared library with nothing to relocate or initialise.
