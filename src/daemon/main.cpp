#include "daemon/commands.h"
#include "platform/environment.h"
#include "platform/system.h"

int main(int argc, char** argv) {
    orva::prepare_process();
    return orva::cli_main(orva::program_arguments(argc, argv));
}
