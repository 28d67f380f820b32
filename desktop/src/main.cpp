#include "run.hpp"

// Command-line arguments mean nothing to the program.
int main() { qv::host_main(); }
