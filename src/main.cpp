// The process entry: the arguments as UTF-8 text, then the whole run.
#include "src/program/run.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return zorva::program::host_run(args);
}
