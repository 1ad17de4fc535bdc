// The pages read a real couple state: the same two paired sides on an in-memory cloud in
// virtual time that the couple state's own tests use.
#include "state/support/couple.cpp"
