/*
 * Passes the command line unchanged to entry::main_entry, whose result becomes the exit status.
 */
#include "entry/entry.h"

int main(int argc, char** argv)
{
    return entry::main_entry(argc, argv);
}
