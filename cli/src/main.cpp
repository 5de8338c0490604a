// velmora-cli: the Velmora container format for terminals and scripts.

#include "Cli.h"

int main(int argc, char **argv) {
    return velmora::cli::RunCli(argc, argv);
}
