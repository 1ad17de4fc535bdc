// Boost.JSON is compiled into this one file (header-only form); json_text.cpp parses with it.
#include <boost/json/src.hpp>
