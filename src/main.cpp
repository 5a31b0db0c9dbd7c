#include "app/run.hpp"

int main(int argc, char** argv) { zevrik::run(argc, argv); }
