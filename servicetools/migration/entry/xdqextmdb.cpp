// xdqextmdb: the migration tool (tvxmigmain.h).
#include "tvxmigmain.h"

int main(int argc, char** argv) { return tvxMigrationMain(argc, argv); }
