"""What the own tests know of the registered suite as a whole."""

# The number of tests that the module `tests` registers: a registered test added adds one here.
REGISTERED_TOTAL = 704
