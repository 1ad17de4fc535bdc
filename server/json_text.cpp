// Boost.JSON is compiled into this one file (header-only form); values.cpp parses with it.
#include <boost/json/src.hpp>
