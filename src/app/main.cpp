#include "app/velmarin_app.h"

int main(int argc, char** argv) {
    return vm::runVelmarin(argc, argv);
}
