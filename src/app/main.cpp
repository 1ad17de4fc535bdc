/*
 * Runs keepFreedMemoryReturned before anything else, then leaves the process to runVelmarin.
 */
#include "app/velmarin_app.h"
#include "platform/heap.h"

int main(int argc, char** argv) {
    vm::keepFreedMemoryReturned();
    return vm::runVelmarin(argc, argv);
}
