#pragma once

namespace vm {

// The whole program: the platform choice, the one-instance lock, the application, the delegate
// and what it is built from, the tray and the push channel.
int runVelmarin(int argc, char** argv);

} // namespace vm
