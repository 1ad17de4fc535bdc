// The app's tests drive real couple states too: they share the state tests' paired couple on the
// in-memory cloud rather than keep a second copy of it.
#include "state/support/couple.cpp"
