#include "quorl/src/main.hpp"

int main(int argc, char** argv) { return quorl::run_main_and_finish(argc, argv); }
