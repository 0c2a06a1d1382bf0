/*
 * Hands the command line to run_tandu and returns its result as the exit status.
 */
#include "app/ui/startup.h"

int main(int argc, char *argv[])
{
    return run_tandu(argc, argv);
}
