/*
 * Passes the command line to app::run; falling off main's end returns 0.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { app::run(argc, argv); }
