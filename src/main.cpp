// The process entry: the arguments as UTF-8 text (on Windows from the UTF-16 command line), then the
// whole run.
#include "src/program/run.h"

#include "zcore/platform.h"

int main(int argc, char** argv) {
    return zorva::program::host_run(zcore::process_args(argc, argv));
}
